// Opens play logs of 100 000 and 1 000 000 lines (generated at run time into a
// temporary data folder) in the log viewer, shown on screen, and measures:
// the constructor, the time to the first rows, the time until every line is in
// the views ("usable"), the longest GUI-thread block seen by a 5 ms timer, the
// slices handed over, the peak memory, and what the operator's actions cost on
// the loaded log (statistics view, copy, hovered-pads reload).
//   bench_logview [LINES...]        (default: 100000 1000000)
//   bench_logview --shot DIR        writes a show's lines through the play-log
//                                   writer and saves both views as PNG files
#include "app/darktheme.h"
#include "log/logmaker.h"
#include "log/playlog.h"
#include "cartwall/playloglistener.h"
#include "log/playlogreader.h"
#include "cartwall/pad.h"
#include "cartwall/universalcomponents.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Period of the probe's timer, also subtracted from each measured gap so that a tick on time
// counts as about 0 ms.
constexpr int ProbeIntervalMs = 5;
// Paths repeat every 500 lines. As 500 is a multiple of 10 and of 100, a path keeps one kind of
// line throughout: item_2 appears solely in "PLAYING | Single Pad" lines.
constexpr int DistinctMedia = 500;

// Peak resident memory in megabytes.
long peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is a high-water mark for the whole process and
    // never falls, so a later, smaller run would still show the peak of an earlier, larger one.
    return usage.ru_maxrss / 1024;
}

// A station's mix: mostly on-air lines, with hovers, pre-identification,
// finished and missing-file lines, and one broken line in a hundred.
bool writeLog(const QString &p_path, int p_lines)
{
    QFile file(p_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    for (int i = 0; i < p_lines; ++i) {
        const QByteArray media = "/srv/show/clips/item_" + QByteArray::number(i % DistinctMedia) + ".mov";
        const QByteArray stamp = "16/12/2026 " + QByteArray::number(10 + i % 12) + ":" +
                                 QByteArray::number(10 + i % 50) + ":" + QByteArray::number(10 + i % 50) + "\t[Info]\t";
        switch (i % 10) {
        case 0:
            chunk += stamp + "MOUSE HOVER time = 640 ms) | Source=" + media;
            break;
        case 1:
            chunk += stamp + "TIME BEFORE BEING PLAYED 410 ms | Source=" + media;
            break;
        case 2:
        case 5:
            chunk += stamp + "PLAYING | Single Pad | " + media;
            break;
        case 3:
            chunk += stamp + "Finished playing \"" + media + "\"";
            break;
        case 4:
        case 6:
            chunk += stamp + "ENDED | Playlist | " + media;
            break;
        case 7:
            chunk += stamp + "STOPPED | Single Pad | " + media;
            break;
        case 8:
            chunk += (i % 100 == 8) ? QByteArray("16/12/2026 10:00:00\t[Info]") : stamp + "PLAYING | Playlist | " + media;
            break;
        default:
            chunk += "16/12/2026 10:00:00\t[Warning]\tVideo file missing \"" + media + "\"";
            break;
        }
        chunk += "\r\n";
        // Lines are collected and written about 1 MiB at a time, which avoids a write call per
        // line; the write after the loop stores the remainder.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return true;
}

// The longest time the GUI thread did not come back to its timers.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeIntervalMs);
        // restart() yields the time since the previous tick and begins the next gap in one step. A
        // tick arriving 45 ms after the last one records a block of 40 ms. Ticks need a running
        // event loop, so a block shows up only at the first tick after it.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longestMs = qMax(m_longestMs, m_sinceTick.restart() - ProbeIntervalMs);
        });
    }
    // Clears the earlier maximum, so one probe can serve several measurements in turn.
    void start()
    {
        m_longestMs = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

// Keeps the GUI thread's events running until the log is loaded or 120 s have passed. Either the
// signal or the timeout can end the loop, so the result comes from isLoading() and not from what
// ended it.
bool waitLoaded(LogMaker &p_maker)
{
    // Without this check, a viewer that has already loaded would emit no further signal and the
    // wait would last the full 120 s.
    if (!p_maker.isLoading())
        return true;
    QEventLoop loop;
    QObject::connect(&p_maker, &LogMaker::logLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return !p_maker.isLoading();
}

// Runs p_action with the probe on and returns its own duration; p_longest gets
// the longest block until the viewer has loaded again.
qint64 timedAction(LogMaker &p_maker, BlockProbe &p_probe, const std::function<void()> &p_action, qint64 *p_longest)
{
    p_probe.start();
    QElapsedTimer timer;
    timer.start();
    p_action();
    // Taken before the wait, so a reload that p_action merely starts is not part of its own
    // duration.
    const qint64 own = timer.elapsed();
    // If p_action started no reload, this returns without running the event loop and the probe
    // never ticks. The maximum below then rests on the own duration: a 30 ms copy gives a probe
    // value of 0 and a longest block of 30.
    waitLoaded(p_maker);
    *p_longest = qMax(own, p_probe.longestMs());
    return own;
}

int measure(int p_lines)
{
    // Declared before the viewer, so it is destroyed after it; the folder with the log is deleted
    // only once the viewer is gone.
    QTemporaryDir dir;
    // Set before the first playLogFilePath() call and before the viewer is built, so that both
    // work with the temporary folder.
    qputenv("APPDATA", dir.path().toUtf8());
    // QFile creates no missing folders, so the log's parent folder has to exist before writeLog()
    // opens the file.
    QDir().mkpath(QFileInfo(playLogFilePath()).path());
    if (!writeLog(playLogFilePath(), p_lines)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(playLogFilePath()));
        return 1;
    }
    BlockProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    LogMaker maker;
    const qint64 constructMs = clock.elapsed();
    auto *reader = maker.findChild<PlayLogReader *>();
    int slices = 0;
    // -1 marks that no slice has arrived yet; the first one replaces it, and later ones only raise
    // the count.
    qint64 firstRowsMs = -1;
    QObject::connect(reader, &PlayLogReader::entriesRead, &maker, [&] {
        if (firstRowsMs < 0)
            firstRowsMs = clock.elapsed();
        ++slices;
    });
    maker.show();
    if (!waitLoaded(maker)) {
        std::fprintf(stderr, "viewer did not finish loading\n");
        return 1;
    }
    // The clock has run since before the constructor, so this figure includes construction and
    // show() as well as the loading.
    const qint64 loadedMs = clock.elapsed();
    // The constructor runs outside the event loop, where the probe cannot tick, so its duration is
    // compared separately.
    const qint64 longestMs = qMax(constructMs, probe.longestMs());
    const int rows = maker.findChild<QTableView *>(QStringLiteral("logTable"))->model()->rowCount();

    qint64 statisticsLongest = 0;
    const qint64 statisticsMs = timedAction(maker, probe, [&] { maker.showStatistics(); }, &statisticsLongest);
    qint64 copyLongest = 0;
    // The statistics view is still showing here, so this copies the statistics. showLog() then
    // switches back, which makes the second copyLog() measure the log view.
    const qint64 copyMs = timedAction(maker, probe, [&] { maker.copyLog(); }, &copyLongest);
    maker.showLog();
    qint64 logCopyLongest = 0;
    const qint64 logCopyMs = timedAction(maker, probe, [&] { maker.copyLog(); }, &logCopyLongest);
    qint64 toggleLongest = 0;
    // The own duration is dropped because the work lies in the reload that follows; the longest
    // block covers both.
    timedAction(maker, probe, [&] { maker.toggleHoveredPads(true); }, &toggleLongest);
    // Counted again after the reload with hovered pads on, to set against the row count taken
    // before it.
    const int allRows = maker.findChild<QTableView *>(QStringLiteral("logTable"))->model()->rowCount();

    std::printf("\n### %d lines (%.1f MB)\n\n| figure | value |\n|---|---|\n", p_lines,
                QFileInfo(playLogFilePath()).size() / 1e6);
    std::printf("| constructor (GUI thread) | %lld ms |\n", constructMs);
    std::printf("| first rows shown | %lld ms |\n", firstRowsMs);
    std::printf("| usable: every line in the views, statistics built | %lld ms |\n", loadedMs);
    std::printf("| longest GUI-thread block while loading | %lld ms |\n", longestMs);
    std::printf("| slices handed to the GUI thread | %d |\n", slices);
    std::printf("| rows shown (on-air lines) / all lines | %d / %d |\n", rows, allRows);
    std::printf("| peak memory (resident) | %ld MB |\n", peakMemoryMb());
    std::printf("| statistics view: own time / longest block | %lld ms / %lld ms |\n", statisticsMs,
                statisticsLongest);
    std::printf("| copy of the statistics | %lld ms / %lld ms |\n", copyMs, copyLongest);
    std::printf("| copy of the log view | %lld ms / %lld ms |\n", logCopyMs, logCopyLongest);
    std::printf("| hovered pads on (reload): longest block | %lld ms |\n", toggleLongest);
    std::fflush(stdout);
    return 0;
}

// Lines as the program writes them during a short show.
void writeShowLines()
{
    UniversalComponents components;
    pad source;
    // Has to come before the signals below, since emissions made with no listener connected would
    // leave no lines.
    installPlayLogListener(&components);
    // The third name contains " | ", the same separator that stands between the fields of a log
    // line, so the views are also shown with a path that includes it.
    const QStringList clips{"/srv/show/opener.mov", "/srv/show/news/headlines.mp4", "/srv/show/Bus Stop | night.mov",
                            "/srv/show/weather.mp4", "/srv/show/bars.png"};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < clips.size(); ++i) {
            const QString &clip = clips.at(i);
            logInfo(QStringLiteral("MOUSE HOVER time = %1 ms) | Source=%2").arg(300 + 97 * i).arg(clip));
            logInfo(QStringLiteral("TIME BEFORE BEING PLAYED %1 ms | Source=%2").arg(800 + 131 * i).arg(clip));
            const auto label = i == 2 ? Playlist : SinglePad;
            emit components.playing(&source, clip, label, SingleDeck, DeckAOnly, 0, pad::Video);
            // Over the three rounds each clip is stopped once and plays to its end twice: clips 0
            // and 3 stop in round 0, clip 2 in round 1, clips 1 and 4 in round 2. A stopped clip
            // gets no "Finished playing" line.
            if ((i + round) % 3 == 0) {
                emit components.stopped(&source, clip, label);
                continue;
            }
            logInfo(QStringLiteral("Finished playing \"%1\"").arg(clip));
            emit components.ended(&source, clip, label);
        }
    }
    logInfo(QStringLiteral("MOUSE HOVER time under 250 ms) | Source=/srv/show/weather.mp4"));
    logWarning(QStringLiteral("Video file missing \"/srv/show/old/promo.mp4\""));
    // No stopped or ended signal follows, so the log closes with this item still playing.
    emit components.playing(&source, QStringLiteral("/srv/show/emergency.jpg"), Emergency, SingleDeck, DeckAOnly, 0,
                            pad::Image);
}

int shoot(const QString &p_dir)
{
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    DarkTheme::applyDarkTheme();
    // The lines must be in the log before the viewer is built, as it loads what is there.
    writeShowLines();
    QDir().mkpath(p_dir);
    LogMaker maker;
    maker.show();
    waitLoaded(maker);
    maker.findChild<QPushButton *>(QStringLiteral("showHoveredPadsButton"))->click();
    waitLoaded(maker);
    // Gives pending layout and paint events 300 ms to run before the grab. The same loop object is
    // used again after the switch to the statistics.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const bool logSaved = maker.grab().save(p_dir + QStringLiteral("/logview-log.png"));
    maker.showStatistics();
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const bool statisticsSaved = maker.grab().save(p_dir + QStringLiteral("/logview-statistics.png"));
    std::printf("saved: %d %d in %s\n", logSaved, statisticsSaved, qPrintable(p_dir));
    return logSaved && statisticsSaved ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, so the comparison needs no
    // length check.
    if (args.value(0) == QLatin1String("--shot"))
        return shoot(args.value(1, QStringLiteral(".")));
    // Smaller count first: the peak memory never falls within a process, so the reverse order
    // would hide the smaller log's figure.
    if (args.isEmpty())
        args = QStringList{"100000", "1000000"};
    for (const QString &count : args) {
        if (const int failed = measure(count.toInt()))
            return failed;
    }
    return 0;
}
