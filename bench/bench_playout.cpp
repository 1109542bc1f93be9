// The program chain end to end: crossfader, GPU output and a window that
// presents every frame through a swap chain. Plays a clip (or a crossfade
// between two clips) in real time and prints one table row: start latency,
// frame counts at each stage, our CPU time per frame apart from decoding, and
// process CPU and peak memory beside ffmpeg decoding the same media.
//
//   bench_playout --clip FILE [--seconds S]
//   bench_playout --crossfade FILE_A FILE_B [--transition MS]
//   bench_playout --header
//   ... --debug-log [--debug-log-limit BYTES]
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
#include "playout/crossfader.h"
#include "playout/fullscreentriangle.h"
#include "playout/gpuoutput.h"
#include "playout/mediatransporter.h"
#include "playout/universalcomponents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char CopyPixelShader[] = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D picture;
void main()
{
    colour = texture(picture, uv);
}
)";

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

// CPU seconds of the process's threads in three groups: the GUI thread (our
// code and the driver calls it makes), llvmpipe's rasteriser threads (the
// software OpenGL of a machine without GPU) and the rest (decoding, audio).
struct ThreadCpu
{
    double gui = 0.0;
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
        if (task == self)
            cpu.gui += used;
        else if (commFile.readAll().startsWith("llvmpipe"))
            cpu.llvmpipe += used;
        else
            cpu.rest += used;
    }
    return cpu;
}

// CPU time spent on the GUI thread in each stage of a frame, told apart by
// the debug lines the stages write as they go.
struct StageClock
{
    QThread *guiThread = nullptr;
    qint64 frameStart = 0;
    qint64 uploadEnd = 0;
    qint64 mixStart = 0;
    qint64 uploadNs = 0;
    qint64 conversionNs = 0;
    qint64 mixNs = 0;
    qint64 presentNs = 0;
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
    if (QThread::currentThread() != s_clock.guiThread)
        return;
    if (p_message.startsWith(QLatin1String("MEDIATRANSPORTER: FRAME #"))) {
        s_clock.frameStart = threadCpuNs();
        s_clock.uploadEnd = 0;
    } else if (p_message.contains(QLatin1String("uploaded to GPU"))
               || p_message.startsWith(QLatin1String("MEDIATRANSPORTER: P016 converted"))) {
        s_clock.uploadEnd = threadCpuNs();
        s_clock.uploadNs += s_clock.uploadEnd - s_clock.frameStart;
    } else if (p_message.startsWith(QLatin1String("CROSSFADER GPU"))) {
        s_clock.mixStart = threadCpuNs();
        if (s_clock.uploadEnd)
            s_clock.conversionNs += s_clock.mixStart - s_clock.uploadEnd;
    }
}

// A plain window that draws each program frame into its swap chain and
// presents it, as the output window will.
class PresentWindow : public gpu::RenderWindow
{
public:
    PresentWindow(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context)
        : gpu::RenderWindow(p_device->windowSurfaceType())
        , m_device(std::move(p_device))
        , m_context(std::move(p_context))
    {
        setTitle(QStringLiteral("bench present"));
        resize(1920, 1080);
    }

    bool prepare()
    {
        gpu::SwapChainDesc desc;
        desc.width = 1920;
        desc.height = 1080;
        gpu::ShaderBlobPtr vertexBlob;
        gpu::ShaderBlobPtr pixelBlob;
        return m_device->createSwapChain(desc, this, &m_swapChain).succeeded()
               && m_swapChain->getBuffer(0, &m_backBuffer).succeeded()
               && m_device->createRenderTargetView(m_backBuffer, &m_target).succeeded()
               && m_device->compileShader(FullScreenTriangle::vertexShader, "main", gpu::ShaderStage::Vertex,
                                          &vertexBlob).succeeded()
               && m_device->compileShader(CopyPixelShader, "main", gpu::ShaderStage::Pixel, &pixelBlob).succeeded()
               && m_device->createVertexShader(vertexBlob, &m_vertexShader).succeeded()
               && m_device->createPixelShader(pixelBlob, &m_pixelShader).succeeded()
               && m_device->createSamplerState(gpu::SamplerDesc(), &m_sampler).succeeded();
    }

    // True when the frame was presented.
    bool presentFrame(const GpuVideoFrame &p_frame)
    {
        gpu::ShaderResourceViewPtr view;
        if (!p_frame.isValid() || m_device->createShaderResourceView(p_frame.texture, &view).failed())
            return false;
        m_context->setRenderTarget(m_target);
        m_context->setViewport(gpu::Viewport{0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 1.0f});
        m_context->setVertexShader(m_vertexShader);
        m_context->setPixelShader(m_pixelShader);
        m_context->setPixelShaderResource(0, view);
        m_context->setPixelShaderSampler(0, m_sampler);
        m_context->setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        const bool drawn = m_context->draw(3, 0).succeeded();
        m_context->setPixelShaderResource(0, nullptr);
        return drawn && m_swapChain->present(1) == gpu::Result::Ok;
    }

private:
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    gpu::SwapChainPtr m_swapChain;
    gpu::TexturePtr m_backBuffer;
    gpu::RenderTargetViewPtr m_target;
    gpu::VertexShaderPtr m_vertexShader;
    gpu::PixelShaderPtr m_pixelShader;
    gpu::SamplerStatePtr m_sampler;
};

struct Options
{
    QString clipA;
    QString clipB;
    int transitionMs = 2000;
    double seconds = 12.0;
    bool crossfade = false;
    bool debugLog = false;
    qint64 debugLogLimit = DebugLog::kDefaultFrameLineLimit;
};

struct Figures
{
    std::atomic<int> sinkFrames{0};
    std::atomic<int> pixelFormat{-1};
    int uploaded = 0;
    int mixed = 0;
    int presented = 0;
    double firstFrameMs = -1.0;
    double firstPresentMs = -1.0;
    double playedSeconds = 0.0;
    double processCpuSeconds = 0.0;
    ThreadCpu threads;
    long peakRssKb = 0;
    bool transitionDone = false;
};

void countSinkFrames(QVideoSink *p_sink, Figures *p_figures)
{
    // Direct: counted on the decoder's thread, before any queueing.
    QObject::connect(
        p_sink, &QVideoSink::videoFrameChanged, p_sink,
        [p_figures](const QVideoFrame &p_frame) {
            p_figures->sinkFrames.fetch_add(1);
            int unknown = -1;
            p_figures->pixelFormat.compare_exchange_strong(unknown, int(p_frame.pixelFormat()));
        },
        Qt::DirectConnection);
}

bool playChain(const Options &p_options, Figures *p_figures)
{
    UniversalComponents components;
    Crossfader crossfader;
    if (!crossfader.d3dDevice()) {
        std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
        return false;
    }
    GpuOutput output(nullptr, crossfader.d3dDevice(), crossfader.d3dContext());
    PresentWindow window(crossfader.d3dDevice(), crossfader.d3dContext());
    window.show();
    if (!window.prepare()) {
        std::fprintf(stderr, "bench: cannot create the presenting swap chain\n");
        return false;
    }
    output.setScreenWindow(nullptr);
    for (Crossfader::Deck deck : {Crossfader::DeckA, Crossfader::DeckB}) {
        countSinkFrames(crossfader.videoSink(deck), p_figures);
        QObject::connect(crossfader.transporter(deck), &MediaTransporter::gpuVideoFrameReady, &crossfader,
                         [p_figures] { ++p_figures->uploaded; });
    }

    QElapsedTimer sinceStart;
    // Connected before the fan-out, so it sees the end of the mix pass.
    QObject::connect(&crossfader, &Crossfader::gpuVideoFrameReady, &output, [&] {
        s_clock.mixNs += threadCpuNs() - s_clock.mixStart;
        if (++p_figures->mixed == 1)
            p_figures->firstFrameMs = sinceStart.nsecsElapsed() / 1e6;
    });
    QObject::connect(&crossfader, &Crossfader::gpuVideoFrameReady, &output, &GpuOutput::setInput);
    QObject::connect(&output, &GpuOutput::screenFrameReady, &window, [&](const GpuVideoFrame &p_frame) {
        const qint64 start = threadCpuNs();
        const bool shown = window.presentFrame(p_frame);
        s_clock.presentNs += threadCpuNs() - start;
        if (shown && ++p_figures->presented == 1)
            p_figures->firstPresentMs = sinceStart.nsecsElapsed() / 1e6;
    });

    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // let the window appear
    loop.exec();

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const ThreadCpu threadsBefore = threadCpu();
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
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // never hang
    crossfader.play();
    loop.exec();
    p_figures->playedSeconds = sinceStart.nsecsElapsed() / 1e9;
    const ThreadCpu threadsAfter = threadCpu();
    p_figures->threads.gui = threadsAfter.gui - threadsBefore.gui;
    p_figures->threads.llvmpipe = threadsAfter.llvmpipe - threadsBefore.llvmpipe;
    p_figures->threads.rest = threadsAfter.rest - threadsBefore.rest;
    crossfader.stop();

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
    std::printf("| backend | case | pixel format | first mixed frame (ms) | first present (ms) | sink | uploaded "
                "| mixed | presented | lost | upload (ms/frame) | conversion (ms/frame) | mix (ms/frame) "
                "| present (ms/frame) | CPU GUI thread | CPU llvmpipe | CPU rest | process CPU | ffmpeg CPU "
                "| CPU ratio | ratio without llvmpipe | peak RSS (MB) | ffmpeg peak RSS (MB) | RSS ratio |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
                "---:|---:|---:|---:|---:|\n");
}

void printRow(const Options &p_options, const Figures &p_figures, double p_ffmpegCpu, long p_ffmpegRssKb)
{
    const double frames = std::max(1, p_figures.mixed);
    const double uploads = std::max(1, p_figures.uploaded);
    const double media = std::max(0.001, p_figures.playedSeconds);
    const double ours = p_figures.processCpuSeconds / media;
    const double theirs = p_ffmpegCpu / media;
    const QString name = p_options.crossfade
                             ? QStringLiteral("crossfade %1 ms %2 -> %3")
                                   .arg(p_options.transitionMs)
                                   .arg(QFileInfo(p_options.clipA).completeBaseName(),
                                        QFileInfo(p_options.clipB).completeBaseName())
                             : QFileInfo(p_options.clipA).completeBaseName();
    const QString format = p_figures.pixelFormat < 0
                               ? QStringLiteral("-")
                               : QVideoFrameFormat::pixelFormatToString(
                                     QVideoFrameFormat::PixelFormat(p_figures.pixelFormat.load()));
    const double withoutLlvmpipe = (p_figures.processCpuSeconds - p_figures.threads.llvmpipe) / media;
    QByteArray backend = qgetenv("QT_MEDIA_BACKEND").isEmpty() ? QByteArray("default") : qgetenv("QT_MEDIA_BACKEND");
    if (qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        backend += " LP_NUM_THREADS=" + qgetenv("LP_NUM_THREADS");
    std::printf("| %s | %s | %s | %.0f | %.0f | %d | %d | %d | %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f "
                "| %.2f | %.2f | %.2f | %.1f | %.1f | %ld | %ld | %.1f |\n",
                backend.constData(),
                qPrintable(name), qPrintable(format), p_figures.firstFrameMs, p_figures.firstPresentMs,
                p_figures.sinkFrames.load(), p_figures.uploaded, p_figures.mixed, p_figures.presented,
                p_figures.sinkFrames.load() - p_figures.presented, s_clock.uploadNs / 1e6 / uploads,
                s_clock.conversionNs / 1e6 / uploads, s_clock.mixNs / 1e6 / frames,
                s_clock.presentNs / 1e6 / std::max(1, p_figures.presented), p_figures.threads.gui / media,
                p_figures.threads.llvmpipe / media, p_figures.threads.rest / media, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, theirs > 0 ? withoutLlvmpipe / theirs : 0.0, p_figures.peakRssKb / 1024, p_ffmpegRssKb / 1024,
                p_ffmpegRssKb > 0 ? double(p_figures.peakRssKb) / double(p_ffmpegRssKb) : 0.0);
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
                             " | --header\n");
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
    printRow(options, figures, ffmpegCpu, ffmpegRssKb);
    if (s_clock.toDebugLog) {
        s_clock.toDebugLog = false;
        DebugLog::closeDebugLog();
        const double frames = std::max(1, figures.mixed);
        std::printf("debug log (limit %lld bytes): %.1f lines/frame, %.0f bytes/frame, %.1f us GUI-thread CPU/frame\n",
                    static_cast<long long>(options.debugLogLimit), double(s_clock.debugLines) / frames,
                    double(QFileInfo(logPath).size()) / frames, s_clock.logNs / 1e3 / frames);
    }
    return 0;
}
