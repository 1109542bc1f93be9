// A/V offset on the program output: a clip with a one-frame white flash and a
// beep starting at the same media time, at known times, plays on a deck.
// What is heard is the sound
// device's monitor (a PulseAudio null sink's "monitor" source) captured in
// this process; what is seen is the program thread's present of the flash
// frame. Both are stamped on one monotonic clock; one row gives heard minus
// seen for each flash (positive: the sound comes late).
//
//   bench_avoffset --clip FILE --flash-first MS --flash-every MS [--fps F]
//   bench_avoffset --header
//
// The capture's own timing: the sample read last at each read was captured
// no later than that read, so the earliest "read time minus samples read" over
// all reads bounds when the capture began; a sample's time is that plus its
// index over the rate. The estimate can be late by the smallest delay between
// a sample reaching the monitor and its read, at most the capture buffer's
// period (10 ms asked for), never early.
#include "programstage.h"

#include <QApplication>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>

#include <limits>

namespace {

constexpr int CaptureRate = 48000;
constexpr int CaptureBufferMs = 10;

void quietMessages(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg)
        std::fprintf(stderr, "bench: %s\n", qPrintable(p_message));
}

// Lives on its own thread, so that reads are not held by the GUI thread.
class Capture : public QObject
{
public:
    explicit Capture(const QAudioDevice &p_device)
        : m_device(p_device)
    {
    }

    void start()
    {
        QAudioFormat format;
        format.setSampleRate(CaptureRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = new QAudioSource(m_device, format, this);
        m_source->setBufferSize(CaptureRate * 2 * CaptureBufferMs / 1000);
        m_io = m_source->start();
        if (!m_io) {
            std::fprintf(stderr, "bench: the capture did not start\n");
            return;
        }
        connect(m_io, &QIODevice::readyRead, this, &Capture::read);
    }

    void stop()
    {
        read();
        if (m_source)
            m_source->stop();
    }

    const std::vector<float> &samples() const { return m_samples; }
    // When capture began, on the benchmarks' clock.
    double startNs() const { return m_startNs; }
    double medianReadDelayMs() const
    {
        if (m_delays.empty())
            return -1.0;
        std::vector<double> delays = m_delays;
        std::sort(delays.begin(), delays.end());
        return (delays[delays.size() / 2] - m_startNs) / 1e6;
    }

private:
    void read()
    {
        if (!m_io)
            return;
        const QByteArray bytes = m_io->readAll();
        const qint64 now = bench::nowNs();
        const auto *data = reinterpret_cast<const qint16 *>(bytes.constData());
        for (int i = 0; i < int(bytes.size() / 2); ++i)
            m_samples.push_back(float(data[i]) / 32768.0f);
        if (bytes.isEmpty())
            return;
        const double began = double(now) - double(m_samples.size()) * 1e9 / CaptureRate;
        m_startNs = std::min(m_startNs, began);
        m_delays.push_back(began);
    }

    QAudioDevice m_device;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    std::vector<float> m_samples;
    std::vector<double> m_delays;
    double m_startNs = std::numeric_limits<double>::max();
};

QAudioDevice monitorDevice()
{
    for (const QAudioDevice &each : QMediaDevices::audioInputs())
        if (each.id() == "bench_capture" || each.id().endsWith(".monitor"))
            return each;
    return {};
}

// Sample indexes where the sound rises above a twentieth of its peak after at least 300 ms of quiet.
std::vector<size_t> onsets(const std::vector<float> &p_samples)
{
    float peak = 0.0f;
    for (float each : p_samples)
        peak = std::max(peak, std::abs(each));
    std::fprintf(stderr, "bench: captured %zu samples, peak %.3f\n", p_samples.size(), double(peak));
    std::vector<size_t> found;
    if (peak < 0.01f)
        return found;
    const float loud = peak / 20.0f;
    const qint64 quietNeeded = CaptureRate * 3 / 10;
    qint64 lastLoud = -quietNeeded;
    for (size_t i = 0; i < p_samples.size(); ++i) {
        if (std::abs(p_samples[i]) < loud)
            continue;
        if (qint64(i) - lastLoud >= quietNeeded)
            found.push_back(i);
        lastLoud = qint64(i);
    }
    return found;
}

struct Options
{
    QString clip;
    int flashFirstMs = 1000;
    int flashEveryMs = 2000;
    double fps = 50.0;
};

int measure(const Options &p_options)
{
    const QAudioDevice monitor = monitorDevice();
    if (monitor.isNull()) {
        std::fprintf(stderr, "bench: no monitor source to capture (needs a PulseAudio sink)\n");
        return 1;
    }
    bench::ProgramStage stage;
    if (!stage.start(50.0))
        return 1;
    QThread captureThread;
    Capture capture(monitor);
    capture.moveToThread(&captureThread);
    captureThread.start();
    QMetaObject::invokeMethod(&capture, [&capture] { capture.start(); }, Qt::BlockingQueuedConnection);
    bench::waitMs(500);

    bool ended = false;
    QObject::connect(&stage.crossfader, &Crossfader::playbackDeckAFinished, &stage.crossfader, [&ended] { ended = true; });
    const quint64 old = stage.log.lastLoad(Crossfader::DeckA);
    const qint64 click = bench::nowNs();
    stage.crossfader.loadDeckA(p_options.clip, 0);
    stage.crossfader.play();
    bench::waitFor([&] { return ended; }, 60000);
    bench::waitMs(500);
    QMetaObject::invokeMethod(&capture, [&capture] { capture.stop(); }, Qt::BlockingQueuedConnection);
    captureThread.quit();
    captureThread.wait();
    stage.crossfader.stop();

    bench::Present firstShown;
    const quint64 load = stage.log.firstOfNewLoad(Crossfader::DeckA, old, click, &firstShown) ? firstShown.load : 0;
    const std::vector<bench::Present> presents = stage.log.presents();
    const qint64 zero = stage.timeZeroUs(Crossfader::DeckA, click);
    std::vector<double> heard;
    for (size_t onset : onsets(capture.samples()))
        heard.push_back(capture.startNs() + double(onset) * 1e9 / CaptureRate);

    QStringList offsets;
    double sum = 0.0, worst = 0.0;
    int paired = 0, flashes = 0, flashesShown = 0;
    int lastShown = -1;
    for (const bench::Present &each : presents)
        if (each.deck == Crossfader::DeckA && each.load == load)
            lastShown = std::max(lastShown, bench::frameIndex(each.timeUs - zero, p_options.fps));
    // Flashes up to the last frame shown; one never presented counts as such.
    for (int ms = p_options.flashFirstMs;; ms += p_options.flashEveryMs) {
        const int frame = int(std::lround(ms * p_options.fps / 1000.0));
        if (frame > lastShown)
            break;
        qint64 seen = -1;
        for (const bench::Present &each : presents) {
            if (each.deck == Crossfader::DeckA && each.load == load
                && bench::frameIndex(each.timeUs - zero, p_options.fps) == frame) {
                seen = each.ns;
                break;
            }
        }
        ++flashes;
        if (seen < 0) {
            offsets << QStringLiteral("not presented");
            continue;
        }
        ++flashesShown;
        double nearest = std::numeric_limits<double>::max();
        for (double each : heard)
            if (std::abs(each - double(seen)) < std::abs(nearest))
                nearest = each - double(seen);
        if (std::abs(nearest) > 500e6) {
            offsets << QStringLiteral("no beep");
            continue;
        }
        ++paired;
        sum += nearest / 1e6;
        worst = std::abs(nearest / 1e6) > std::abs(worst) ? nearest / 1e6 : worst;
        offsets << QString::number(nearest / 1e6, 'f', 1);
    }
    std::printf("| %s | %s | %d of %d | %zu | %s | %s | %s | %.1f |\n", qPrintable(stage.label()),
                qPrintable(QFileInfo(p_options.clip).completeBaseName()), flashesShown, flashes, heard.size(),
                qPrintable(offsets.join(QStringLiteral(", "))),
                paired ? qPrintable(QString::number(sum / paired, 'f', 1)) : "-",
                paired ? qPrintable(QString::number(worst, 'f', 1)) : "-", capture.medianReadDelayMs());
    return 0;
}

bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i + 1 < p_arguments.size(); i += 2) {
        const QString &argument = p_arguments.at(i);
        const QString &value = p_arguments.at(i + 1);
        if (argument == QLatin1String("--clip"))
            p_options->clip = QFileInfo(value).absoluteFilePath();
        else if (argument == QLatin1String("--flash-first"))
            p_options->flashFirstMs = value.toInt();
        else if (argument == QLatin1String("--flash-every"))
            p_options->flashEveryMs = value.toInt();
        else if (argument == QLatin1String("--fps"))
            p_options->fps = value.toDouble();
        else
            return false;
    }
    return p_arguments.size() % 2 == 1 && !p_options->clip.isEmpty() && p_options->flashEveryMs > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--header") == 0) {
        std::printf("| deck engine | audio device | clip | flashes presented | beeps heard | heard minus seen, each "
                    "flash (ms) | mean (ms) | worst (ms) | capture read delay, median (ms) |\n"
                    "|---|---|---|---:|---:|---|---:|---:|---:|\n");
        return 0;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_avoffset --clip FILE [--flash-first MS] [--flash-every MS] [--fps F]"
                             " | --header\n");
        return 2;
    }
    bench::nowNs();
    qInstallMessageHandler(quietMessages);
    UniversalComponents::registerMetaTypes();
    return measure(options);
}
