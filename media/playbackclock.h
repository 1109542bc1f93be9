#pragma once

// The time that paces one engine, in seconds on the engine's timeline. The
// audio output is the clock while sound plays on a device; otherwise a
// monotonic clock takes its place. Read from the engine's thread.
class PlaybackClock
{
public:
    virtual ~PlaybackClock() = default;
    virtual double seconds() const = 0;
    // Moves the clock to p_seconds; it keeps running or stays paused.
    virtual void setSeconds(double p_seconds) = 0;
    virtual void setRunning(bool p_running) = 0;
    virtual bool isRunning() const = 0;
};
