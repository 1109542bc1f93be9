#pragma once

// Shared by the deck comparison benchmarks: every present into the output
// window, stamped on the program thread with one monotonic clock, and the
// moments of chosen debug lines, stamped on the thread that writes them.
#include "engineframetimes.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

struct Present
{
    qint64 ns = 0;
    int deck = -1;
    quint64 load = 0;
    qint64 timeUs = -1;
};

// One clock for every stamp of the process: QElapsedTimer is monotonic, so
// stamps taken on any thread compare.
inline QElapsedTimer &clock()
{
    static QElapsedTimer s_clock;
    if (!s_clock.isValid())
        s_clock.start();
    return s_clock;
}

inline qint64 nowNs()
{
    return clock().nsecsElapsed();
}

class PresentLog
{
public:
    void attach(Crossfader *p_crossfader)
    {
        m_engineTimes.attach(p_crossfader);
        ProgramRenderer *renderer = p_crossfader->programThread()->renderer();
        QObject::connect(
            renderer, &ProgramRenderer::outputPresented, renderer,
            [this](int p_deck, quint64 p_load, qint64 p_timeUs, quint64, qint64) {
                const qint64 now = nowNs();
                const qint64 time = m_engineTimes.timeUs(p_deck, p_timeUs);
                QMutexLocker lock(&m_mutex);
                m_presents.push_back({now, p_deck, p_load, time});
            },
            Qt::DirectConnection);
    }

    std::vector<Present> presents() const
    {
        QMutexLocker lock(&m_mutex);
        return m_presents;
    }

    // The first present after p_sinceNs of p_deck with a load other than p_oldLoad, or null.
    bool firstOfNewLoad(int p_deck, quint64 p_oldLoad, qint64 p_sinceNs, Present *p_found) const
    {
        QMutexLocker lock(&m_mutex);
        for (const Present &each : m_presents) {
            if (each.ns >= p_sinceNs && each.deck == p_deck && each.load != p_oldLoad && each.load != 0) {
                *p_found = each;
                return true;
            }
        }
        return false;
    }

    // The load last shown by p_deck, 0 when none.
    quint64 lastLoad(int p_deck) const
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_presents.rbegin(); it != m_presents.rend(); ++it)
            if (it->deck == p_deck)
                return it->load;
        return 0;
    }

private:
    EngineFrameTimes m_engineTimes;
    mutable QMutex m_mutex;
    std::vector<Present> m_presents;
};

// Moments at which a debug line starting with a given text was written.
class LineStamps
{
public:
    void watch(const QString &p_prefix)
    {
        QMutexLocker lock(&m_mutex);
        m_prefixes.push_back(p_prefix);
        m_stamps.emplace_back();
    }

    // From the message handler; cheap when nothing matches.
    void note(const QString &p_message)
    {
        const qint64 now = nowNs();
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_prefixes.size(); ++i)
            if (p_message.startsWith(m_prefixes[i]))
                m_stamps[i].push_back(now);
    }

    std::vector<qint64> stamps(const QString &p_prefix) const
    {
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_prefixes.size(); ++i)
            if (m_prefixes[i] == p_prefix)
                return m_stamps[i];
        return {};
    }

private:
    mutable QMutex m_mutex;
    std::vector<QString> m_prefixes;
    std::vector<std::vector<qint64>> m_stamps;
};

inline int frameIndex(qint64 p_timeUs, double p_fps)
{
    return int(std::lround(double(p_timeUs) * p_fps / 1e6));
}

// "median / worst" of milliseconds, or "failed" when a run gave none.
inline QString medianWorst(std::vector<double> p_values, int p_runs)
{
    if (p_values.empty())
        return QStringLiteral("failed");
    std::sort(p_values.begin(), p_values.end());
    QString text = QStringLiteral("%1 / %2").arg(p_values[p_values.size() / 2], 0, 'f', 1).arg(p_values.back(), 0, 'f', 1);
    if (int(p_values.size()) < p_runs)
        text += QStringLiteral(" (%1 of %2 runs)").arg(p_values.size()).arg(p_runs);
    return text;
}

} // namespace bench
