#include "deviceclock.h"

#include <QDebug>

#include <algorithm>

void DeviceClock::setPosition(double p_position)
{
    m_last = p_position;
    m_lastDevice = -1.0;
    m_deviceMoved = false;
}

void DeviceClock::start(double p_wall, double p_deviceDelay)
{
    if (m_running)
        return;
    m_running = true;
    m_lastWall = p_wall;
    m_deviceMovedAt = p_wall + p_deviceDelay;
    m_deviceMoved = false;
    m_stalled = false;
}

void DeviceClock::stop()
{
    m_running = false;
}

double DeviceClock::read(double p_wall, double p_device)
{
    if (!m_running)
        return m_last;
    if (p_device > m_lastDevice + 1e-9) {
        if (m_lastDevice >= 0.0 || m_deviceMoved) {
            m_deviceMoved = true;
            m_deviceMovedAt = p_wall;
        }
        m_lastDevice = p_device;
    }
    const bool live = p_wall - m_deviceMovedAt <= StallSeconds;
    if (m_stalled == live) {
        m_stalled = !live;
        qDebug() << "[DEVICE CLOCK]" << (m_stalled ? "the device stands still; real time from" : "the device moves again at")
                 << m_last;
    }
    const double elapsed = std::max(0.0, p_wall - m_lastWall);
    m_lastWall = p_wall;
    if (!m_deviceMoved && live)
        return m_last; // waiting for the device to start playing: the pictures wait with it
    const double clock = live ? steer(m_last + elapsed, elapsed) : m_last + elapsed;
    m_last = std::max(m_last, clock);
    return m_last;
}

double DeviceClock::steer(double p_clock, double p_elapsed) const
{
    const double error = m_lastDevice - p_clock;
    if (error > SnapSeconds)
        return m_lastDevice; // far behind the sound (it started ahead): taken as it is
    if (error < -SnapSeconds)
        return p_clock; // far ahead: the sound is catching up after a stall and does not steer
    const double correction = std::clamp(error * std::min(1.0, p_elapsed / SlewSeconds), -MaxSlew * p_elapsed,
                                         MaxSlew * p_elapsed);
    return std::min(p_clock + correction, m_lastDevice + MaxLeadSeconds);
}
