#pragma once

#include "media/playbackclock.h"

// A clock that only moves when the test moves it, so nothing depends on the
// speed of the machine.
class ManualClock : public PlaybackClock
{
public:
    double seconds() const override { return m_seconds; }
    void setSeconds(double p_seconds) override { m_seconds = p_seconds; }
    void setRunning(bool p_running) override { m_running = p_running; }
    bool isRunning() const override { return m_running; }

private:
    double m_seconds = 0.0;
    bool m_running = false;
};
