#pragma once

#include <QtGlobal>

class QTimer;
class pad;

// Where a pad's content stands, from the pad's own run clock; no player is
// opened. A swap carries the position with the content, and content that a
// swap moved while it ran is followed on to its end: its progress moves and
// its end is reported, as the Parts ask of the pad's probe player.
class PadPlayhead
{
public:
    explicit PadPlayhead(pad *owner);

    // The running content's elapsed time, otherwise where it was left.
    qint64 position() const;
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
    QTimer *m_end;
    bool m_following = false;
};
