// The program chain end to end: crossfader, GPU output and a window that
// presents every frame through a swap chain. Plays a clip (or a crossfade
// between two clips) in real time and prints one table row: start latency,
// frame counts at each stage, our CPU time per frame apart from decoding, and
// process CPU and peak memory beside ffmpeg decoding the same media.
//
//   bench_playout --clip FILE [--seconds S]
//   bench_playout --crossfade FILE_A FILE_B [--transition MS]
//   ... --output-window   (the program's full-screen output window)
//   bench_playout --header
//   ... --debug-log [--debug-log-limit BYTES]
//   ... --monitor   (a shown PGM monitor that the program thread draws as well)
//
// Needs a display with OpenGL (Xvfb will do). Debug lines are counted and
// dropped: the figures leave out writing them anywhere. With --debug-log they
// also go to a debug log in a temporary folder (with the given limit for
// per-frame lines, 0 for summing them up from the start), and a second line
// gives the log's lines, bytes and GUI-thread CPU per program frame.
#include "app/debuglog.h"
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/renderwindow.h"
#include "playout/outputadaptation.h"
#include "output/outputwindow.h"
#include "monitor/pgmmonitor.h"
#include "monitor/vumeter.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVideoFrameFormat>

#include <atomic>
#include <memory>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double seconds(const timeval &p_time)
{
    return double(p_time.tv_sec) + double(p_time.tv_usec) / 1e6;
}

// CPU seconds of the process's threads in four groups: the GUI thread, the
// program thread (our GPU work and the driver calls it makes), llvmpipe's
// rasteriser threads (the software OpenGL of a machine without GPU) and the
// rest (decoding, audio).
struct ThreadCpu
{
    double gui = 0.0;
    double program = 0.0;
    double llvmpipe = 0.0;
    double rest = 0.0;
};

ThreadCpu threadCpu()
{
    ThreadCpu cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile statFile(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        QFile commFile(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!statFile.open(QIODevice::ReadOnly) || !commFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = statFile.readAll();
        // Fields after the parenthesised name; utime and stime are the 12th and 13th of them.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double used = (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
        const QByteArray name = commFile.readAll();
        if (task == self)
            cpu.gui += used;
        else if (name.startsWith("program"))
            cpu.program += used;
        else if (name.startsWith("llvmpipe"))
            cpu.llvmpipe += used;
        else
            cpu.rest += used;
    }
    return cpu;
}

// Debug lines written, and the GUI-thread CPU that writing them to the debug log costs.
struct StageClock
{
    QThread *guiThread = nullptr;
    qint64 debugLines = 0;
    int warnings = 0;
    bool toDebugLog = false;
    qint64 logNs = 0;
};
StageClock s_clock;

void stageMessages(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_message)
{
    if (s_clock.toDebugLog) {
        const bool gui = QThread::currentThread() == s_clock.guiThread;
        const qint64 start = gui ? threadCpuNs() : 0;
        DebugLog::debugMessageHandler(p_type, p_context, p_message);
        if (gui)
            s_clock.logNs += threadCpuNs() - start;
    }
    if (p_type != QtDebugMsg) {
        if (++s_clock.warnings <= 10)
            std::fprintf(stderr, "bench: %s\n", qPrintable(p_message));
        return;
    }
    ++s_clock.debugLines;
}

struct Options
{
    QString clipA;
    QString clipB;
    int transitionMs = 2000;
    double seconds = 12.0;
    bool crossfade = false;
    bool debugLog = false;
    qint64 debugLogLimit = DebugLog::kDefaultFrameLineLimit;
    // The output's refresh, which paces the program thread's presents.
    double refreshHz = 50.0;
    // The GUI thread sleeps this long one second into playback.
    int blockGuiMs = 0;
    // The program's full-screen output window instead of a plain presenting window.
    bool outputWindow = false;
    bool monitor = false;
};

struct Figures
{
    std::atomic<int> sinkFrames{0};
    std::atomic<int> pixelFormat{-1};
    quint64 taken = 0;
    quint64 monitorPresents = 0;
    quint64 replaced = 0;
    quint64 mixed = 0;
    quint64 presented = 0;
    quint64 refreshes = 0;
    double coldPresentMs = -1.0;
    double warmPresentMs = -1.0;
    double playedSeconds = 0.0;
    double processCpuSeconds = 0.0;
    ThreadCpu threads;
    long peakRssKb = 0;
    bool transitionDone = false;
    // What reached the sinks, the program thread and the window while the GUI thread was held.
    int heldSink = -1;
    long long heldTaken = -1;
    long long heldPresented = -1;
};

void countSinkFrames(EngineDeckPlayer *p_deck, Figures *p_figures)
{
    // Direct: counted on the deck's media thread, before any queueing.
    QObject::connect(
        p_deck, &EngineDeckPlayer::frameReady, p_deck,
        [p_figures](const DecodedFrame &p_frame) {
            p_figures->sinkFrames.fetch_add(1);
            int unknown = -1;
            p_figures->pixelFormat.compare_exchange_strong(unknown, p_frame.pixelFormat());
        },
        Qt::DirectConnection);
}

// Milliseconds from p_click to the first present after p_before presents.
double untilPresent(const ProgramRenderer::Counters &p_counters, const QElapsedTimer &p_click, quint64 p_before)
{
    const quint64 before = p_before;
    QEventLoop wait;
    QTimer poll;
    double ms = -1.0;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (p_counters.presents > before) {
            ms = p_click.nsecsElapsed() / 1e6;
            wait.quit();
        } else if (p_click.elapsed() > 20000) {
            wait.quit();
        }
    });
    poll.start(1);
    wait.exec();
    return ms;
}

std::unique_ptr<gpu::RenderWindow> showPlainWindow()
{
    auto window = std::make_unique<gpu::RenderWindow>();
    window->setTitle(QStringLiteral("bench output"));
    window->resize(1920, 1080);
    window->show();
    return window;
}

// The program's own output window over the whole primary screen, as the
// broadcast selector would place it.
std::unique_ptr<gpu::RenderWindow> showOutputWindow(ProgramThread *p_program)
{
    auto window = std::make_unique<OutputWindow>();
    window->setProgramThread(p_program);
    OutputInfo output;
    output.screen = QGuiApplication::primaryScreen();
    output.size = output.screen->geometry().size();
    output.position = output.screen->geometry().topLeft();
    output.connected = true;
    window->setOutput(output, QStringLiteral("%1x%2").arg(output.size.width()).arg(output.size.height()),
                      OutputAdaptation::fitToOutputText());
    return window;
}

bool playChain(const Options &p_options, Figures *p_figures)
{
    UniversalComponents components;
    // Declared before the crossfader: it outlives the program thread presenting into it.
    std::unique_ptr<gpu::RenderWindow> window;
    Crossfader crossfader;
    if (!crossfader.gpuDevice()) {
        std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
        return false;
    }
    ProgramThread *program = crossfader.programThread();
    const ProgramRenderer::Counters &counters = program->renderer()->counters();
    window = p_options.outputWindow ? showOutputWindow(program) : showPlainWindow();
    program->setOutputSurface(window.get(), p_options.refreshHz);
    for (Crossfader::Deck deck : {Crossfader::DeckA, Crossfader::DeckB})
        countSinkFrames(crossfader.playerHost(deck)->engineDeck(), p_figures);
    std::unique_ptr<PGMMonitor> monitor;
    if (p_options.monitor) {
        monitor = std::make_unique<PGMMonitor>();
        monitor->show();
        monitor->setProgramThread(program);
        QObject::connect(&crossfader, &Crossfader::playbackPositionChanged, monitor.get(), &PGMMonitor::setPosition);
        QObject::connect(&crossfader, &Crossfader::audioLevelChanged, monitor.get(),
                         [&monitor](float p_left, float p_right) { monitor->vumeter()->setLevels(p_left, p_right); });
    }

    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // let the window appear
    loop.exec();

    const auto clickToPresent = [&] {
        // A pad's click loads and plays.
        // Counted from before the load: a load that returns at once must not
        // leave the present it waits for out of the count.
        const quint64 presents = counters.presents;
        QElapsedTimer click;
        click.start();
        crossfader.loadDeckA(p_options.clipA, 0);
        crossfader.play();
        const double ms = untilPresent(counters, click, presents);
        crossfader.stop();
        crossfader.clean();
        // The cleaned (black) program is presented before the next click.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        return ms;
    };
    // Cold: the first click of the process, right after start-up; warm: the same click again.
    p_figures->coldPresentMs = clickToPresent();
    p_figures->warmPresentMs = clickToPresent();
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const ThreadCpu threadsBefore = threadCpu();
    const int sinkBefore = p_figures->sinkFrames;
    const quint64 takenBefore = counters.deckFrames, replacedBefore = counters.replacedFrames;
    const quint64 mixedBefore = counters.mixPasses, presentedBefore = counters.presents;
    const quint64 refreshesBefore = counters.refreshes;
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (p_options.crossfade) {
        components.label = Playlist;
        components.scenario = PlaylistDecks;
        components.routing = DeckAB;
        crossfader.setUniversalComponents(&components);
        crossfader.setCrossfadeDuration(p_options.transitionMs);
        crossfader.loadDeckA(p_options.clipA, 0);
        crossfader.loadDeckB(p_options.clipB, 0);
        QObject::connect(&crossfader, &Crossfader::playlistTransitionFinished, &loop, [&] {
            p_figures->transitionDone = true;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        });
    } else {
        crossfader.loadDeckA(p_options.clipA, 0);
        QTimer::singleShot(int(p_options.seconds * 1000), &loop, &QEventLoop::quit);
        QObject::connect(&crossfader, &Crossfader::playbackDeckAFinished, &loop, &QEventLoop::quit);
    }
    if (p_options.blockGuiMs > 0)
        QTimer::singleShot(1000, &loop, [&] {
            const int sink = p_figures->sinkFrames;
            const quint64 taken = counters.deckFrames, presented = counters.presents;
            QThread::msleep(ulong(p_options.blockGuiMs));
            p_figures->heldSink = p_figures->sinkFrames - sink;
            p_figures->heldTaken = (long long)(counters.deckFrames - taken);
            p_figures->heldPresented = (long long)(counters.presents - presented);
        });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // never hang
    crossfader.play();
    loop.exec();
    p_figures->playedSeconds = sinceStart.nsecsElapsed() / 1e9;
    const ThreadCpu threadsAfter = threadCpu();
    p_figures->threads.gui = threadsAfter.gui - threadsBefore.gui;
    p_figures->threads.program = threadsAfter.program - threadsBefore.program;
    p_figures->threads.llvmpipe = threadsAfter.llvmpipe - threadsBefore.llvmpipe;
    p_figures->threads.rest = threadsAfter.rest - threadsBefore.rest;
    p_figures->sinkFrames -= sinkBefore;
    p_figures->taken = counters.deckFrames - takenBefore;
    p_figures->replaced = counters.replacedFrames - replacedBefore;
    p_figures->mixed = counters.mixPasses - mixedBefore;
    p_figures->presented = counters.presents - presentedBefore;
    p_figures->refreshes = counters.refreshes - refreshesBefore;
    p_figures->monitorPresents = program->renderer()->monitor().presents();
    crossfader.stop();
    if (monitor)
        monitor->setProgramThread(nullptr);

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    p_figures->processCpuSeconds = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime)
                                   - seconds(before.ru_stime);
    p_figures->peakRssKb = after.ru_maxrss;
    return true;
}

// ffmpeg decoding the same media with no output, for comparison. GNU time
// reports its peak memory (the children's figure of getrusage would count the
// fork of this process).
bool referenceDecode(const QString &p_clip, double p_seconds, double *p_cpuSeconds, long *p_peakRssKb)
{
    QTemporaryFile report;
    if (!report.open())
        return false;
    const QStringList ffmpegArguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                         QStringLiteral("-t"), QString::number(p_seconds, 'f', 3),
                                         QStringLiteral("-i"), p_clip, QStringLiteral("-f"),
                                         QStringLiteral("null"), QStringLiteral("-")};
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("/usr/bin/time"),
                 QStringList{QStringLiteral("-o"), report.fileName(), QStringLiteral("-f"), QStringLiteral("%U %S %M"),
                             QStringLiteral("ffmpeg")}
                     + ffmpegArguments);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return false;
    const QList<QByteArray> figures = report.readAll().trimmed().split('\n').last().split(' ');
    if (figures.size() != 3)
        return false;
    *p_cpuSeconds += figures.at(0).toDouble() + figures.at(1).toDouble();
    *p_peakRssKb = std::max(*p_peakRssKb, figures.at(2).toLong());
    return true;
}

void printHeader()
{
    std::printf("| backend | case | refresh (Hz) | GUI held (ms) | sink / taken / presented while held | click to present cold (ms) | warm (ms) | sink "
                "| taken | replaced | mixed | presented | refreshes | lost | GUI CPU per frame (ms) "
                "| CPU GUI thread | CPU program thread | CPU llvmpipe | CPU rest | process CPU | ffmpeg CPU "
                "| peak RSS (MB) |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
                "---:|---:|\n");
}

void printRow(const Options &p_options, const Figures &p_figures, double p_ffmpegCpu)
{
    const double media = std::max(0.001, p_figures.playedSeconds);
    const QString name = p_options.crossfade
                             ? QStringLiteral("crossfade %1 ms %2 -> %3")
                                   .arg(p_options.transitionMs)
                                   .arg(QFileInfo(p_options.clipA).completeBaseName(),
                                        QFileInfo(p_options.clipB).completeBaseName())
                             : QFileInfo(p_options.clipA).completeBaseName()
                                   + (p_options.outputWindow ? QStringLiteral(" output window") : QString());
    const QString withMonitor =
        p_options.monitor ? QStringLiteral(" + PGM monitor (%1 presents)").arg(p_figures.monitorPresents) : QString();
    const QByteArray backend =
        qgetenv("QT_MEDIA_BACKEND").isEmpty() ? QByteArray("default") : qgetenv("QT_MEDIA_BACKEND");
    const long long lost = qMax(0LL, (long long)p_figures.sinkFrames.load() - (long long)p_figures.taken);
    const QString held = p_options.blockGuiMs > 0 ? QStringLiteral("%1 / %2 / %3")
                                                          .arg(p_figures.heldSink)
                                                          .arg(p_figures.heldTaken)
                                                          .arg(p_figures.heldPresented)
                                                    : QStringLiteral("-");
    std::printf("| %s | %s | %.0f | %d | %s | %.0f | %.0f | %d | %llu | %llu | %llu | %llu | %llu | %lld | %.3f | %.2f "
                "| %.2f | %.2f | %.2f | %.2f | %.2f | %ld |\n",
                backend.constData(), qPrintable(name + withMonitor), p_options.refreshHz, p_options.blockGuiMs,
                qPrintable(held), p_figures.coldPresentMs, p_figures.warmPresentMs, p_figures.sinkFrames.load(),
                (unsigned long long)p_figures.taken, (unsigned long long)p_figures.replaced,
                (unsigned long long)p_figures.mixed, (unsigned long long)p_figures.presented,
                (unsigned long long)p_figures.refreshes, lost,
                p_figures.threads.gui * 1e3 / double(std::max<quint64>(1, p_figures.presented)),
                p_figures.threads.gui / media, p_figures.threads.program / media, p_figures.threads.llvmpipe / media,
                p_figures.threads.rest / media, p_figures.processCpuSeconds / media, p_ffmpegCpu / media,
                p_figures.peakRssKb / 1024);
    std::fflush(stdout);
}

bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i < p_arguments.size(); ++i) {
        const QString &argument = p_arguments.at(i);
        const bool hasValue = i + 1 < p_arguments.size();
        if (argument == QLatin1String("--clip") && hasValue) {
            p_options->clipA = p_arguments.at(++i);
        } else if (argument == QLatin1String("--crossfade") && i + 2 < p_arguments.size()) {
            p_options->crossfade = true;
            p_options->clipA = p_arguments.at(++i);
            p_options->clipB = p_arguments.at(++i);
        } else if (argument == QLatin1String("--seconds") && hasValue) {
            p_options->seconds = p_arguments.at(++i).toDouble();
        } else if (argument == QLatin1String("--transition") && hasValue) {
            p_options->transitionMs = p_arguments.at(++i).toInt();
        } else if (argument == QLatin1String("--refresh") && hasValue) {
            p_options->refreshHz = p_arguments.at(++i).toDouble();
        } else if (argument == QLatin1String("--block-gui") && hasValue) {
            p_options->blockGuiMs = p_arguments.at(++i).toInt();
        } else if (argument == QLatin1String("--output-window")) {
            p_options->outputWindow = true;
        } else if (argument == QLatin1String("--monitor")) {
            p_options->monitor = true;
        } else if (argument == QLatin1String("--debug-log")) {
            p_options->debugLog = true;
        } else if (argument == QLatin1String("--debug-log-limit") && hasValue) {
            p_options->debugLogLimit = p_arguments.at(++i).toLongLong();
        } else {
            return false;
        }
    }
    return !p_options->clipA.isEmpty() && p_options->seconds > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--header") == 0) {
        printHeader();
        return 0;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_playout --clip FILE [--seconds S] | --crossfade A B [--transition MS]"
                             " [--refresh HZ] [--block-gui MS] [--output-window] [--monitor] | --header\n");
        return 2;
    }
    s_clock.guiThread = QThread::currentThread();
    QTemporaryDir logFolder;
    QString logPath;
    if (options.debugLog) {
        DebugLog::setFrameLineLimit(options.debugLogLimit);
        s_clock.toDebugLog = DebugLog::initDebugLog(logFolder.path(), QDate::currentDate(), &logPath);
    }
    qInstallMessageHandler(stageMessages);
    UniversalComponents::registerMetaTypes();

    Figures figures;
    if (!playChain(options, &figures))
        return 1;
    if (options.crossfade && !figures.transitionDone)
        std::fprintf(stderr, "bench: the crossfade did not complete\n");

    double ffmpegCpu = 0.0;
    long ffmpegRssKb = 0;
    bool reference = false;
    if (options.crossfade) {
        // Deck A plays to its end, deck B from the start of the transition on.
        const double lengthA = figures.playedSeconds - 1.0;
        const double playedB = double(options.transitionMs) / 1000.0 + 1.0;
        reference = referenceDecode(options.clipA, lengthA, &ffmpegCpu, &ffmpegRssKb)
                    && referenceDecode(options.clipB, playedB, &ffmpegCpu, &ffmpegRssKb);
    } else {
        reference = referenceDecode(options.clipA, figures.playedSeconds, &ffmpegCpu, &ffmpegRssKb);
    }
    if (!reference)
        std::fprintf(stderr, "bench: ffmpeg reference decode failed\n");
    printRow(options, figures, ffmpegCpu);
    if (s_clock.toDebugLog) {
        s_clock.toDebugLog = false;
        DebugLog::closeDebugLog();
        const double frames = double(std::max<quint64>(1, figures.presented));
        std::printf("debug log (limit %lld bytes): %.1f lines/frame, %.0f bytes/frame, %.1f us GUI-thread CPU/frame\n",
                    static_cast<long long>(options.debugLogLimit), double(s_clock.debugLines) / frames,
                    double(QFileInfo(logPath).size()) / frames, s_clock.logNs / 1e3 / frames);
    }
    return 0;
}
