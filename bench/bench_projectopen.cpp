// Opens a project of five boards of fifty 1080p clips and measures how long it
// takes until the window answers again (thumbnails may arrive later).
//   bench_projectopen [MEDIA_DIR]   (default: ./projectopen-media, generated with ffmpeg)
// Prints the time to parse the file, to build the boards and until the first
// idle turn of the event loop, over several runs.
#include "cartwall/boardselector.h"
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

// Five boards of 5 x 10 pads make 250 buttons. With ten distinct clips, each file sits on 25 of
// them.
constexpr int Boards = 5;
constexpr int Rows = 5;
constexpr int Columns = 10;
constexpr int DistinctClips = 10;
constexpr int Runs = 5;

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

// p_clips must not be empty, because its size is the divisor that picks each button's clip.
ProjectDocument showOf(const QStringList &p_clips)
{
    ProjectDocument document;
    document.name = QStringLiteral("Bench");
    for (int b = 0; b < Boards; ++b) {
        // The red part runs from 0 to 160 here; above seven boards 40 * b would pass 255.
        ProjectBoard board{QStringLiteral("Board %1").arg(b + 1), Rows, Columns, QColor(40 * b, 90, 120), {}, {}};
        // Buttons fill the grid row by row: with ten clips, i = 23 gives row 2, column 3 and clip
        // 3.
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

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    QTemporaryDir appData;
    // Set before the project classes run, so a lookup of APPDATA finds the temporary directory,
    // which is deleted when main returns.
    qputenv("APPDATA", appData.path().toLocal8Bit());
    const QString mediaDir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("projectopen-media"))
                                 .absolutePath();
    const QStringList clips = prepareClips(mediaDir);
    if (clips.isEmpty()) {
        std::fprintf(stderr, "media generation failed\n");
        return 1;
    }
    // Done once before any clock starts, so its cost falls into no run.
    ProjectLifecycle::preparePictures();
    const QString path = appData.filePath(QStringLiteral("Bench.vcw"));
    ProjectFileWriter::writeFile(path, showOf(clips));

    std::printf("| run | parse | boards built | window answers |\n|---|---|---|---|\n");
    for (int run = 0; run < Runs; ++run) {
        // Each run gets a new selector, shown before timing starts. It is declared before the
        // lifecycle that points to it and so outlives it.
        BoardSelector selector;
        selector.resize(1600, 900);
        selector.show();
        ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
        QElapsedTimer clock;
        clock.start();
        // This pass only times the parse; its result is not used, and the lifecycle gets the path
        // again.
        ProjectFileReader reader;
        reader.readFile(path);
        const qint64 parsed = clock.elapsed();
        lifecycle.readProjectFile(path);
        const qint64 built = clock.elapsed();
        // The window is usable once the event loop gets its first idle turn.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        // All three times count from the same start: 40, 300 and 350 ms would mean 260 ms in
        // readProjectFile and 50 ms in the event loop.
        std::printf("| %d | %lld ms | %lld ms | %lld ms |\n", run + 1, parsed, built, clock.elapsed());
        std::fflush(stdout);
    }
    return 0;
}
