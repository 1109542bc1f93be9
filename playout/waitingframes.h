#pragma once

#include "media/decodedframe.h"

#include <QtGlobal>

#include <deque>

// The frames a deck handed over that the program's refresh has not taken yet.
//
// Frames handed out ahead carry the time they are due on the screen. A
// refresh takes the one due within half a period of the place the frame
// before it had against its refresh: a deck whose frames fall close to the
// refreshes keeps to one side of them instead of losing a frame each time
// the two cross. That place starts at the refresh itself and stays within
// half a period of it. A frame due further ahead waits; when only later
// frames are late, the newest of them is shown.
//
// Frames due as they come are told apart by when they came, and at most two
// wait: one that came just before a refresh while the one before came too
// late for the refresh before is shown a refresh late instead of being
// replaced unseen. Frames handed over in a burst, or a waiting frame that a
// later frame has had time to replace, give way to the newest.
//
// A frame that goes back in time (a seek) replaces the frames after it.
class WaitingFrames
{
public:
    // Enough for a deck that hands out a few frames ahead of a fast refresh.
    static constexpr int Capacity = 8;

    // Returns how many frames gave way to it unseen.
    int push(const DecodedFrame &p_frame, qint64 p_arrivalNs);
    // The frame the refresh due at p_refreshNs shows, or an invalid one;
    // p_periodNs is the refresh period. *p_replaced counts frames given up unseen.
    DecodedFrame take(qint64 p_refreshNs, qint64 p_periodNs, int *p_replaced);
    // Only the newest stays, for a receiver that takes frames as they come.
    DecodedFrame takeNewest(int *p_replaced);
    bool isEmpty() const { return m_frames.empty(); }
    void clear();

private:
    struct Waiting
    {
        DecodedFrame frame;
        qint64 dueNs = 0; // when it came, for a frame due as it comes
    };
    std::deque<Waiting> m_frames; // the oldest first
    qint64 m_phaseNs = 0;         // due minus refresh of the frame with a due time taken last
    bool m_hasPhase = false;

    bool haveDueTimes() const;
    int chooseByDueTime(qint64 p_refreshNs, qint64 p_periodNs) const;
    int chooseByArrival(qint64 p_refreshNs, qint64 p_periodNs) const;
};
