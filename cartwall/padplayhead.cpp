/*
 * Follows running content to its end by the clock. carry() sets the position and arms a
 * single-shot timer for the time left; onTick() publishes the position until that timer leads to
 * reachEnd(), which emits playbackFinished. stop() cancels this without a finish signal.
 */
#include "cartwall/padplayhead.h"

#include "cartwall/pad.h"
#include "log/playlog.h"

#include <QDebug>
#include <QTimer>

#include <limits>

PadPlayhead::PadPlayhead(pad *owner)
    : m_pad(owner)
    , m_end(new QTimer(owner))
{
    m_end->setSingleShot(true);
    m_end->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_end, &QTimer::timeout, owner, [this]() { reachEnd(); });
}

qint64 PadPlayhead::position() const
{
    if (!m_pad->isRunning())
        return m_pad->m_positionMs;
    const qint64 elapsed = m_pad->runningElapsedMs();
    // A duration of 0 counts as unknown, so elapsed time is then not capped.
    return m_pad->m_durationMs > 0 ? qMin(elapsed, m_pad->m_durationMs) : elapsed;
}

void PadPlayhead::carry(qint64 p_positionMs, bool p_running)
{
    stop();
    // A picture has no timeline: it neither moves on nor ends.
    if (!m_pad->m_hasMedia || m_pad->m_isImage) {
        m_pad->m_positionMs = p_positionMs;
        return;
    }
    moveTo(p_positionMs);
    if (!p_running)
        return;
    m_following = true;
    if (m_pad->m_durationMs > 0) {
        // At 4000 of 10000 ms the timer gets 6000; a position past the end gives 0 and finishes
        // almost at once. QTimer takes an int, hence the upper limit.
        const qint64 left = qMax<qint64>(0, m_pad->m_durationMs - p_positionMs);
        m_end->start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
    }
    qDebug() << "PAD PLAYHEAD: following" << m_pad << m_pad->m_filePath << "from" << p_positionMs << "ms of"
             << m_pad->m_durationMs;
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
    m_pad->m_positionMs = p_positionMs;
    m_pad->m_progress = m_pad->m_durationMs > 0 ? float(double(p_positionMs) / double(m_pad->m_durationMs)) : 0.0f;
    emit m_pad->progressChanged(m_pad->m_progress);
    m_pad->update();
}

void PadPlayhead::reachEnd()
{
    if (!m_following)
        return;
    // Following ends first, so receivers of the signals below find it already stopped.
    stop();
    moveTo(m_pad->m_durationMs);
    qDebug() << "PAD PLAYHEAD: end of" << m_pad << m_pad->m_filePath;
    logInfo(QStringLiteral("Finished playing \"%1\"").arg(m_pad->m_filePath));
    emit m_pad->playbackFinished();
}
