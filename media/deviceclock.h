#pragma once

// The engine's clock while its sound plays on a device. Wall time paces it,
// steered by the position the device reports as played, so pictures keep in
// step with what is heard. It is steered by slewing, never by a jump: within
// MaxSlew of wall speed, so a device that reports its position in coarse or
// uneven steps never brings two pictures into one refresh. It waits briefly for a device to start; a device
// that stops moving (one that starts late, stalls, or has gone) no longer
// steers it, and it runs on in real time from where it is. It never goes
// back: a picture once due stays due. All times in seconds.
class DeviceClock
{
public:
    // How long the device may stand still before the clock runs without it.
    static constexpr double StallSeconds = 0.1;
    // Further ahead than this, the device's position is taken as it is.
    static constexpr double SnapSeconds = 0.05;
    // The distance to the device is made up over this much wall time...
    static constexpr double SlewSeconds = 0.2;
    // ...at most this share faster or slower than wall time.
    static constexpr double MaxSlew = 0.1;
    // The most the clock may run ahead of a device that plays: a device that
    // falters for less than StallSeconds holds the pictures with the sound.
    // Above what a device that reports in steps of 30 ms lags what it plays.
    static constexpr double MaxLeadSeconds = 0.018;

    void setPosition(double p_position);
    // p_deviceDelay: what the device holds before the sound of this position
    // (it is waited for as well as StallSeconds).
    void start(double p_wall, double p_deviceDelay = 0.0);
    // Holds the clock at its last reading.
    void stop();
    bool isRunning() const { return m_running; }
    // The clock at p_wall, given what the device plays then (p_device < 0:
    // not known, e.g. the device is gone).
    double read(double p_wall, double p_device);
    // Started, and waiting for the device to start playing.
    bool isWaiting() const { return m_running && !m_deviceMoved && !m_stalled; }
    // The device has not moved for StallSeconds while the clock ran.
    bool isStalled() const { return m_stalled; }

private:
    double steer(double p_clock, double p_elapsed) const;

    double m_last = 0.0;     // the clock at m_lastWall
    double m_lastWall = 0.0;
    double m_lastDevice = -1.0;
    double m_deviceMovedAt = 0.0;
    bool m_deviceMoved = false; // since start
    bool m_running = false;
    bool m_stalled = false;
};
