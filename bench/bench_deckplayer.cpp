// The deck player on the same files, as the crossfader drives it: a cold load (source set to LoadedMedia), play to the first playing
// report, how late EndOfMedia comes after the file's duration, and a restart
// at the end to the next playing report.
//   bench_deckplayer [MEDIA_DIR] [FILE...]   (default: build/testmedia, clip_2s.mp4 noaudio_2s.mp4 tone.wav)
//   BENCH_LOAD_RUNS=N sets the number of loads (20).
// Prints one Markdown table.
#include "playout/deckplayer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int EndRuns = 3;
constexpr int TimeoutMs = 15000;

// Runs the event loop until p_done holds; the milliseconds it took, or -1.
double waitMs(const std::function<bool()> &p_done)
{
    QElapsedTimer timer;
    timer.start();
    while (!p_done()) {
        if (timer.elapsed() > TimeoutMs)
            return -1.0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return timer.nsecsElapsed() / 1e6;
}

struct Figures
{
    QList<double> load, play, endLate, restart;
};

QString medianWorst(QList<double> p_values)
{
    if (p_values.isEmpty() || p_values.contains(-1.0))
        return QStringLiteral("failed");
    std::sort(p_values.begin(), p_values.end());
    return QStringLiteral("%1 / %2").arg(p_values.at(p_values.size() / 2), 0, 'f', 1).arg(p_values.last(), 0, 'f', 1);
}

void measureLoadAndPlay(DeckPlayer &p_deck, const QUrl &p_url, Figures &p_figures)
{
    p_deck.setSource(p_url);
    p_figures.load << waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::LoadedMedia; });
    p_deck.play();
    p_figures.play << waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::BufferedMedia; });
    p_deck.unload();
}

void measureEndAndRestart(DeckPlayer &p_deck, const QUrl &p_url, Figures &p_figures)
{
    p_deck.setSource(p_url);
    waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::LoadedMedia; });
    p_deck.play();
    waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::BufferedMedia; });
    QElapsedTimer playing;
    playing.start();
    const double ended = waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::EndOfMedia; });
    p_figures.endLate << (ended < 0 ? -1.0 : playing.nsecsElapsed() / 1e6 - double(p_deck.duration()));
    p_deck.restart();
    p_figures.restart << waitMs([&] { return p_deck.mediaStatus() == QMediaPlayer::BufferedMedia; });
    p_deck.unload();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QDir media(arguments.value(1, QStringLiteral("build/testmedia")));
    QStringList files = arguments.mid(2);
    if (files.isEmpty())
        files = {QStringLiteral("clip_2s.mp4"), QStringLiteral("noaudio_2s.mp4"), QStringLiteral("tone.wav")};
    const bool audio = !QMediaDevices::audioOutputs().isEmpty();
    const int loadRuns = qEnvironmentVariableIntValue("BENCH_LOAD_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_LOAD_RUNS") : 20;
    std::printf("audio device: %s\n\n", audio ? "yes" : "no");
    std::printf("| engine | file | load ms med/worst (%d) | play ms med/worst | end late ms med/worst (%d) | restart ms med/worst |\n",
                loadRuns, EndRuns);
    std::printf("|---|---|---|---|---|---|\n");
    for (const QString &file : files) {
        const QUrl url = QUrl::fromLocalFile(media.absoluteFilePath(file));
        std::unique_ptr<DeckPlayer> deck(DeckPlayer::create(QStringLiteral("B"), audio));
        Figures figures;
        for (int run = 0; run < loadRuns; ++run)
            measureLoadAndPlay(*deck, url, figures);
        for (int run = 0; run < EndRuns; ++run)
            measureEndAndRestart(*deck, url, figures);
        std::printf("| ffmpeg engine | %s | %s | %s | %s | %s |\n", qPrintable(file),
                    qPrintable(medianWorst(figures.load)), qPrintable(medianWorst(figures.play)),
                    qPrintable(medianWorst(figures.endLate)), qPrintable(medianWorst(figures.restart)));
        std::fflush(stdout);
    }
    return 0;
}
