#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class MediaEngine;

// Tells when a deck that should be playing gets no new pictures or sound: a
// file asked to play that does not open, or the deck's media clock running
// on past what its reader delivered (a share that stalls or trickles). It
// lives with the deck's player on its media thread and judges by the
// engine's clock, so a busy GUI thread neither causes nor hides a stall; the
// desk hears of it afterwards, through the player's reports.
class DeckWatchdog : public QObject
{
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 100;
    // The clock this far past the last picture and sound delivered is a stall...
    static constexpr qint64 StallAfterMs = 1000;
    // ...which is over once the media is back within this of the clock.
    static constexpr qint64 RecoveredWithinMs = 200;
    // Asked to play, a file not open after this has stalled at its open.
    static constexpr qint64 OpenStallAfterMs = 2000;

    DeckWatchdog(const QString &p_deck, MediaEngine *p_engine, QObject *p_parent = nullptr);

    // The engine should bring pictures or sound from now on: once it has
    // opened its file when p_opening, at once otherwise.
    void watch(bool p_opening);
    // It no longer should (paused, stopped, ended, failed, emptied); a
    // stall ends there, and p_why says how in the log.
    void release(const char *p_why);
    bool isStalled() const { return m_stalled; }
    bool isWatching() const { return m_timer.isActive(); }

signals:
    void stallChanged(bool p_stalled);
    // The file on air gave out before its end; p_reason says why.
    void endedEarly(const QString &p_reason);

private:
    void check();
    void enterStall(qint64 p_behindMs);
    void leaveStall(const QString &p_how);
    void reportEndedEarly(const QString &p_reason);
    QString onAirText() const;

    QString m_deck;
    MediaEngine *m_engine = nullptr;
    QTimer m_timer;
    bool m_opening = false;
    QElapsedTimer m_askedToPlay; // while opening
    bool m_stalled = false;
    QElapsedTimer m_stalledFor;
};
