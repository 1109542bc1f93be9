/*
 * Time is a stored base plus, while running, the timer's elapsed seconds.
 */
#include "monotonicclock.h"

double MonotonicClock::seconds() const
{
    return m_running ? m_base + m_timer.nsecsElapsed() / 1e9 : m_base;
}

void MonotonicClock::setSeconds(double p_seconds)
{
    m_base = p_seconds;
    if (m_running)
        m_timer.start();
}

void MonotonicClock::setRunning(bool p_running)
{
    if (p_running == m_running)
        return;
    // Read before the flag changes, since seconds() counts the timer only while running.
    m_base = seconds();
    m_running = p_running;
    if (m_running)
        m_timer.start();
}
