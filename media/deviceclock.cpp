#include "deviceclock.h"

#include <QDebug>

#include <algorithm>

void DeviceClock::setPosition(double p_position)
{
    m_base = p_position;
    m_last = p_position;
    m_lastDevice = -1.0;
    m_deviceMoved = false;
}

void DeviceClock::start(double p_wall, double p_deviceDelay)
{
    if (m_running)
        return;
    m_running = true;
    m_base = m_last;
    m_baseWall = p_wall;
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
    if (!m_deviceMoved && live) {
        // Waiting for the device to start playing: the pictures wait with it.
        m_baseWall = p_wall;
        return m_last;
    }
    double clock = m_base + (p_wall - m_baseWall);
    if (live) {
        const double error = m_lastDevice - clock;
        if (error > SnapSeconds) {
            m_base = m_lastDevice;
            m_baseWall = p_wall;
            clock = m_lastDevice;
        } else if (error > -SnapSeconds) {
            // Far behind, the sound is catching up after a stall: it does not steer.
            m_base += error * Pull;
            clock += error * Pull;
            if (clock > m_lastDevice + MaxLeadSeconds) {
                clock = m_lastDevice + MaxLeadSeconds;
                m_base = clock;
                m_baseWall = p_wall;
            }
        }
    }
    m_last = std::max(m_last, clock);
    return m_last;
}
