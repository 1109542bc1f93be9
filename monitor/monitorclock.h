#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

// Milliseconds on one monotonic clock. Monitors take a replaceable clock so
// that hold times and count-ups can be stepped without waiting.
class MonitorClock
{
public:
    using Function = std::function<qint64()>;

    static qint64 monotonicMs()
    {
        static const QElapsedTimer s_start = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return s_start.elapsed();
    }
};
