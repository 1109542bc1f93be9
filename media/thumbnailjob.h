#pragma once

#include "mediaprobe.h"
#include "thumbnailcache.h"
#include "thumbnailqueue.h"

#include <QRunnable>

#include <atomic>
#include <memory>

class MediaDecoder;

// One thumbnail request on a worker thread: classifies the file, then reads
// the picture or decodes the frame at the capture position, scaled to the
// requested bound. Reports each step through the queue.
class ThumbnailJob : public QRunnable
{
public:
    ThumbnailJob(std::shared_ptr<ThumbnailQueue::Link> p_link, std::shared_ptr<ThumbnailQueue::JobState> p_state);
    void run() override;

private:
    void work();
    bool answerFromCache();
    void readPicture();
    void decodeVideo(MediaDecoder &p_decoder, const MediaInfo &p_info);
    void fail(const QString &p_error);
    void post(std::function<void(ThumbnailGenerator *)> p_call);

    std::shared_ptr<ThumbnailQueue::Link> m_link;
    std::shared_ptr<ThumbnailQueue::JobState> m_state;
    const ThumbnailQueue::Request &m_request;
    ThumbnailCache::Key m_key;
    MediaInfo m_info;
};
