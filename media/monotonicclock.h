#pragma once

#include "media/playbackclock.h"

#include <QElapsedTimer>

// Wall time from the system's monotonic clock, for an engine without sound
// on a device, so pictures still play in real time.
class MonotonicClock : public PlaybackClock
{
public:
    double seconds() const override;
    void setSeconds(double p_seconds) override;
    void setRunning(bool p_running) override;
    bool isRunning() const override { return m_running; }

private:
    QElapsedTimer m_timer;
    double m_base = 0.0;
    bool m_running = false;
};
