// Measures the preview monitor on its engine, per file: the cost of turning
// one decoded picture into the 160 x 90 image (on the scaler's thread), and a
// real-time play to the end: pictures the engine handed out, images that
// reached the label, frames the scaler skipped as stale, how long the GUI
// thread was held (the gaps of a 1 ms timer, beside the same with the monitor
// idle) and the process CPU. For comparison, the cost of converting the whole
// picture and then scaling the image, as a conversion on the GUI thread would.
//   bench_preview FILE...   (under a display: xvfb-run -a bench/bench_preview ...)
// 1080p50 clips as bench/run-engine-bench.sh makes them are the heavy case.
#include "media/framescaler.h"
#include "media/mediaengine.h"
#include "monitor/previewframescaler.h"
#include "monitor/prwmonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

constexpr int ScaleRuns = 100;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

double percentile(QVector<double> p_values, double p_fraction)
{
    if (p_values.isEmpty())
        return -1.0;
    std::sort(p_values.begin(), p_values.end());
    return p_values.at(std::min<qsizetype>(p_values.size() - 1, qsizetype(p_fraction * p_values.size())));
}

// Runs the event loop until p_signal of p_sender or p_timeoutMs.
template<typename Sender, typename Signal>
bool waitFor(Sender *p_sender, Signal p_signal, int p_timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(p_sender, p_signal, &loop, [&] { fired = true; loop.quit(); });
    QTimer::singleShot(p_timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

struct ScaleCost
{
    QString format;
    double medianMs = -1.0;
    double worstMs = -1.0;
    double wholeMedianMs = -1.0; // whole picture to RGB, then scaled as an image
};

double medianMs(int p_runs, const std::function<bool()> &p_work)
{
    QVector<double> times;
    for (int run = 0; run < p_runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!p_work())
            return -1.0;
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return percentile(times, 0.5);
}

// The first picture of the file, scaled again and again as the preview does.
ScaleCost measureScale(const QString &p_path)
{
    MediaEngine engine;
    engine.cue(p_path);
    ScaleCost cost;
    if (!waitFor(&engine, &MediaEngine::cued, 20000) || !engine.currentFrame().isValid())
        return cost;
    const DecodedFrame frame = engine.currentFrame();
    cost.format = QStringLiteral("%1 %2x%3").arg(frame.pixelFormatName()).arg(frame.size().width()).arg(frame.size().height());
    FrameScaler scaler;
    QVector<double> times;
    for (int run = 0; run < ScaleRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (scaler.scale(frame.avFrame(), QSize(160, 90)).isNull())
            return cost;
        times.append(timer.nsecsElapsed() / 1e6);
    }
    cost.medianMs = percentile(times, 0.5);
    cost.worstMs = percentile(times, 1.0);
    FrameScaler whole;
    cost.wholeMedianMs = medianMs(ScaleRuns / 4, [&] {
        const QImage image = whole.scale(frame.avFrame(), QSize());
        return !image.isNull()
            && !QPixmap::fromImage(image).scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull();
    });
    return cost;
}

// The gaps of a 1 ms timer on the GUI thread: how long it was held.
struct Holds
{
    QVector<double> gaps;
    QElapsedTimer gap;
    QTimer probe;

    Holds()
    {
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [this] {
            gaps.append(gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
    }
    void start()
    {
        gap.start();
        probe.start();
    }
};

// p99 and worst with the monitor shown and idle, over p_ms.
QPair<double, double> idleHolds(int p_ms)
{
    PRWMonitor monitor;
    monitor.show();
    Holds holds;
    holds.start();
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
    holds.probe.stop();
    return {percentile(holds.gaps, 0.99), percentile(holds.gaps, 1.0)};
}

struct Play
{
    int handedOut = 0;
    int shown = 0;
    int skipped = 0;
    int engineDropped = 0;
    double guiWorstMs = 0.0;
    double guiP99Ms = 0.0;
    double cpuPercent = 0.0;
    bool ended = false;
};

Play measurePlay(const QString &p_path)
{
    PRWMonitor monitor;
    monitor.show();
    auto *engine = monitor.findChild<MediaEngine *>();
    auto *scaler = monitor.findChild<PreviewFrameScaler *>();
    Play result;
    QObject::connect(engine, &MediaEngine::frameReady, &monitor, [&] { ++result.handedOut; });
    QObject::connect(scaler, &PreviewFrameScaler::imageReady, &monitor, [&](const QImage &p_image) {
        if (!p_image.isNull())
            ++result.shown;
    });
    Holds holds;
    monitor.loadPreview(p_path);
    if (!waitFor(engine, &MediaEngine::cued, 20000))
        return result;
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    holds.start();
    monitor.playPreview();
    result.ended = waitFor(engine, &MediaEngine::endOfMedia, int(engine->durationMs()) + 20000);
    holds.probe.stop();
    result.cpuPercent = (cpuSeconds() - cpuStart) * 100.0 / (wall.nsecsElapsed() / 1e9);
    result.skipped = scaler->skipped();
    result.engineDropped = engine->droppedFrames();
    result.guiWorstMs = percentile(holds.gaps, 1.0);
    result.guiP99Ms = percentile(holds.gaps, 0.99);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_preview FILE...\n");
        return 2;
    }
    const QPair<double, double> idle = idleHolds(5000);
    std::printf("GUI hold with the monitor idle: p99 %.1f ms, worst %.1f ms (load %s)\n\n", idle.first,
                idle.second, qPrintable(loadAverage()));
    std::printf("| file | frames | scale median ms | scale worst ms | whole then scaled median ms | handed out | "
                "shown | skipped stale | engine dropped | GUI hold p99 ms | GUI hold worst ms | CPU %% | ended | "
                "load |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const QString &file : files) {
        const ScaleCost cost = measureScale(file);
        const Play play = measurePlay(file);
        std::printf("| %s | %s | %.2f | %.2f | %.2f | %d | %d | %d | %d | %.1f | %.1f | %.0f | %s | %s |\n",
                    qPrintable(QFileInfo(file).fileName()), qPrintable(cost.format), cost.medianMs, cost.worstMs,
                    cost.wholeMedianMs, play.handedOut, play.shown, play.skipped, play.engineDropped, play.guiP99Ms, play.guiWorstMs,
                    play.cpuPercent, play.ended ? "yes" : "no", qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    return 0;
}
