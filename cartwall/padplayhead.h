#pragma once

#include <QtGlobal>

#include <functional>

class QTimer;
class pad;

// Where a pad's content stands, from the pad's own run clock; no player is
// opened. A swap carries the position with the content, and content that a
// swap moved while it ran is followed on to its end: its progress moves and
// its end is reported, as the Parts ask of the pad's probe player.
class PadPlayhead
{
public:
    // p_runningElapsedMs: the pad's run clock, what its counters show while it runs.
    PadPlayhead(pad *owner, std::function<qint64()> p_runningElapsedMs);

    // The running content's elapsed time, otherwise where it was left.
    qint64 position() const;
    // Of the played length, 0 to 1, as the face draws it.
    float progress() const { return m_progress; }
    // New content, or none: at its start, nothing reported.
    void reset();
    // A swap brought this place with the content, nothing reported yet.
    void place(qint64 p_positionMs, float p_progress);
    bool isFollowing() const { return m_following; }

    // After a swap: the content arrives at p_positionMs, running or not.
    void carry(qint64 p_positionMs, bool p_running);
    // A running tick: the followed content's position and progress move on.
    void onTick();
    // The content stopped, ended or left the pad: nothing to follow any more.
    void stop();

private:
    void moveTo(qint64 p_positionMs);
    void reachEnd();

    pad *m_pad;
    std::function<qint64()> m_runningElapsedMs;
    QTimer *m_end;
    qint64 m_positionMs = 0;
    float m_progress = 0.0f;
    bool m_following = false;
};
