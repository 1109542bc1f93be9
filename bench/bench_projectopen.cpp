// Opens a project of boards of fifty 1080p clips and measures how long it
// takes until the window answers again and how long the GUI thread is held.
//   bench_projectopen [--on-air] [--boards N] [MEDIA_DIR]
//   (default: 5 boards, ./projectopen-media, generated with ffmpeg)
// Prints, over several runs, the time to parse the file, the open call, the
// first idle turn of the event loop, the time until every pad holds its file
// and has its thumbnail answer, and the longest block a 10 ms timer saw from
// the open until then, and the longest block while every board is then
// shown in turn, 100 ms apart. --on-air plays a 720p50 clip to an output window
// meanwhile (needs OpenGL). The longest events are named on stderr.
#include "guiblocks.h"
#include "onairrig.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Rows = 5;
constexpr int Columns = 10;
constexpr int DistinctClips = 10;
constexpr int Runs = 3;
constexpr int GiveUpMs = 120000;
// After the last answer, each board is shown in turn, this far apart.
constexpr int SwitchStartMs = 300;
constexpr int SwitchIntervalMs = 100;

// Clips left by an earlier run are reused, so only the first one pays for ffmpeg. An empty list
// means that a generation failed.
QStringList prepareClips(const QString &p_dir)
{
    QDir().mkpath(p_dir);
    QStringList clips;
    for (int i = 0; i < DistinctClips; ++i) {
        const QString path = p_dir + QStringLiteral("/hd_%1.mp4").arg(i);
        // The size is 0 for a missing file as well as for an empty one, so both are generated.
        if (QFileInfo(path).size() == 0) {
            std::fprintf(stderr, "generating %s\n", qPrintable(path));
            const QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=10"), "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", path};
            if (QProcess::execute(QStringLiteral("ffmpeg"), args) != 0)
                return {};
        }
        clips << path;
    }
    return clips;
}

ProjectDocument showOf(const QStringList &p_clips, int p_boards)
{
    ProjectDocument document;
    document.name = QStringLiteral("Bench");
    for (int b = 0; b < p_boards; ++b) {
        ProjectBoard board{QStringLiteral("Board %1").arg(b + 1), Rows, Columns, QColor(40 * b, 90, 120), {}, {}};
        for (int i = 0; i < Rows * Columns; ++i)
            board.buttons << ProjectButton{i / Columns, i % Columns, p_clips.at(i % p_clips.size()), QColor(),
                                           Qt::Key_unknown, false};
        document.boards << board;
    }
    return document;
}

// Warnings and worse go to stderr, which keeps the table on stdout whole.
void quietDebug(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg && p_type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(p_message));
}

struct Progress
{
    int holding = 0;
    int answered = 0;
};

Progress progressOf(const BoardSelector &p_selector)
{
    Progress progress;
    for (int b = 0; b < p_selector.boardCount(); ++b) {
        for (pad *p : p_selector.boardAt(b)->allPads()) {
            if (p->filePath().isEmpty())
                continue;
            ++progress.holding;
            progress.answered += (p->isThumbnailLoaded() || p->isThumbnailFailed()) ? 1 : 0;
        }
    }
    return progress;
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDebug);
    bench::GuiBlockApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool onAir = arguments.removeAll(QStringLiteral("--on-air")) > 0;
    int boards = 5;
    const qsizetype boardsAt = arguments.indexOf(QStringLiteral("--boards"));
    if (boardsAt >= 0 && boardsAt + 1 < arguments.size()) {
        boards = std::max(1, arguments.at(boardsAt + 1).toInt());
        arguments.remove(boardsAt, 2);
    }
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toLocal8Bit());
    const QString mediaDir =
        QDir(arguments.isEmpty() ? QStringLiteral("projectopen-media") : arguments.first()).absolutePath();
    const QStringList clips = prepareClips(mediaDir);
    if (clips.isEmpty()) {
        std::fprintf(stderr, "media generation failed\n");
        return 1;
    }
    bench::OnAirRig rig;
    if (onAir && !rig.startWithClipIn(mediaDir))
        return 2;
    ProjectLifecycle::preparePictures();
    const QString path = appData.filePath(QStringLiteral("Bench.vcw"));
    ProjectFileWriter::writeFile(path, showOf(clips, boards));
    const int pads = boards * Rows * Columns;

    std::printf("| run | pads | parse | open call | window answers | pads hold files | all answered | longest GUI block |"
                " longest block, switching boards |%s\n|---|---|---|---|---|---|---|---|---|%s\n",
                onAir ? " on air |" : "", onAir ? "---|" : "");
    for (int run = 0; run < Runs; ++run) {
        BoardSelector selector;
        selector.resize(1600, 900);
        selector.show();
        ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
        QElapsedTimer clock;
        clock.start();
        ProjectFileReader reader;
        reader.readFile(path);
        const qint64 parsed = clock.elapsed();

        qint64 callMs = -1, idleMs = -1, holdMs = -1, answeredMs = -1, maxLatenessMs = 0, openLatenessMs = -1;
        const quint64 presentsAtStart = onAir ? rig.presents() : 0;
        QEventLoop done;
        QElapsedTimer tickClock;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(10);
        QObject::connect(&sampler, &QTimer::timeout, &done, [&] {
            maxLatenessMs = std::max(maxLatenessMs, tickClock.restart() - 10);
            if (callMs < 0)
                return;
            const Progress progress = progressOf(selector);
            if (holdMs < 0 && progress.holding == pads)
                holdMs = clock.elapsed();
            if (holdMs >= 0 && progress.answered == pads && answeredMs < 0) {
                answeredMs = clock.elapsed();
                openLatenessMs = maxLatenessMs;
                maxLatenessMs = 0;
                // Then the operator looks at every board in turn.
                for (int b = 0; b <= selector.boardCount(); ++b) {
                    QTimer::singleShot(SwitchStartMs + b * SwitchIntervalMs, &done, [&, b] {
                        if (b < selector.boardCount())
                            selector.showBoard(b);
                        else
                            done.quit();
                    });
                }
            } else if (answeredMs < 0 && clock.elapsed() > GiveUpMs) {
                done.quit();
            }
        });
        app.clearBlocks();
        app.setThresholdMs(30);
        QTimer::singleShot(0, &done, [&] {
            clock.restart();
            lifecycle.readProjectFile(path);
            callMs = clock.elapsed();
            // The window is usable once the event loop gets its first idle turn.
            QTimer::singleShot(0, &done, [&] { idleMs = clock.elapsed(); });
        });
        tickClock.start();
        sampler.start();
        done.exec();
        sampler.stop();
        app.setThresholdMs(0);
        std::printf("| %d | %d | %lld ms | %lld ms | %lld ms | %lld ms | %lld ms | %lld ms | %lld ms |", run + 1, pads,
                    parsed, callMs, idleMs, holdMs, answeredMs, openLatenessMs, maxLatenessMs);
        if (onAir)
            std::printf(" %llu presents, %s |", static_cast<unsigned long long>(rig.presents() - presentsAtStart),
                        rig.isPlaying() ? "still playing" : "STOPPED");
        std::printf("\n");
        std::fflush(stdout);
        app.printBlocks(5);
    }
    return 0;
}
