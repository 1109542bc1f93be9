#pragma once

// The program chain the deck benchmarks drive: the crossfader, its program thread presenting into a shown
// 1920x1080 window at the output's refresh, and a log of every present.
#include "engineframetimes.h"
#include "presentlog.h"

#include "gpu/renderwindow.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/crossfader.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/resource.h>

namespace bench {

inline void waitMs(int p_ms)
{
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until p_done holds or p_timeoutMs pass; whether it held.
inline bool waitFor(const std::function<bool()> &p_done, int p_timeoutMs)
{
    const qint64 until = nowNs() + qint64(p_timeoutMs) * 1000000;
    while (!p_done()) {
        if (nowNs() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct ProgramStage
{
    UniversalComponents components;
    // Declared before the crossfader: they outlive its threads, which present and record into them.
    std::unique_ptr<gpu::RenderWindow> window;
    PresentLog log;
    // Frames each engine deck hands to the program, with their media time.
    struct SinkFrame
    {
        qint64 ns = 0;
        int deck = 0;
        qint64 timeUs = -1;
    };
    mutable QMutex sinkMutex;
    std::vector<SinkFrame> sinkFrames;
    Crossfader crossfader;

    bool start(double p_refreshHz)
    {
        bench::onDeckFrames(crossfader, [this](int p_deck, qint64 p_timeUs) {
            const qint64 now = nowNs();
            QMutexLocker lock(&sinkMutex);
            sinkFrames.push_back({now, p_deck, p_timeUs});
        });
        if (!crossfader.gpuDevice()) {
            std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
            return false;
        }
        ProgramThread *program = crossfader.programThread();
        log.attach(&crossfader);
        window = std::make_unique<gpu::RenderWindow>();
        window->setTitle(QStringLiteral("bench deck comparison"));
        window->resize(1920, 1080);
        window->show();
        program->setOutputSurface(window.get(), p_refreshHz);
        waitMs(1500); // the window appears, the program thread warms up
        return true;
    }

    // Playlist routing, as a board's playlist plays through the decks.
    void routePlaylist(int p_crossfadeMs)
    {
        components.label = Playlist;
        components.scenario = PlaylistDecks;
        components.routing = DeckAB;
        crossfader.setUniversalComponents(&components);
        crossfader.setCrossfadeDuration(p_crossfadeMs);
    }

    // The media time of a source's first frame: frames are numbered from there.
    qint64 timeZeroUs(int p_deck, qint64 p_sinceNs) const
    {
        QMutexLocker lock(&sinkMutex);
        qint64 zero = -1;
        for (const SinkFrame &each : sinkFrames)
            if (each.deck == p_deck && each.ns >= p_sinceNs && each.timeUs >= 0)
                zero = zero < 0 ? each.timeUs : std::min(zero, each.timeUs);
        return std::max<qint64>(0, zero);
    }

    int sinkFrameCount(int p_deck, qint64 p_sinceNs) const
    {
        QMutexLocker lock(&sinkMutex);
        return int(std::count_if(sinkFrames.begin(), sinkFrames.end(), [&](const SinkFrame &p_frame) {
            return p_frame.deck == p_deck && p_frame.ns >= p_sinceNs;
        }));
    }

    static QString engineName() { return QStringLiteral("FFmpeg engine"); }

    static bool audioDevice() { return !QMediaDevices::audioOutputs().isEmpty(); }

    QString label() const
    {
        return QStringLiteral("%1 | %2").arg(engineName(), audioDevice() ? QStringLiteral("yes") : QStringLiteral("no"));
    }
};

} // namespace bench
