/*
 * Carries one thumbnail request through a pool thread. The run lowers the thread's priority,
 * answers from the cache or else probes the file and reads a picture or a video frame, and then
 * reports the job as finished. Nothing here calls a generator directly: results travel as closures
 * to the queue, which passes them to the generator still waiting. The file information is posted
 * ahead of the image, from the cache as from the file.
 */
#include "thumbnailjob.h"

#include "base/threadrole.h"
#include "mediadecoder.h"
#include "mediaprobe.h"
#include "thumbnailcache.h"
#include "thumbnailgenerator.h"

#include <QDebug>
#include <QImageReader>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
// The desk draws and answers on one thread that must not wait behind a board's
// worth of decoding; the decoders' own threads inherit this.
constexpr int WorkerNiceness = 10;

void yieldToTheDesk()
{
#ifdef Q_OS_LINUX
    // Kept per thread, since one pool thread runs many jobs and its niceness stays once set.
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), WorkerNiceness);
#endif
}
} // namespace

// m_request refers into m_state, so m_state has to be declared, and thus initialised, before it
// and must not be replaced afterwards.
ThumbnailJob::ThumbnailJob(std::shared_ptr<ThumbnailQueue::Link> p_link,
                           std::shared_ptr<ThumbnailQueue::JobState> p_state)
    : m_link(std::move(p_link))
    , m_state(std::move(p_state))
    , m_request(m_state->request)
{
}

void ThumbnailJob::run()
{
    ThreadRole::takeOver(this);
    // The queue's watchdog measures from here, so time spent waiting for a free thread does not
    // count.
    m_state->startedMs = ThumbnailQueue::nowMs();
    yieldToTheDesk();
    if (!m_state->cancelled.load())
        work();
    // Posted for a cancelled job too, as the queue keeps the job on its books until this call. The
    // id is copied because the pool deletes this object after run(), perhaps before the call is
    // made.
    const quint64 id = m_request.id;
    m_link->post([id](ThumbnailQueue *p_queue) { p_queue->jobFinished(id); });
}

void ThumbnailJob::post(std::function<void(ThumbnailGenerator *)> p_call)
{
    ThumbnailQueue::post(m_link, m_request.id, std::move(p_call));
}

void ThumbnailJob::work()
{
    m_key = ThumbnailCache::keyFor(m_request.filePath, m_request.bound);
    if (answerFromCache())
        return;
    MediaDecoder decoder;
    // The decoder holds a pointer to the flag; m_state, which this job shares, outlives the
    // decoder.
    decoder.setCancelFlag(&m_state->cancelled);
    const MediaInfo info = MediaProbe::probe(m_request.filePath, m_request.timeoutMs, &decoder);
    m_info = info;
    post([info](ThumbnailGenerator *p_generator) { p_generator->onProbed(info); });
    switch (info.kind) {
    case MediaInfo::Missing:
        fail(ThumbnailGenerator::tr("File does not exist"));
        break;
    case MediaInfo::Image:
        readPicture();
        break;
    case MediaInfo::Video:
        decodeVideo(decoder, info);
        break;
    default:
        // A video by its header that cannot be read is broken, not of another kind.
        if (!info.readable && MediaProbe::kindFromMime(info.mimeName) == MediaInfo::Video)
            fail(ThumbnailGenerator::tr("Unable to decode video"));
        else
            fail(ThumbnailGenerator::tr("Unsupported media type: %1").arg(info.mimeName));
        break;
    }
}

void ThumbnailJob::readPicture()
{
    QImageReader reader(m_request.filePath);
    // The content decides, as it did for the classification, not the file name.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The reader scales before it turns, so a quarter turn needs the bound swapped as well. A
    // stored 4000 x 3000 picture to be turned, with a bound of 160 x 90, is scaled into 90 x 160,
    // giving 90 x 67, and comes out as 67 x 90; its native size is 3000 x 4000.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize native = turned ? stored.transposed() : stored;
    const QSize bound = turned ? m_request.bound.transposed() : m_request.bound;
    // Scaled while reading: a JPEG then decodes at a fraction of its size.
    if (stored.isValid() && bound.isValid()
        && (stored.width() > bound.width() || stored.height() > bound.height()))
        reader.setScaledSize(stored.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "THUMBNAIL: unable to load image" << m_request.filePath << reader.errorString();
        fail(ThumbnailGenerator::tr("Unable to load image"));
        return;
    }
    // Without a size known beforehand nothing was scaled, so the decoded size is the native one.
    const QSize size = native.isValid() ? native : image.size();
    ThumbnailCache::instance().insert(m_key, {m_info, size, image});
    post([size, image](ThumbnailGenerator *p_generator) {
        p_generator->onPictureRead(size, image);
    });
}

void ThumbnailJob::decodeVideo(MediaDecoder &p_decoder, const MediaInfo &p_info)
{
    const qint64 position = ThumbnailGenerator::capturePositionFor(p_info.durationMs);
    const QImage image = p_decoder.frameAt(position, m_request.bound);
    if (image.isNull()) {
        qWarning() << "THUMBNAIL: no frame from" << m_request.filePath << p_decoder.errorString();
        fail(ThumbnailGenerator::tr("Unable to decode video"));
        return;
    }
    // The empty size is not read back: answerFromCache() uses nativeSize for pictures only.
    ThumbnailCache::instance().insert(m_key, {m_info, QSize(), image});
    post([image](ThumbnailGenerator *p_generator) { p_generator->onFrameDecoded(image); });
}

void ThumbnailJob::fail(const QString &p_error)
{
    post([p_error](ThumbnailGenerator *p_generator) { p_generator->fail(p_error); });
}

// The answers of an earlier read of the same file at the same bound, in the
// order a read gives them.
bool ThumbnailJob::answerFromCache()
{
    // These jobs insert only successful reads, so a failed file is read anew by the next request.
    ThumbnailCache::Entry entry;
    if (!ThumbnailCache::instance().find(m_key, &entry))
        return false;
    qDebug() << "[THUMBNAIL] answered from the cache" << m_request.id << m_request.filePath;
    const MediaInfo info = entry.info;
    post([info](ThumbnailGenerator *p_generator) { p_generator->onProbed(info); });
    const QImage image = entry.image;
    if (info.kind == MediaInfo::Image) {
        const QSize size = entry.nativeSize;
        post([size, image](ThumbnailGenerator *p_generator) { p_generator->onPictureRead(size, image); });
    } else {
        post([image](ThumbnailGenerator *p_generator) { p_generator->onFrameDecoded(image); });
    }
    return true;
}
