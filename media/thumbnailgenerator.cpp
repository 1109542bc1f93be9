/*
 * Runs one thumbnail request at a time and reports it through signals. generateThumbnail() checks
 * the file kind, then submits the work to ThumbnailQueue; results are taken in by onProbed(),
 * onPictureRead(), onFrameDecoded() and fail(). m_active and m_requestId mark the request still
 * wanted. A slot may start another request while a signal is being emitted, so handlers that go on
 * after emitting check this state again.
 */
#include "thumbnailgenerator.h"

#include "mediaprobe.h"
#include "thumbnailqueue.h"

#include <QDebug>

#include <atomic>

namespace {
// Clips shorter than this are captured in their middle, longer ones at this position.
constexpr qint64 FixedCapturePositionMs = 5000;
constexpr qint64 ShortClipLimitMs = 10000;

quint64 nextRequestId()
{
    static std::atomic<quint64> last{0};
    return ++last;
}
} // namespace

ThumbnailGenerator::ThumbnailGenerator(QObject *p_parent)
    : QObject(p_parent)
{
}

ThumbnailGenerator::~ThumbnailGenerator()
{
    if (m_active)
        ThumbnailQueue::instance()->forget(m_requestId);
}

qint64 ThumbnailGenerator::capturePositionFor(qint64 p_durationMs)
{
    if (p_durationMs <= 0)
        return 0;
    // 8000 ms gives 4000 and 9999 gives 4999, so the position does not jump at the limit.
    return p_durationMs < ShortClipLimitMs ? p_durationMs / 2 : FixedCapturePositionMs;
}

void ThumbnailGenerator::generateThumbnail(const QString &p_filePath)
{
    if (p_filePath.isEmpty())
        return;
    // An earlier request still under way is forgotten first, while m_requestId still holds its id.
    endRequest();
    m_requestId = nextRequestId();
    m_filePath = p_filePath;
    m_capturePosition = 0;
    m_videoFormat = QSize();

    qDebug() << ">>> THUMBNAIL REQUEST:" << m_filePath << "id =" << m_requestId;
    // Only a stat here: a FIFO or device must never be opened, and nothing blocks the caller.
    switch (MediaProbe::fileKind(m_filePath)) {
    case MediaInfo::Missing:
        fail(tr("File does not exist"));
        return;
    case MediaInfo::NotRegular:
        emit mediaProbed(m_filePath, MediaInfo::NotRegular);
        fail(tr("Unsupported media type: %1").arg(MediaProbe::mimeName(m_filePath)));
        return;
    default:
        break;
    }
    m_active = true;
    ThumbnailQueue::instance()->submit(this, {m_requestId, m_filePath, m_bound, m_decodeDeadlineMs});
}

void ThumbnailGenerator::endRequest()
{
    if (m_active)
        ThumbnailQueue::instance()->forget(m_requestId);
    m_active = false;
}

void ThumbnailGenerator::onProbed(const MediaInfo &p_info)
{
    qDebug() << "THUMBNAIL: MIME type =" << p_info.mimeName << "kind =" << int(p_info.kind)
             << "duration =" << p_info.durationMs << "size =" << p_info.videoSize;
    const QString path = m_filePath;
    emit mediaProbed(path, int(p_info.kind));
    // A slot of mediaProbed may have ended this request or begun one for another file; the rest of
    // p_info would then be reported for the wrong file.
    if (!m_active || path != m_filePath)
        return;
    if (p_info.durationMs > 0) {
        m_capturePosition = capturePositionFor(p_info.durationMs);
        qDebug() << "THUMBNAIL: duration =" << p_info.durationMs << "capture position =" << m_capturePosition;
        emit thumbnailDurationReady(path, p_info.durationMs);
    }
    if (m_active && path == m_filePath && p_info.kind == MediaInfo::Video)
        reportFormat(p_info.videoSize);
}

void ThumbnailGenerator::reportFormat(const QSize &p_size)
{
    // The first usable size of a request wins, so the signal is sent at most once for it.
    if (!p_size.isValid() || p_size.isEmpty() || m_videoFormat.isValid())
        return;
    qDebug() << "MEDIA RESOLUTION:" << p_size;
    m_videoFormat = p_size;
    emit videoFormatReady(m_filePath, p_size);
}

void ThumbnailGenerator::onPictureRead(const QSize &p_nativeSize, const QImage &p_image)
{
    qDebug() << "THUMBNAIL: picture loaded" << p_nativeSize << "shown at" << p_image.size();
    // reportFormat() emits; a changed id afterwards means a slot asked for a new thumbnail, which
    // this picture does not belong to.
    const quint64 request = m_requestId;
    reportFormat(p_nativeSize);
    if (request != m_requestId)
        return;
    onFrameDecoded(p_image);
}

void ThumbnailGenerator::onFrameDecoded(const QImage &p_image)
{
    qDebug() << "THUMBNAIL: frame at" << m_capturePosition << "ms, shown at" << p_image.size();
    // Ended before the signal: a slot that asks for the next thumbnail would otherwise have its
    // new request forgotten here.
    endRequest();
    emit thumbnailReady(m_filePath, p_image);
}

void ThumbnailGenerator::fail(const QString &p_error)
{
    qWarning() << "THUMBNAIL ERROR:" << m_filePath << p_error;
    endRequest();
    emit thumbnailError(m_filePath, p_error);
}
