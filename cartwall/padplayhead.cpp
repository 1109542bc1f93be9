/*
 * Keeps a pad's position and progress without a player. While the pad runs, position() reads the
 * elapsed clock; otherwise it returns the stored place. carry() ends any earlier following, stores
 * the new place and, for running content with a duration, arms a single-shot timer for what is
 * left. Ticks then move the progress on until the timer reports the end or stop() is called.
 */
#include "cartwall/padplayhead.h"

#include "cartwall/pad.h"
#include "log/playlog.h"

#include <QDebug>
#include <QTimer>

#include <limits>

PadPlayhead::PadPlayhead(pad *owner, std::function<qint64()> p_runningElapsedMs)
    : m_pad(owner)
    , m_runningElapsedMs(std::move(p_runningElapsedMs))
    , m_end(new QTimer(owner))
{
    m_end->setSingleShot(true);
    m_end->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_end, &QTimer::timeout, owner, [this]() { reachEnd(); });
}

qint64 PadPlayhead::position() const
{
    if (!m_pad->isRunning())
        return m_positionMs;
    const qint64 elapsed = m_runningElapsedMs();
    const qint64 duration = m_pad->durationMs();
    return duration > 0 ? qMin(elapsed, duration) : elapsed;
}

void PadPlayhead::reset()
{
    place(0, 0.0f);
}

void PadPlayhead::place(qint64 p_positionMs, float p_progress)
{
    m_positionMs = p_positionMs;
    m_progress = p_progress;
}

void PadPlayhead::carry(qint64 p_positionMs, bool p_running)
{
    stop();
    // A picture has no timeline: it neither moves on nor ends.
    if (!m_pad->hasMedia() || m_pad->isImage()) {
        m_positionMs = p_positionMs;
        return;
    }
    moveTo(p_positionMs);
    if (!p_running)
        return;
    m_following = true;
    if (m_pad->durationMs() > 0) {
        // Content of 10000 ms arriving at 7500 leaves 2500 ms. A place beyond the end gives 0, so
        // the end comes from the event loop and not from inside carry(). The upper limit keeps the
        // cast to int from overflowing.
        const qint64 left = qMax<qint64>(0, m_pad->durationMs() - p_positionMs);
        m_end->start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
    }
    qDebug() << "PAD PLAYHEAD: following" << m_pad << m_pad->filePath() << "from" << p_positionMs << "ms of"
             << m_pad->durationMs();
}

void PadPlayhead::onTick()
{
    if (m_following)
        moveTo(position());
}

void PadPlayhead::stop()
{
    m_following = false;
    m_end->stop();
}

void PadPlayhead::moveTo(qint64 p_positionMs)
{
    const qint64 duration = m_pad->durationMs();
    m_positionMs = p_positionMs;
    m_progress = duration > 0 ? float(double(p_positionMs) / double(duration)) : 0.0f;
    emit m_pad->progressChanged(m_progress);
    m_pad->update();
}

void PadPlayhead::reachEnd()
{
    if (!m_following)
        return;
    // Stopped before the signals go out, so a slot that calls carry() does not have its new timer
    // cancelled here.
    stop();
    moveTo(m_pad->durationMs());
    qDebug() << "PAD PLAYHEAD: end of" << m_pad << m_pad->filePath();
    logInfo(QStringLiteral("Finished playing \"%1\"").arg(m_pad->filePath()));
    emit m_pad->playbackFinished();
}
