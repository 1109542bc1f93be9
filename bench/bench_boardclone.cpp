// Clones two boards of 50 loaded pads, one per event as the tab menu does it,
// and measures the longest GUI-thread block while the clones are built.
//   bench_boardclone [--on-air] [MEDIA_DIR]   (default: ./boardclone-media, generated with ffmpeg)
// Prints the longest block seen by a 10 ms timer during the clones, the time
// each clone call took, and the time until every cloned pad holds its file.
// --on-air plays a 720p50 clip to an output window meanwhile (needs OpenGL).
// The longest events on the GUI thread are named on stderr.
#include "guiblocks.h"
#include "onairrig.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// 5 rows by 10 columns on 2 boards make 100 pads; with 10 clips, each clip sits on 5 pads of a
// board.
constexpr int Rows = 5;
constexpr int Columns = 10;
constexpr int Boards = 2;
constexpr int DistinctClips = 10;
constexpr int GiveUpSeconds = 120;

// Appends each path before looking for the file, so on success the list holds all ten clips,
// whether generated now or kept from an earlier run.
bool prepareMedia(const QString &p_dir, QStringList *p_clips)
{
    QDir().mkpath(p_dir);
    for (int i = 0; i < DistinctClips; ++i) {
        const QString path = p_dir + QStringLiteral("/clip_%1.mp4").arg(i);
        *p_clips << path;
        if (QFileInfo(path).size() > 0)
            continue;
        std::fprintf(stderr, "generating %s\n", qPrintable(path));
        const QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("testsrc2=size=1280x720:rate=25:duration=6"), "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", path};
        // Blocks until ffmpeg ends. A failed start or a crash gives a negative result, so the one
        // test covers those as well as an error exit.
        if (QProcess::execute(QStringLiteral("ffmpeg"), args) != 0)
            return false;
    }
    return true;
}

// Counts a pad once it has a thumbnail or a known duration, and only once when it has both.
int answeredPads(const QList<SoundBoard *> &p_boards)
{
    int answered = 0;
    for (SoundBoard *board : p_boards) {
        for (pad *p : board->allPads())
            answered += (p->isThumbnailLoaded() || p->durationMs() > 0) ? 1 : 0;
    }
    return answered;
}

bool allHoldFiles(const QList<SoundBoard *> &p_boards)
{
    for (SoundBoard *board : p_boards) {
        for (pad *p : board->allPads()) {
            if (p->filePath().isEmpty())
                return false;
        }
    }
    // An empty list is not a success, so boards that do not exist yet cannot pass as filled.
    return !p_boards.isEmpty();
}

// Warnings and worse go to stderr, which leaves stdout to the result table.
void quietDebug(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg && p_type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(p_message));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDebug);
    bench::GuiBlockApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // Taking the flag out first lets it stand before or after the directory, which is then the
    // first argument left.
    const bool onAir = arguments.removeAll(QStringLiteral("--on-air")) > 0;
    const QString mediaDir =
        QDir(arguments.isEmpty() ? QStringLiteral("boardclone-media") : arguments.first()).absolutePath();
    QStringList clips;
    if (!prepareMedia(mediaDir, &clips)) {
        std::fprintf(stderr, "media generation failed\n");
        return 2;
    }
    bench::OnAirRig rig;
    if (onAir && !rig.startWithClipIn(mediaDir))
        return 2;
    quint64 presentsAtStart = 0;

    BoardSelector selector;
    selector.resize(1600, 900);
    QList<SoundBoard *> sources;
    for (int b = 0; b < Boards; ++b) {
        SoundBoard *board = selector.addBoard(QStringLiteral("Board %1").arg(b + 1));
        board->ensureGridSize(Rows, Columns);
        int i = 0;
        // The index wraps round the clips: pads 0, 10 and 20 all get clip 0. It restarts for each
        // board, so both are filled alike.
        for (pad *p : board->allPads())
            p->setMedia(clips.at(i++ % clips.size()));
        sources << board;
    }
    selector.show();

    QList<SoundBoard *> clones;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer tickClock;
    QTimer sampler;
    // A coarse timer may drift by some percent of its interval, which would blur the lateness
    // measured here.
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.setInterval(10);
    qint64 maxLatenessMs = 0;
    qint64 clonesStartedMs = -1;
    qint64 filledMs = -1;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        // A blocked GUI thread cannot deliver the tick, so the delay shows the block: 85 ms since
        // the last tick counts as 75 ms late.
        const qint64 late = tickClock.restart() - 10;
        // Blocks while the source pads are still loading are left out.
        if (clonesStartedMs >= 0)
            maxLatenessMs = std::max(maxLatenessMs, late);
        const qint64 now = clock.elapsed();
        // The exact comparison relies on each board having exactly 50 pads; with any other number
        // the run would end at the time limit.
        if (clonesStartedMs < 0 && answeredPads(sources) == Boards * Rows * Columns) {
            // The sources have settled: clone them now, one per event.
            clonesStartedMs = now;
            app.setThresholdMs(30);
            presentsAtStart = onAir ? rig.presents() : 0;
            for (int b = 0; b < Boards; ++b) {
                // Each clone runs as an event of its own after this handler returns, so the two
                // calls are not measured as one block. The board number is captured by value
                // because the loop is over by then.
                QTimer::singleShot(b * 50, &app, [&, b] {
                    QElapsedTimer call;
                    call.start();
                    // The tab index is looked up when the call runs, so it stays right even if the
                    // first clone moved the tabs.
                    clones << selector.cloneBoard(selector.tabWidget()->indexOf(sources.at(b)));
                    std::fprintf(stderr, "clone %d: call took %lld ms\n", b + 1, call.elapsed());
                });
            }
        }
        // Waits for both clones, so the time includes the 50 ms before the second one starts. It
        // is taken on a tick: clones started at 4000 and seen filled at 4210 give 210 ms.
        if (clonesStartedMs >= 0 && filledMs < 0 && clones.size() == Boards && allHoldFiles(clones))
            filledMs = now - clonesStartedMs;
        if (filledMs >= 0 && answeredPads(clones) == Boards * Rows * Columns) {
            std::printf("| boards cloned | %d x %d pads |\n", Boards, Rows * Columns);
            std::printf("| clones hold their files after | %lld ms |\n", filledMs);
            std::printf("| clones answered after | %lld ms |\n", now - clonesStartedMs);
            std::printf("| longest GUI block while cloning | %lld ms |\n", maxLatenessMs);
            if (onAir)
                std::printf("| on air meanwhile | %llu presents, %s |\n",
                            static_cast<unsigned long long>(rig.presents() - presentsAtStart),
                            rig.isPlaying() ? "still playing" : "STOPPED");
            std::fflush(stdout);
            app.printBlocks();
            app.quit();
        } else if (now > GiveUpSeconds * 1000) {
            // The limit of 120 seconds runs from the start of the clock, so loading the sources
            // counts towards it. Exit code 1 tells this apart from the 2 of a failed setup.
            std::printf("| outcome | stopped: not all answered in time |\n");
            app.exit(1);
        }
    });
    // Must start before the sampler, because the first tick already calls restart() on it.
    tickClock.start();
    sampler.start();
    return app.exec();
}
