#pragma once

#include "media/decodedframe.h"

#include <QtGlobal>

// The frames a deck handed over that the program's refresh has not taken yet.
// A refresh takes one. Two may wait: a frame that came just before a refresh
// while the previous one came too late for the refresh before is shown one
// refresh late instead of being replaced unseen, which happens again and again
// while the deck's frames and the refreshes fall close together in time.
// Frames handed over in a burst, or a waiting frame that a later frame has had
// time to replace, still give way to the newest.
class WaitingFrames
{
public:
    // Returns whether the oldest frame gave way (and was never shown).
    bool push(const DecodedFrame &p_frame, qint64 p_arrivalNs);
    // The frame the refresh at p_nowNs shows, or an invalid one; p_periodNs is
    // the refresh period. *p_replaced counts a frame given up for a newer one.
    DecodedFrame take(qint64 p_nowNs, qint64 p_periodNs, int *p_replaced);
    // Only the newest stays, for a receiver that takes frames as they come.
    DecodedFrame takeNewest(int *p_replaced);
    bool isEmpty() const { return m_count == 0; }
    void clear();

private:
    DecodedFrame m_frames[2]; // the older first
    qint64 m_arrivalNs[2] = {0, 0};
    int m_count = 0;

    void dropOldest();
};
