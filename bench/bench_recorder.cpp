// The recorder's cost. Two measurements, one table row each:
//
//   bench_recorder --encode WIDTHxHEIGHT [--seconds S] [--preset P]
//     Moving pictures at 50 a second, at their real pace, into the H.264/AAC
//     encoding and an MP4 file: process CPU (as % of one core), frames
//     encoded and frames the recorder dropped.
//   bench_recorder --output WIDTHxHEIGHT [--seconds S] [--record]
//     The program thread mixing a crossfade on a shown 50 Hz output of that
//     size (a mix drawn every refresh), with or without the recorder reading
//     it back and recording it: refreshes due, refreshes made, presents,
//     frames lost on the output, frames dropped by the read-back and recorder.
//
// Needs a display with OpenGL (Xvfb will do) for --output. Debug lines are dropped.
#include "gpu/renderwindow.h"
#include "media/decodedframe.h"
#include "playout/outputadaptation.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "stream/programrecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

qint64 processCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

void quiet(QtMsgType p_type, const QMessageLogContext &, const QString &p_text)
{
    if (p_type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(p_text));
}

StreamDestination fileInto(const QString &p_folder)
{
    StreamDestination file;
    file.id = QStringLiteral("bench");
    file.name = QStringLiteral("bench");
    file.kind = StreamDestination::File;
    file.folder = p_folder;
    return file;
}

// A picture that moves each frame, so that the encoder has work to do.
std::shared_ptr<std::vector<unsigned char>> movingPicture(const QSize &p_size, int p_index)
{
    auto pixels = std::make_shared<std::vector<unsigned char>>(size_t(p_size.width()) * p_size.height() * 4);
    unsigned char *p = pixels->data();
    for (int y = 0; y < p_size.height(); ++y)
        for (int x = 0; x < p_size.width(); ++x, p += 4) {
            p[0] = uchar(x + p_index * 4);
            p[1] = uchar(y + p_index * 2);
            p[2] = uchar((x ^ y) + p_index);
            p[3] = 255;
        }
    return pixels;
}

int encode(const QSize &p_size, int p_seconds, const QByteArray &p_preset)
{
    QTemporaryDir folder;
    ProgramRecorder recorder;
    recorder.setProgramSoundTapped(false);
    recorder.setEncoding(p_size, 50, 1, p_preset);
    recorder.setDestinations({fileInto(folder.path())});
    recorder.start(QStringLiteral("bench"));
    // A few pictures made beforehand, so that making them costs nothing while measured.
    std::vector<std::shared_ptr<std::vector<unsigned char>>> pictures;
    for (int each = 0; each < 25; ++each)
        pictures.push_back(movingPicture(p_size, each));
    const qint64 startNs = DecodedFrame::steadyNowNs();
    const qint64 cpuBefore = processCpuUs();
    int index = 0;
    const int frames = p_seconds * 50;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Frames at their due times, however late the timer wakes.
        const qint64 now = DecodedFrame::steadyNowNs();
        while (index < frames && startNs + qint64(index) * 20000000 <= now) {
            RecorderVideoFrame frame;
            frame.pixels = pictures[size_t(index) % pictures.size()];
            frame.size = p_size;
            frame.rowPitch = p_size.width() * 4;
            frame.timeNs = startNs + qint64(index) * 20000000;
            frame.periodNs = 20000000;
            recorder.pushVideo(frame);
            ++index;
        }
        if (index >= frames)
            QCoreApplication::quit();
    });
    timer.start(5);
    QCoreApplication::exec();
    const DestinationStatus::Snapshot status = recorder.status(QStringLiteral("bench"));
    recorder.stopAll();
    const double cpuPercent = double(processCpuUs() - cpuBefore) / 10000.0 / p_seconds;
    std::printf("encode %dx%d@50 x264 %s: %.0f %% of one core, %d frames given, %llu dropped by the recorder\n",
                p_size.width(), p_size.height(), p_preset.constData(), cpuPercent, frames,
                static_cast<unsigned long long>(status.droppedFrames));
    return 0;
}

bool writeImage(const QString &p_path, const QColor &p_colour, const QSize &p_size)
{
    QImage image(p_size, QImage::Format_RGB32);
    image.fill(p_colour);
    return image.save(p_path);
}

int output(const QSize &p_size, int p_seconds, bool p_record)
{
    QTemporaryDir folder;
    const QString red = folder.filePath(QStringLiteral("red.png"));
    const QString blue = folder.filePath(QStringLiteral("blue.png"));
    if (!writeImage(red, Qt::red, p_size) || !writeImage(blue, Qt::blue, p_size))
        return 1;
    gpu::RenderWindow window;
    window.resize(320, 180);
    window.show();
    ProgramThread program(nullptr, nullptr);
    if (!program.device()) {
        std::fprintf(stderr, "no graphics device\n");
        return 1;
    }
    program.setOutputSurface(&window, 50.0);
    program.setOutputLayout(p_size, OutputAdaptation::fitToOutputText());
    program.loadImage(0, red);
    program.setOnAir(0);
    program.loadImage(1, blue);
    ProgramRecorder recorder;
    recorder.setProgramSoundTapped(false);
    recorder.setProgramThread(&program);
    recorder.setDestinations({fileInto(folder.path())});
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (p_record)
        recorder.start(QStringLiteral("bench"));
    QElapsedTimer clock;
    clock.start();
    // A crossfade longer than the run: one mix drawn and presented per refresh.
    program.startTransition(clock, (p_seconds + 5) * 1000);
    const ProgramRenderer::Counters &counters = program.renderer()->counters();
    const quint64 refreshesBefore = counters.refreshes.load();
    const quint64 presentsBefore = counters.presents.load();
    const qint64 cpuBefore = processCpuUs();
    while (clock.elapsed() < p_seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 elapsedMs = clock.elapsed();
    const quint64 refreshes = counters.refreshes.load() - refreshesBefore;
    const quint64 presents = counters.presents.load() - presentsBefore;
    const quint64 due = quint64(elapsedMs / 20);
    const quint64 readbackDropped = recorder.readbackDropped();
    const DestinationStatus::Snapshot status = recorder.status(QStringLiteral("bench"));
    const double cpuPercent = double(processCpuUs() - cpuBefore) / 10.0 / double(elapsedMs);
    recorder.stopAll();
    program.endTransition();
    program.setOutputSurface(nullptr);
    std::printf("output %dx%d@50 %s: refreshes due %llu, made %llu, presented %llu, lost on the output %lld, "
                "read-back dropped %llu, recorder dropped %llu, process CPU %.0f %%\n",
                p_size.width(), p_size.height(), p_record ? "recording" : "not recording",
                static_cast<unsigned long long>(due), static_cast<unsigned long long>(refreshes),
                static_cast<unsigned long long>(presents), static_cast<long long>(due) - static_cast<long long>(presents),
                static_cast<unsigned long long>(readbackDropped),
                static_cast<unsigned long long>(status.droppedFrames), cpuPercent);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList args = app.arguments();
    auto value = [&args](const QString &p_name, const QString &p_default) {
        const int at = args.indexOf(p_name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : p_default;
    };
    const int seconds = value(QStringLiteral("--seconds"), QStringLiteral("10")).toInt();
    const QStringList size = value(args.contains(QStringLiteral("--encode")) ? QStringLiteral("--encode")
                                                                             : QStringLiteral("--output"),
                                   QStringLiteral("1280x720"))
                                 .split(QLatin1Char('x'));
    const QSize picture(size.value(0).toInt(), size.value(1).toInt());
    if (picture.isEmpty()) {
        std::fprintf(stderr, "usage: bench_recorder --encode WxH | --output WxH [--record] [--seconds S]\n");
        return 2;
    }
    if (args.contains(QStringLiteral("--encode")))
        return encode(picture, seconds, value(QStringLiteral("--preset"), QStringLiteral("ultrafast")).toLatin1());
    return output(picture, seconds, args.contains(QStringLiteral("--record")));
}
