// A click on a pad, cold and pre-rolled, on the FFmpeg engine deck: the time
// from the click to the deck holding the clip's first picture, and to the
// second picture (the clip is playing). Cold is setSource + play on a deck;
// cued is take() of a pad cue that had settled before the click, then play.
//   bench_padcue [MEDIA_DIR] [FILE...]   (default: build/testmedia, clip_2s.mp4 noaudio_2s.mp4 prores_2s.mov)
//   BENCH_RUNS=N sets the number of clicks per row (20).
// Prints one Markdown table.
#include "media/mediaengine.h"
#include "playout/enginedeckplayer.h"
#include "playout/padcue.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int TimeoutMs = 15000;

// Runs the event loop until p_done holds; the milliseconds since p_since started, or -1.
double waitMs(const QElapsedTimer &p_since, const std::function<bool()> &p_done)
{
    QElapsedTimer timer;
    timer.start();
    while (!p_done()) {
        if (timer.elapsed() > TimeoutMs)
            return -1.0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return p_since.nsecsElapsed() / 1e6;
}

struct Figures
{
    QList<double> first, second;
};

QString medianWorst(QList<double> p_values)
{
    if (p_values.isEmpty() || p_values.contains(-1.0))
        return QStringLiteral("failed");
    std::sort(p_values.begin(), p_values.end());
    return QStringLiteral("%1 / %2").arg(p_values.at(p_values.size() / 2), 0, 'f', 1).arg(p_values.last(), 0, 'f', 1);
}

// Counts the pictures a deck shows from the click on.
void measureClick(EngineDeckPlayer &p_deck, const QElapsedTimer &p_click, Figures &p_figures)
{
    const auto shows = [&p_deck](double p_mediaTime) {
        const DecodedFrame frame = p_deck.engine()->currentFrame();
        return frame.isValid() && frame.mediaTime() >= p_mediaTime;
    };
    p_figures.first << waitMs(p_click, [&] { return shows(0.0); });
    p_figures.second << waitMs(p_click, [&] { return shows(0.001); });
}

void measureCold(const QString &p_path, bool p_audio, Figures &p_figures)
{
    EngineDeckPlayer deck(QStringLiteral("COLD"), p_audio);
    QElapsedTimer click;
    click.start();
    deck.setSource(QUrl::fromLocalFile(p_path));
    deck.play();
    measureClick(deck, click, p_figures);
    deck.unload();
}

void measureCued(PadCue &p_cue, const QString &p_path, Figures &p_figures)
{
    p_cue.cue(p_path);
    QElapsedTimer settle;
    settle.start();
    waitMs(settle, [&] { return p_cue.spare()->mediaStatus() != QMediaPlayer::LoadingMedia; });
    QElapsedTimer click;
    click.start();
    std::unique_ptr<EngineDeckPlayer> deck(p_cue.take(p_path));
    if (!deck) {
        p_figures.first << -1.0;
        p_figures.second << -1.0;
        return;
    }
    deck->play();
    measureClick(*deck, click, p_figures);
    deck->unload();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString dir = args.isEmpty() ? QStringLiteral("build/testmedia") : args.takeFirst();
    if (args.isEmpty())
        args = {QStringLiteral("clip_2s.mp4"), QStringLiteral("noaudio_2s.mp4"), QStringLiteral("prores_2s.mov")};
    const int runs = qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS")
                                                                              : 20);
    const bool audio = !QMediaDevices::audioOutputs().isEmpty();
    std::printf("Pad click on the FFmpeg engine deck, %d clicks per row, audio device: %s; ms from the click, "
                "median / worst\n\n",
                runs, audio ? "yes" : "no");
    std::printf("| file | start | first picture | second picture |\n|---|---|---|---|\n");
    PadCue cue(audio);
    for (const QString &file : args) {
        const QString path = QDir(dir).filePath(file);
        Figures cold, cued;
        for (int i = 0; i < runs; ++i) {
            measureCold(path, audio, cold);
            measureCued(cue, path, cued);
        }
        std::printf("| %s | cold | %s | %s |\n", qPrintable(file), qPrintable(medianWorst(cold.first)),
                    qPrintable(medianWorst(cold.second)));
        std::printf("| %s | cued | %s | %s |\n", qPrintable(file), qPrintable(medianWorst(cued.first)),
                    qPrintable(medianWorst(cued.second)));
        std::fflush(stdout);
    }
    return 0;
}
