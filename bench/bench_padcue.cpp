// A pad click on the FFmpeg engine decks, cold and pre-rolled: the time from
// the click (clean, load deck A, play, as the routing does) to the first
// present of the clip into an output window, and to its second picture on
// the output. Cold opens the file on the click; cued takes the spare of a pad
// cue that had settled before the click.
//   bench_padcue [MEDIA_DIR] [FILE...]   (default: build/testmedia, clip_2s.mp4 noaudio_2s.mp4 prores_2s.mov)
//   BENCH_RUNS=N sets the number of clicks per row (20); BENCH_REFRESH_HZ the output's rate (50).
// Needs a display with OpenGL (Xvfb will do). Prints one Markdown table.
#include "gpu/renderwindow.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/padcue.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

constexpr int TimeoutMs = 15000;

void wait(int p_ms)
{
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &p_done)
{
    QElapsedTimer waited;
    waited.start();
    while (!p_done()) {
        if (waited.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QString medianWorst(QList<double> p_values)
{
    if (p_values.isEmpty() || p_values.contains(-1.0))
        return QStringLiteral("failed");
    std::sort(p_values.begin(), p_values.end());
    return QStringLiteral("%1 / %2").arg(p_values.at(p_values.size() / 2), 0, 'f', 1).arg(p_values.last(), 0, 'f', 1);
}

// The presents of deck A's newest load, on the program thread's clock.
struct Presents
{
    QElapsedTimer clock;
    QMutex mutex;
    quint64 load = 0;
    QList<qint64> timesNs;
};

struct Figures
{
    QList<double> handed, first, second;
    int taken = 0;
};

// One click as the routing makes it; the milliseconds to the clip's first
// and second picture on the output.
// p_deck is the engine deck that will play the clip: the time its first
// picture is handed towards the transporter is taken on its media thread.
void click(Crossfader &p_crossfader, EngineDeckPlayer *p_deck, const QString &p_path, Presents &p_presents,
           Figures &p_figures)
{
    std::atomic<qint64> handedNs{-1};
    const QMetaObject::Connection handing = QObject::connect(
        p_deck, &EngineDeckPlayer::frameReady, p_deck,
        [&] {
            qint64 none = -1;
            handedNs.compare_exchange_strong(none, p_presents.clock.nsecsElapsed());
        },
        Qt::DirectConnection);
    qint64 clickNs = 0;
    {
        QMutexLocker lock(&p_presents.mutex);
        p_presents.timesNs.clear();
        p_presents.load = 0;
        clickNs = p_presents.clock.nsecsElapsed();
    }
    p_crossfader.clean();
    p_crossfader.loadDeckA(p_path, 0);
    p_crossfader.play();
    // Nothing is presented without a new frame: each present is the next picture.
    const auto seen = [&p_presents](int p_pictures) {
        QMutexLocker lock(&p_presents.mutex);
        return p_presents.timesNs.size() >= p_pictures;
    };
    const bool first = waitUntil([&] { return seen(1); });
    const bool second = first && waitUntil([&] { return seen(2); });
    QMutexLocker lock(&p_presents.mutex);
    const auto at = [&](int p_index) { return (p_presents.timesNs.at(p_index) - clickNs) / 1e6; };
    QObject::disconnect(handing);
    p_figures.handed << (handedNs < 0 ? -1.0 : (handedNs - clickNs) / 1e6);
    p_figures.first << (first ? at(0) : -1.0);
    p_figures.second << (second ? at(1) : -1.0);
}

void stopBetweenClicks(Crossfader &p_crossfader)
{
    p_crossfader.stop();
    p_crossfader.clean();
    wait(150);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString dir = args.isEmpty() ? QStringLiteral("build/testmedia") : args.takeFirst();
    if (args.isEmpty())
        args = {QStringLiteral("clip_2s.mp4"), QStringLiteral("noaudio_2s.mp4"), QStringLiteral("prores_2s.mov")};
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 20;
    const qreal refreshHz = qEnvironmentVariableIntValue("BENCH_REFRESH_HZ") > 0
                                ? qEnvironmentVariableIntValue("BENCH_REFRESH_HZ")
                                : 50.0;
    const bool audio = !QMediaDevices::audioOutputs().isEmpty();

    Crossfader crossfader;
    if (!crossfader.gpuDevice()) {
        std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
        return 1;
    }
    PadCue cue(audio);
    cue.followProgram(&crossfader);
    int taken = 0;
    QObject::connect(&cue, &PadCue::cueTaken, &cue, [&taken] { ++taken; });
    Presents presents;
    presents.clock.start();
    ProgramRenderer *renderer = crossfader.programThread()->renderer();
    QObject::connect(
        renderer, &ProgramRenderer::outputPresented, renderer,
        [&presents](int p_deck, quint64 p_load, qint64, quint64, qint64) {
            const qint64 now = presents.clock.nsecsElapsed();
            QMutexLocker lock(&presents.mutex);
            if (p_deck != Crossfader::DeckA || p_load < presents.load)
                return;
            if (p_load > presents.load) {
                presents.load = p_load;
                presents.timesNs.clear();
            }
            presents.timesNs << now;
        },
        Qt::DirectConnection);
    gpu::RenderWindow window;
    window.resize(1280, 720);
    window.show();
    crossfader.programThread()->setOutputSurface(&window, refreshHz);
    wait(1500); // the window appears, the program thread warms up

    std::printf("Pad click on the FFmpeg engine decks, %d clicks per row, output at %.0f Hz (a frame is %.1f ms), "
                "audio device: %s; ms from the click, median / worst\n\n",
                runs, refreshHz, 1000.0 / refreshHz, audio ? "yes" : "no");
    std::printf("| file | start | first picture to the transporter | first picture on the output | second picture | cues "
                "taken |\n|---|---|---|---|---|---|\n");
    for (const QString &file : args) {
        const QString path = QDir(dir).filePath(file);
        Figures cold, cued;
        for (int i = 0; i < runs; ++i) {
            crossfader.setPadCue(nullptr);
            stopBetweenClicks(crossfader);
            click(crossfader, crossfader.playerHost(Crossfader::DeckA)->engineDeck(), path, presents, cold);

            crossfader.setPadCue(&cue);
            stopBetweenClicks(crossfader);
            cue.cue(path);
            waitUntil([&] { return cue.spare() && cue.spare()->mediaStatus() != QMediaPlayer::LoadingMedia; });
            wait(100); // the pointer rests; the spare is idle
            const int before = taken;
            click(crossfader, cue.spare()->engineDeck(), path, presents, cued);
            cued.taken += taken - before;
        }
        std::printf("| %s | cold | %s | %s | %s | |\n", qPrintable(file), qPrintable(medianWorst(cold.handed)),
                    qPrintable(medianWorst(cold.first)), qPrintable(medianWorst(cold.second)));
        std::printf("| %s | cued | %s | %s | %s | %d of %d |\n", qPrintable(file), qPrintable(medianWorst(cued.handed)),
                    qPrintable(medianWorst(cued.first)), qPrintable(medianWorst(cued.second)), cued.taken, runs);
        std::fflush(stdout);
    }
    crossfader.stop();
    crossfader.clean();
    return 0;
}
