// Loads a show's worth of pads at once and measures what it costs: 250 pads of
// 1080p clips over five boards plus a board of 50 UHD pictures.
//   bench_padloading [MEDIA_DIR]   (default: ./padloading-media, generated with ffmpeg)
// Prints peak memory (VmHWM), peak thread count, the time until every pad has
// its thumbnail answer, the longest GUI-thread block seen by a 10 ms timer and
// the memory 30 s after the last answer. Stops early (and says so) when the
// resident memory passes BENCH_RSS_LIMIT_MB (default 6000).
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/thumbnailgenerator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// The grid gives 5 × 10 = 50 pads a board. With 10 clips, each clip is loaded by 5 pads on a board
// and by 25 over the five video boards; each picture is loaded by 10 pads.
constexpr int VideoBoards = 5;
constexpr int Rows = 5;
constexpr int Columns = 10;
constexpr int DistinctClips = 10;
constexpr int DistinctPictures = 5;
constexpr int SettleSeconds = 30;
constexpr int GiveUpSeconds = 120;

// Re-reads the proc file on every call and returns the first number after the name: kB for the Vm
// fields, a plain count for Threads. Gives -1 when the file can't be opened or has no such field.
qint64 statusField(const char *p_name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(p_name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   123456 kB" this drops the prefix, trims the padding and keeps 123456
        // without its unit.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Blocks until ffmpeg ends. A non-empty file already at the path is reused whatever the arguments
// say, so changed arguments take effect only once the old file is deleted.
bool generate(const QString &p_path, const QStringList &p_args)
{
    if (QFileInfo(p_path).size() > 0)
        return true;
    std::fprintf(stderr, "generating %s\n", qPrintable(p_path));
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    args << p_args << p_path;
    // A program that can't be started or crashes gives a negative code here, so that counts as
    // failure too.
    return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0;
}

bool prepareMedia(const QString &p_dir, QStringList *p_clips, QStringList *p_pictures)
{
    QDir().mkpath(p_dir);
    for (int i = 0; i < DistinctClips; ++i) {
        const QString path = p_dir + QStringLiteral("/hd_%1.mp4").arg(i);
        const QString source = QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=12");
        // The tone rises by 50 Hz per clip, from 300 Hz for clip 0 to 750 Hz for clip 9, so the
        // files differ in content.
        if (!generate(path, {"-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                             QStringLiteral("sine=frequency=%1:duration=12").arg(300 + 50 * i),
                             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                             "-c:a", "aac", "-shortest", "-f", "mp4"}))
            return false;
        *p_clips << path;
    }
    for (int i = 0; i < DistinctPictures; ++i) {
        const QString path = p_dir + QStringLiteral("/uhd_%1.jpg").arg(i);
        if (!generate(path, {"-f", "lavfi", "-i",
                             QStringLiteral("testsrc2=size=3840x2160:rate=1,hue=h=%1").arg(60 * i),
                             "-frames:v", "1", "-q:v", "3", "-f", "image2", "-c:v", "mjpeg"}))
            return false;
        *p_pictures << path;
    }
    return true;
}

struct Figures
{
    qint64 maxLatenessMs = 0;
    qint64 peakThreads = 0;
    qint64 peakRssKb = 0;
    // Stays -1 until the last pad has answered; the sampler in main() uses the sign to tell
    // whether settling may begin.
    qint64 allAnsweredMs = -1;
    int answered = 0;
    int ready = 0;
    int total = 0;
};

void print(const Figures &p_f, qint64 p_settledRssKb, const char *p_outcome)
{
    std::printf("| outcome | %s |\n", p_outcome);
    std::printf("| pads answered | %d of %d (%d thumbnails) |\n", p_f.answered, p_f.total, p_f.ready);
    // Read from the kernel's own high-water mark, so a peak that falls between two samples is
    // included, unlike the thread count below.
    std::printf("| peak memory (VmHWM) | %lld MB |\n", statusField("VmHWM") / 1024);
    std::printf("| peak threads | %lld |\n", p_f.peakThreads);
    std::printf("| time to all answers | %lld ms |\n", p_f.allAnsweredMs);
    std::printf("| longest GUI block | %lld ms |\n", p_f.maxLatenessMs);
    std::printf("| memory %d s later (VmRSS) | %lld MB |\n", SettleSeconds, p_settledRssKb / 1024);
    std::fflush(stdout);
}

} // namespace

// The program writes its debug lines to a file; here they would only cost terminal time.
void quietDebug(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg && p_type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(p_message));
}

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    const QString mediaDir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("padloading-media"))
                                 .absolutePath();
    QStringList clips;
    QStringList pictures;
    if (!prepareMedia(mediaDir, &clips, &pictures)) {
        std::fprintf(stderr, "media generation failed\n");
        return 2;
    }
    // An unset, non-numeric, zero or negative value falls back to 6000 MB. The limit is kept in kB
    // to match VmRSS, and 1024LL makes the product 64-bit.
    const qint64 rssLimitKb = qEnvironmentVariableIntValue("BENCH_RSS_LIMIT_MB") > 0
                                  ? qEnvironmentVariableIntValue("BENCH_RSS_LIMIT_MB") * 1024LL
                                  : 6000LL * 1024;

    BoardSelector selector;
    selector.resize(1600, 900);
    QList<SoundBoard *> boards;
    // The <= adds one board beyond the video boards: indexes 0 to 4 get clips, index 5 gets
    // pictures.
    for (int b = 0; b <= VideoBoards; ++b) {
        SoundBoard *board = selector.addBoard(QStringLiteral("Board %1").arg(b + 1));
        board->ensureGridSize(Rows, Columns);
        boards << board;
    }
    selector.show();

    Figures figures;
    QElapsedTimer clock;
    // Thumbnail errors count as answers too, so a failed pad doesn't hold up the end of the run.
    // The total must be complete before any media is set, or the equality could be met too early.
    auto countAnswer = [&](bool p_ready) {
        ++figures.answered;
        figures.ready += p_ready ? 1 : 0;
        if (figures.answered == figures.total)
            figures.allAnsweredMs = clock.elapsed();
    };
    for (SoundBoard *board : boards) {
        for (pad *p : board->allPads()) {
            ++figures.total;
            auto *generator = p->findChild<ThumbnailGenerator *>();
            // With the application as context the lambda runs on the GUI thread, so the counters
            // need no lock.
            QObject::connect(generator, &ThumbnailGenerator::thumbnailReady, &app,
                             [&countAnswer] { countAnswer(true); });
            QObject::connect(generator, &ThumbnailGenerator::thumbnailError, &app,
                             [&countAnswer] { countAnswer(false); });
        }
    }

    // Lateness of a 10 ms timer is how long the GUI thread was blocked.
    QElapsedTimer tickClock;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.setInterval(10);
    qint64 settledAtMs = -1;
    qint64 lastReportMs = 0;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        // A gap of 85 ms between two ticks counts as 75 ms late.
        const qint64 late = tickClock.restart() - 10;
        figures.maxLatenessMs = std::max(figures.maxLatenessMs, late);
        figures.peakThreads = std::max(figures.peakThreads, statusField("Threads"));
        const qint64 rss = statusField("VmRSS");
        figures.peakRssKb = std::max(figures.peakRssKb, rss);
        const qint64 now = clock.elapsed();
        if (now - lastReportMs >= 1000) {
            lastReportMs = now;
            std::fprintf(stderr, "t=%5lld ms rss=%6lld MB threads=%4lld answered=%d/%d late=%lld ms\n",
                         now, rss / 1024, statusField("Threads"), figures.answered, figures.total,
                         figures.maxLatenessMs);
        }
        if (rss > rssLimitKb) {
            print(figures, rss, "stopped: memory limit passed");
            // Ends at once, with no destructors run; the table is already out because print()
            // flushes stdout.
            std::_Exit(1);
        }
        // Settling is timed from the first tick that sees the last answer: noticed at 12000 ms,
        // the run ends at the first tick from 42000 ms on.
        if (figures.allAnsweredMs >= 0 && settledAtMs < 0)
            settledAtMs = now;
        if (settledAtMs >= 0 && now - settledAtMs >= SettleSeconds * 1000) {
            print(figures, rss, "complete");
            // The time limit below applies only before settling starts, so answers completed at
            // 110 s still get their full 30 s.
            app.quit();
        } else if (now > GiveUpSeconds * 1000 && settledAtMs < 0) {
            print(figures, rss, "stopped: not all answered in time");
            app.exit(1);
        }
    });

    // Both clocks start here, after the window has had half a second, so start-up isn't measured.
    // The tick clock must run before the first timeout restarts it.
    QTimer::singleShot(500, &app, [&] {
        clock.start();
        tickClock.start();
        sampler.start();
        // One board per event, the way six drops (or a project's boards) arrive.
        for (int b = 0; b < boards.size(); ++b) {
            // The index is captured by value because the loop moves on before the timer fires; the
            // locals held by reference live until exec() returns.
            QTimer::singleShot(b * 20, &app, [&, b] {
                const QStringList &files = b < VideoBoards ? clips : pictures;
                int i = 0;
                QElapsedTimer loop;
                loop.start();
                for (pad *p : boards.at(b)->allPads())
                    p->setMedia(files.at(i++ % files.size()));
                std::fprintf(stderr, "board %d: setMedia of %d pads took %lld ms\n", b + 1, i, loop.elapsed());
            });
        }
    });
    return app.exec();
}
