#pragma once

#include "thumbnailqueue.h"

#include <QRunnable>

#include <atomic>
#include <memory>

class MediaDecoder;
struct MediaInfo;

// One thumbnail request on a worker thread: classifies the file, then reads
// the picture or decodes the frame at the capture position, scaled to the
// requested bound. Reports each step through the queue.
class ThumbnailJob : public QRunnable
{
public:
    ThumbnailJob(ThumbnailQueue *p_queue, const ThumbnailQueue::Request &p_request,
                 std::shared_ptr<std::atomic<bool>> p_cancelled);
    void run() override;

private:
    void work();
    void readPicture();
    void decodeVideo(MediaDecoder &p_decoder, const MediaInfo &p_info);
    void fail(const QString &p_error);

    ThumbnailQueue *m_queue;
    ThumbnailQueue::Request m_request;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
