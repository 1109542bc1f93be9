// Measures the deck engine per file: how long a cold cue takes (open and
// decode up to the first picture and sound), how fast the reader decodes when
// nothing paces it, and a real-time play on the monotonic clock (frames shown,
// frames skipped, how late the end came after the last frame's end; on an
// audio device also the A/V offset: each shown picture's time minus what the
// device reports as played then, negative when the picture comes after its sound).
//   bench_mediaengine [MEDIA_DIR] [PATTERN]   (default: build/testmedia, fmt_*)
// Prints one Markdown table and the peak resident memory.
#include "media/mediaengine.h"
#include "media/mediareader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/resource.h>

namespace {

constexpr int CueRuns = 10;

long long peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until p_signal of p_engine or p_timeoutMs.
template<typename Signal>
bool waitFor(MediaEngine *p_engine, Signal p_signal, int p_timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(p_engine, p_signal, &loop, [&] { fired = true; loop.quit(); });
    QObject::connect(p_engine, &MediaEngine::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(p_timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

struct CueTimes
{
    double medianMs = -1.0;
    double worstMs = -1.0;
};

CueTimes measureCue(const QString &p_path)
{
    QVector<double> times;
    for (int run = 0; run < CueRuns; ++run) {
        MediaEngine engine;
        QElapsedTimer timer;
        timer.start();
        engine.cue(p_path);
        if (!waitFor(&engine, &MediaEngine::cued, 20000))
            return {};
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

struct Throughput
{
    int frames = 0;
    double framesPerSecond = 0.0;
    double cpuPerFrameMs = 0.0;
};

// The reader alone, its queue emptied as fast as it fills.
Throughput measureDecode(const QString &p_path)
{
    auto shared = MediaReader::createShared(MediaEngine::VideoQueueFrames, MediaEngine::AudioQueueSeconds);
    std::atomic<bool> ended{false};
    shared->setNotify([&ended](const ReaderEvent &p_event) {
        if (p_event.kind == ReaderEvent::Ended || p_event.kind == ReaderEvent::Failed)
            ended = true;
    });
    Throughput result;
    const double cpuStart = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    MediaReader::start(p_path, shared);
    DecodedFrame frame;
    AudioBlock block;
    while (!ended || !shared->video.isEmpty()) {
        bool took = false;
        while (shared->video.pop(&frame)) {
            ++result.frames;
            took = true;
        }
        while (shared->audio.pop(&block))
            took = true;
        if (!took)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    shared->setNotify({});
    shared->abort = true;
    shared->wake();
    if (result.frames > 0) {
        result.framesPerSecond = result.frames / seconds;
        result.cpuPerFrameMs = (cpuSeconds() - cpuStart) * 1000.0 / result.frames;
    }
    return result;
}

struct RealTime
{
    int shown = 0;
    int skipped = 0;
    double endLateMs = 0.0;
    // On a device: each shown picture's time minus what the device reports as played.
    double offsetMeanMs = 0.0;
    double offsetWorstMs = 0.0;
    bool stalled = false;
};

RealTime measurePlay(const QString &p_path, const QAudioDevice &p_device)
{
    MediaEngine engine;
    engine.setAudioDevice(p_device);
    RealTime result;
    double offsetSum = 0.0;
    int offsets = 0;
    QObject::connect(&engine, &MediaEngine::frameReady, &engine, [&](const DecodedFrame &p_frame) {
        ++result.shown;
        result.stalled = result.stalled || engine.audioDeviceStalled();
        const double device = engine.audioDevicePosition();
        if (device < 0.0 || engine.state() != MediaEngine::State::Playing)
            return;
        const double offsetMs = (p_frame.time() - device) * 1000.0;
        offsetSum += offsetMs;
        ++offsets;
        if (std::abs(offsetMs) > std::abs(result.offsetWorstMs))
            result.offsetWorstMs = offsetMs;
    });
    engine.cue(p_path);
    if (!waitFor(&engine, &MediaEngine::cued, 20000))
        return result;
    QElapsedTimer timer;
    timer.start();
    engine.play();
    if (!waitFor(&engine, &MediaEngine::endOfMedia, 120000))
        return result;
    result.endLateMs = timer.nsecsElapsed() / 1e6 - engine.endMs();
    result.skipped = engine.droppedFrames();
    result.offsetMeanMs = offsets > 0 ? offsetSum / offsets : 0.0;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/testmedia");
    const QString pattern = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("fmt_*");
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no files %s in %s\n", qPrintable(pattern), qPrintable(dir));
        return 1;
    }
    // BENCH_AUDIO_DEVICE=1 plays on the default audio device instead of the monotonic clock.
    const QAudioDevice device = qEnvironmentVariableIntValue("BENCH_AUDIO_DEVICE") ? QMediaDevices::defaultAudioOutput()
                                                                                   : QAudioDevice();
    std::printf("clock: %s\n", device.isNull() ? "monotonic" : qPrintable(device.description()));
    std::printf("| file | cue median ms | cue worst ms | decoded fps | CPU ms/frame | shown | skipped | end late ms |"
                " A/V mean ms | A/V worst ms | device stalled |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const QString &file : files) {
        const QString path = QDir(dir).filePath(file);
        const CueTimes cue = measureCue(path);
        const Throughput decode = measureDecode(path);
        const RealTime play = measurePlay(path, device);
        std::printf("| %s | %.1f | %.1f | %.0f | %.2f | %d | %d | %.1f | %.1f | %.1f | %s |\n", qPrintable(file),
                    cue.medianMs, cue.worstMs, decode.framesPerSecond, decode.cpuPerFrameMs, play.shown, play.skipped,
                    play.endLateMs, play.offsetMeanMs, play.offsetWorstMs, play.stalled ? "yes" : "no");
        std::fflush(stdout);
    }
    std::printf("\npeak resident memory: %lld MB\n", peakResidentMb());
    return 0;
}
