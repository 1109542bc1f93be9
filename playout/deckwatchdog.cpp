/*
 * Polls a media engine while its deck should be playing and reports when the media falls too far
 * behind and when it flows again. watch() starts the timer and release() stops it; on each tick
 * check() measures the lag and moves through enterStall() and leaveStall(), which log and emit
 * stallChanged. Early ends the engine announces are passed on whether or not the timer runs.
 */
#include "playout/deckwatchdog.h"

#include "media/mediaengine.h"

#include <QDebug>

namespace {

QString seconds(qint64 p_ms)
{
    // 9990 ms reads 9.99 and 12340 ms reads 12.3.
    return QString::number(double(p_ms) / 1000.0, 'f', p_ms < 10000 ? 2 : 1);
}

} // namespace

DeckWatchdog::DeckWatchdog(const QString &p_deck, MediaEngine *p_engine, QObject *p_parent)
    : QObject(p_parent), m_deck(p_deck), m_engine(p_engine)
{
    m_timer.setInterval(CheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DeckWatchdog::check);
    connect(m_engine, &MediaEngine::endedEarly, this, &DeckWatchdog::reportEndedEarly);
}

void DeckWatchdog::watch(bool p_opening)
{
    m_opening = p_opening;
    if (p_opening)
        m_askedToPlay.start();
    // m_stalled stays as it is, so a stall at the open lasts into playing until check() or
    // release() ends it.
    m_timer.start();
}

void DeckWatchdog::release(const char *p_why)
{
    m_timer.stop();
    m_opening = false;
    if (m_stalled)
        leaveStall(QStringLiteral("stalled %1 s, until %2").arg(seconds(m_stalledFor.elapsed()), QLatin1String(p_why)));
}

void DeckWatchdog::check()
{
    if (m_opening && m_engine->state() != MediaEngine::State::Opening)
        m_opening = false;
    const qint64 behind = m_opening ? m_askedToPlay.elapsed() : m_engine->behindMs();
    // The limits lie apart so that a lag hovering near one does not flip the state: in playing,
    // 600 ms behind neither starts a stall nor ends one. While the file is opening, only release()
    // can end a stall.
    if (!m_stalled && behind >= (m_opening ? OpenStallAfterMs : StallAfterMs))
        enterStall(behind);
    else if (m_stalled && !m_opening && behind <= RecoveredWithinMs)
        leaveStall(QStringLiteral("recovered after %1 s: pictures and sound flow again at %2")
                       .arg(seconds(m_stalledFor.elapsed()), onAirText()));
}

void DeckWatchdog::enterStall(qint64 p_behindMs)
{
    m_stalled = true;
    m_stalledFor.start();
    if (m_opening)
        qWarning().noquote() << QStringLiteral("[WATCHDOG] deck %1 stalled: not open %2 s after play:")
                                    .arg(m_deck, seconds(p_behindMs))
                             << m_engine->path();
    else
        qWarning().noquote() << QStringLiteral("[WATCHDOG] deck %1 stalled: no new pictures or sound for %2 s, on air up to %3:")
                                    .arg(m_deck, seconds(p_behindMs), onAirText())
                             << m_engine->path();
    emit stallChanged(true);
}

void DeckWatchdog::leaveStall(const QString &p_how)
{
    m_stalled = false;
    qWarning().noquote() << QStringLiteral("[WATCHDOG] deck %1 %2:").arg(m_deck, p_how) << m_engine->path();
    emit stallChanged(false);
}

void DeckWatchdog::reportEndedEarly(const QString &p_reason)
{
    qWarning().noquote() << QStringLiteral("[WATCHDOG] deck %1 ended early at %2 of %3 s, %4:")
                                .arg(m_deck, onAirText(), seconds(m_engine->durationMs()), p_reason)
                         << m_engine->path();
    emit endedEarly(p_reason);
}

QString DeckWatchdog::onAirText() const
{
    return seconds(m_engine->positionMs()) + QStringLiteral(" s");
}
