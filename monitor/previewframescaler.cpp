/*
 * Converts at most one frame at a time: scale starts a job or parks the frame in a single slot,
 * the pool's thread converts it and posts the result back, and finished emits it and starts the
 * parked frame. The busy flag, the slot and the counters have no lock, so scale must be called on
 * this object's own thread, where finished runs.
 */
#include "previewframescaler.h"

#include "base/threadrole.h"

#include <QDebug>

PreviewFrameScaler::PreviewFrameScaler(const QSize &p_bound, QObject *p_parent)
    : QObject(p_parent)
    , m_bound(p_bound)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("PreviewFrameScaler"));
}

PreviewFrameScaler::~PreviewFrameScaler()
{
    // A job in flight uses the scaler; its answer is dropped with this object.
    m_pool.waitForDone();
}

void PreviewFrameScaler::scale(const DecodedFrame &p_frame, int p_tag)
{
    if (!m_busy) {
        start(p_frame, p_tag);
        return;
    }
    if (m_pending.isValid())
        ++m_skipped;
    m_pending = p_frame;
    m_pendingTag = p_tag;
}

void PreviewFrameScaler::start(const DecodedFrame &p_frame, int p_tag)
{
    m_busy = true;
    m_pool.start([this, p_frame, p_tag] {
        const QImage image = m_scaler.scale(p_frame.avFrame(), m_bound);
        const QString error = m_scaler.errorString();
        const double mediaTime = p_frame.mediaTime();
        ThreadRole::post(this, [this, image, error, p_tag, mediaTime] { finished(image, error, p_tag, mediaTime); });
    });
}

void PreviewFrameScaler::finished(const QImage &p_image, const QString &p_error, int p_tag, double p_mediaTime)
{
    m_busy = false;
    // Warns once per tag, so a source whose frames all fail does not fill the log.
    if (p_image.isNull() && m_warnedTag != p_tag) {
        m_warnedTag = p_tag;
        qWarning() << "PRWMONITOR: cannot convert the preview's frames:" << p_error;
    }
    emit imageReady(p_image, p_tag, p_mediaTime);
    if (m_pending.isValid()) {
        const DecodedFrame next = m_pending;
        // Emptied first, or this frame would start again when its own job ends.
        m_pending = DecodedFrame();
        start(next, m_pendingTag);
    }
}
