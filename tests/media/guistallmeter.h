#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest time the GUI thread's event loop did not run a 10 ms timer:
// measured and reported, never asserted.
class GuiStallMeter
{
public:
    GuiStallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
