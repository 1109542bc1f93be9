#pragma once

// Names what held the GUI thread: every outermost event that took longer than
// a threshold is kept with its receiver and event type, and with the longest
// events delivered inside it (a show polishing children, a layout request).
// Used in place of QApplication by the desk benchmarks.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace bench {

class GuiBlockApplication : public QApplication
{
public:
    struct Block
    {
        qint64 startMs = 0;
        double ms = 0.0;
        std::string what;
        double cpuMs = 0.0; // the GUI thread's own CPU time in it; the rest it waited
        long waits = 0;     // voluntary switches: it waited for something (a lock, the X server)
        long preempted = 0; // involuntary switches: it was runnable but others had the cores

    };

    GuiBlockApplication(int &p_argc, char **p_argv) : QApplication(p_argc, p_argv) { m_clock.start(); }

    // Only events of at least this length are kept (0: none).
    void setThresholdMs(double p_ms) { m_thresholdMs = p_ms; }
    void clearBlocks() { m_blocks.clear(); }

    // The longest kept blocks, longest first.
    void printBlocks(int p_count = 8) const
    {
        std::vector<Block> sorted = m_blocks;
        std::sort(sorted.begin(), sorted.end(), [](const Block &a, const Block &b) { return a.ms > b.ms; });
        for (int i = 0; i < int(sorted.size()) && i < p_count; ++i)
            std::fprintf(stderr, "block %6.1f ms (cpu %5.1f, waits %ld, preempted %ld) at %6lld ms: %s\n",
                         sorted[i].ms, sorted[i].cpuMs, sorted[i].waits, sorted[i].preempted, sorted[i].startMs,
                         sorted[i].what.c_str());
    }

    bool notify(QObject *p_receiver, QEvent *p_event) override
    {
        // Other threads deliver their own events through here too.
        if (m_thresholdMs <= 0.0 || QThread::currentThread() != thread())
            return QApplication::notify(p_receiver, p_event);
        // Named only when kept: the receiver may be gone by then.
        const char *className = p_receiver ? p_receiver->metaObject()->className() : "null";
        const QString objectName = p_receiver ? p_receiver->objectName() : QString();
        const int type = int(p_event->type());
        const auto what = [className, objectName, type] { return describe(className, objectName, type); };
        QElapsedTimer timer;
        timer.start();
        const qint64 startMs = m_clock.elapsed();
        const bool outermost = m_depth == 0;
        const double cpuStart = outermost ? threadCpuMs() : 0.0;
        rusage usageStart{};
        if (outermost)
            getrusage(RUSAGE_THREAD, &usageStart);
        ++m_depth;
        std::vector<Block> outerInner;
        if (m_depth == 1)
            outerInner.swap(m_inner);
        const bool result = QApplication::notify(p_receiver, p_event);
        --m_depth;
        const double ms = timer.nsecsElapsed() / 1e6;
        if (m_depth == 1 && ms >= 2.0) {
            m_inner.push_back({startMs, ms, what()});
        } else if (m_depth == 0) {
            if (ms >= m_thresholdMs) {
                rusage usage{};
                getrusage(RUSAGE_THREAD, &usage);
                m_blocks.push_back({startMs, ms, what() + inside(), threadCpuMs() - cpuStart,
                                    usage.ru_nvcsw - usageStart.ru_nvcsw, usage.ru_nivcsw - usageStart.ru_nivcsw});
            }
            m_inner.swap(outerInner);
        }
        return result;
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    static std::string describe(const char *p_className, const QString &p_objectName, int p_type)
    {
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(p_type);
        std::string text = p_className;
        if (!p_objectName.isEmpty())
            text += "(" + p_objectName.toStdString() + ")";
        text += " ";
        text += type ? type : std::to_string(p_type);
        return text;
    }

    std::string inside()
    {
        std::sort(m_inner.begin(), m_inner.end(), [](const Block &a, const Block &b) { return a.ms > b.ms; });
        std::string text;
        double sum = 0.0;
        for (const Block &inner : m_inner)
            sum += inner.ms;
        for (int i = 0; i < int(m_inner.size()) && i < 3; ++i)
            text += (i == 0 ? " <- " : ", ") + inner(i);
        if (!m_inner.empty())
            text += " (" + std::to_string(m_inner.size()) + " inner, " + std::to_string(int(sum)) + " ms)";
        return text;
    }

    std::string inner(int p_index) const
    {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f ms ", m_inner[p_index].ms);
        return ms + m_inner[p_index].what;
    }

    QElapsedTimer m_clock;
    std::atomic<double> m_thresholdMs{0.0};
    int m_depth = 0;
    std::vector<Block> m_inner;
    std::vector<Block> m_blocks;
};

} // namespace bench
