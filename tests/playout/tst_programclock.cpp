// The program side owns the moments on air: with the GUI thread held for
// 2 s across a playlist's cut, crossfade, still's end or loop wrap, or a
// single pad's loop or end, the output and the sound change on time, read
// from the output's presents and the program sound bus.
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "gpu/renderwindow.h"
#include "media/decodedframe.h"
#include "media/mediareader.h"
#include "media/programsoundbus.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QMediaDevices>
#include <QPointer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

const QString Sine = QStringLiteral("0.5*sin(2*PI*1000*t)");

// A 3 s clip at 25 frames a second of the lavfi picture p_picture, its sound
// the two sides' expressions p_sound ("left|right").
bool makeClipOf(const QString &p_path, const QString &p_picture, const QString &p_sound)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), p_picture, QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc='%1':c=stereo:s=48000:d=3").arg(p_sound), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), p_path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// One colour, its sound a 1 kHz sine of 0.5 on one side only (p_side 0 left, 1 right).
bool makeClip(const QString &p_path, const QString &p_colour, int p_side)
{
    return makeClipOf(p_path, QStringLiteral("color=c=%1:s=160x90:r=25:d=3").arg(p_colour),
                      p_side == 0 ? Sine + QStringLiteral("|0") : QStringLiteral("0|") + Sine);
}

// Green and heard on the left for its first 1.5 s, red and heard on the right after.
bool makeHalves(const QString &p_path)
{
    const QString first = QStringLiteral("if(lt(t,1.5),%1,0)").arg(Sine);
    const QString second = QStringLiteral("if(lt(t,1.5),0,%1)").arg(Sine);
    return makeClipOf(p_path,
                      QStringLiteral("color=c=green:s=160x90:r=25:d=3,drawbox=c=red:t=fill:enable='gte(t,1.5)'"),
                      first + QLatin1Char('|') + second);
}

bool makeStill(const QString &p_path, const QString &p_colour)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("color=c=%1:s=160x90").arg(p_colour),
                                            QStringLiteral("-frames:v"), QStringLiteral("1"), p_path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Taken on the program thread at each present and refresh, and on the bus's
// thread at each mixed block.
struct OnAirLog
{
    struct Present
    {
        qint64 ns;
        int deck;
        qint64 timeUs; // media time of the deck on air's picture
        bool mixed;    // the next deck mixed in
    };
    struct Refresh
    {
        qint64 ns;
        float progress;
    };
    struct Window
    {
        qint64 heardAtNs;
        float peak[2];
    };
    QMutex lock;
    std::vector<Present> presents;
    std::vector<Refresh> fades;
    std::vector<Window> windows;

    void followPresents(ProgramRenderer *p_renderer)
    {
        QObject::connect(
            p_renderer, &ProgramRenderer::outputPresented, p_renderer,
            [this](int p_deck, quint64, qint64 p_timeUs, quint64 p_waitingLoad, qint64) {
                QMutexLocker locker(&lock);
                presents.push_back({DecodedFrame::steadyNowNs(), p_deck, p_timeUs, p_waitingLoad > 0});
            },
            Qt::DirectConnection);
    }
    qint64 firstPresentOf(int p_deck, qint64 p_afterNs = 0)
    {
        QMutexLocker locker(&lock);
        for (const Present &each : presents)
            if (each.deck == p_deck && each.ns >= p_afterNs)
                return each.ns;
        return -1;
    }
    // The first present that shows the second deck, alone or mixed in.
    qint64 firstOfTheNext()
    {
        QMutexLocker locker(&lock);
        for (const Present &each : presents)
            if (each.deck == 1 || each.mixed)
                return each.ns;
        return -1;
    }
    // When the first deck's media time 0 was on screen, by its pictures
    // presented with the least delay (a loaded machine delays some presents).
    qint64 mediaStartOfTheFirst() { return mediaStartOf(0); }
    // Of the presents from p_fromNs to p_toNs only, when given.
    qint64 mediaStartOf(int p_deck, qint64 p_fromNs = 0, qint64 p_toNs = 0)
    {
        QMutexLocker locker(&lock);
        qint64 start = -1;
        for (const Present &each : presents)
            if (each.deck == p_deck && !each.mixed && each.timeUs >= 40000 && each.ns >= p_fromNs
                && (p_toNs <= 0 || each.ns <= p_toNs)) {
                const qint64 at = each.ns - each.timeUs * 1000;
                start = start < 0 ? at : std::min(start, at);
            }
        return start;
    }
    // The first present from p_afterNs on that shows deck p_deck, alone or
    // mixed in, from before p_beforeUs of its media time.
    qint64 firstShowing(int p_deck, qint64 p_afterNs, qint64 p_beforeUs)
    {
        QMutexLocker locker(&lock);
        for (const Present &each : presents)
            if (each.ns >= p_afterNs && ((each.deck == p_deck && each.timeUs < p_beforeUs) || (each.deck != p_deck && each.mixed)))
                return each.ns;
        return -1;
    }
    // Black presents and the longest step between presents within p_spanNs of p_ns.
    int blackNear(qint64 p_ns, qint64 p_spanNs)
    {
        QMutexLocker locker(&lock);
        return int(std::count_if(presents.cbegin(), presents.cend(), [&](const Present &p_each) {
            return p_each.deck < 0 && std::abs(p_each.ns - p_ns) <= p_spanNs;
        }));
    }
    double longestStepMsNear(qint64 p_ns, qint64 p_spanNs)
    {
        QMutexLocker locker(&lock);
        qint64 longest = 0, previous = -1;
        for (const Present &each : presents) {
            if (std::abs(each.ns - p_ns) > p_spanNs)
                continue;
            if (previous >= 0)
                longest = std::max(longest, each.ns - previous);
            previous = each.ns;
        }
        return longest / 1e6;
    }
    void heard(const ProgramSoundBlock &p_block)
    {
        const int window = p_block.sampleRate / 100;
        QMutexLocker locker(&lock);
        for (int frame = 0; frame < p_block.frames; ++frame) {
            if (windows.empty() || (p_block.streamFrame + frame) % window == 0)
                windows.push_back({p_block.heardAtNs + qint64(frame * 1e9 / p_block.sampleRate), {0.0f, 0.0f}});
            for (int side = 0; side < 2; ++side)
                windows.back().peak[side] = std::max(windows.back().peak[side],
                                                     std::abs(p_block.samples[frame * p_block.channels + side]));
        }
    }
    // Peaks per side heard within 10 ms of p_ns.
    void peaksAt(qint64 p_ns, float *p_left, float *p_right)
    {
        QMutexLocker locker(&lock);
        *p_left = *p_right = 0.0f;
        for (const Window &each : windows)
            if (std::abs(each.heardAtNs - p_ns) <= 10000000) {
                *p_left = std::max(*p_left, each.peak[0]);
                *p_right = std::max(*p_right, each.peak[1]);
            }
    }
};

// A small output window the program presents into.
void presentInto(Crossfader &p_crossfader, gpu::RenderWindow &p_window)
{
    p_window.resize(160, 90);
    p_window.show();
    p_crossfader.programThread()->setOutputSurface(&p_window);
}

// What the program bus mixes goes to p_log until removed, at the latest
// when this goes: a test that fails must not leave the bus calling into a
// log that is gone.
class BusTap
{
public:
    explicit BusTap(OnAirLog *p_log)
        : m_tap(p_log ? ProgramSoundBus::program()->addTap([p_log](const ProgramSoundBlock &p_block) { p_log->heard(p_block); })
                      : 0)
    {
    }
    ~BusTap() { remove(); }
    void remove()
    {
        if (m_tap != 0)
            ProgramSoundBus::program()->removeTap(std::exchange(m_tap, 0));
    }

private:
    int m_tap = 0;
};

// Free until p_beforeNs before p_momentNs, then held for 2 s, as a busy desk holds it.
void holdTheGuiAcross(qint64 p_momentNs, qint64 p_beforeNs = 1000000000LL)
{
    while (DecodedFrame::steadyNowNs() < p_momentNs - p_beforeNs)
        QTest::qWait(5);
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(p_momentNs - p_beforeNs + 2000000000LL)));
}

void waitUntil(qint64 p_ns)
{
    while (DecodedFrame::steadyNowNs() < p_ns)
        QTest::qWait(10);
}

// The main window's wiring of the boards, the routing and the program player.
struct ProgramDesk
{
    UniversalComponents components;
    BoardSelector selector;
    QPointer<pad> owner;
    bool loopRestart = false;
    ProgramRouting routing{owner, loopRestart};
    Crossfader crossfader;

    ProgramDesk()
    {
        crossfader.setUniversalComponents(&components);
        routing.setCrossfader(&crossfader);
        routing.setBoardSelector(&selector);
        routing.setUniversalComponents(&components);
        QObject::connect(&selector, &BoardSelector::playlistEnded, &routing, &ProgramRouting::handlePlaylistEnded);
        QObject::connect(&selector, &BoardSelector::playlistContentRequested, &routing,
                         &ProgramRouting::handlePgmPlaylistRequest);
        QObject::connect(&selector, &BoardSelector::playlistDeckAContentRequested, &routing,
                         &ProgramRouting::handlePlaylistDeckAContent);
        QObject::connect(&selector, &BoardSelector::playlistDeckBContentRequested, &routing,
                         &ProgramRouting::handlePlaylistDeckBContent);
        QObject::connect(&selector, &BoardSelector::playlistTransitionDurationRequested, &crossfader,
                         &Crossfader::setCrossfadeDuration);
        QObject::connect(&crossfader, &Crossfader::playlistTransitionFinished, &selector,
                         &BoardSelector::playlistTransitionFinished);
        QObject::connect(&crossfader, &Crossfader::playlistDeckAFinished, &selector,
                         [this] { selector.playlistDeckAFinished(owner); });
        QObject::connect(&crossfader, &Crossfader::playlistDeckBFinished, &selector,
                         [this] { selector.playlistDeckBFinished(owner); });
        QObject::connect(&crossfader, &Crossfader::playbackDeckAFinished, &selector,
                         [this] { selector.playbackDeckAFinished(owner); });
        QObject::connect(&crossfader, &Crossfader::playbackDeckBFinished, &selector,
                         [this] { selector.playbackDeckBFinished(owner); });
    }
};

} // namespace

class TestProgramClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<DecodedFrame>();
        QVERIFY(m_dir.isValid());
        QVERIFY(makeClip(m_dir.filePath("red.mkv"), QStringLiteral("red"), 0));
        QVERIFY(makeClip(m_dir.filePath("blue.mkv"), QStringLiteral("blue"), 1));
        QVERIFY(makeStill(m_dir.filePath("red.png"), QStringLiteral("red")));
        QVERIFY(makeHalves(m_dir.filePath("halves.mkv")));
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_components.label = Playlist;
        m_components.scenario = PlaylistDecks;
        m_components.routing = DeckAB;
    }

    void cleanup()
    {
        m_env.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
    }

    void theMomentIsKeptWithTheGuiThreadHeld_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("transitionMs");
        QTest::newRow("cut") << QStringLiteral("red.mkv") << 0;
        QTest::newRow("crossfade") << QStringLiteral("red.mkv") << 1000;
        QTest::newRow("still picture entry") << QStringLiteral("red.png") << 0;
        QTest::newRow("still picture, crossfade") << QStringLiteral("red.png") << 1000;
    }

    void theMomentIsKeptWithTheGuiThreadHeld()
    {
        QFETCH(QString, first);
        QFETCH(int, transitionMs);
        const bool sound = !QMediaDevices::audioOutputs().isEmpty();
        const bool still = first.endsWith(QLatin1String(".png"));
        const qint64 entryMs = still ? 2000 : 3000;
        Crossfader crossfader;
        QVERIFY2(crossfader.gpuDevice(), "the program needs a graphics device");
        crossfader.setUniversalComponents(&m_components);
        crossfader.setCrossfadeDuration(transitionMs);
        gpu::RenderWindow window;
        presentInto(crossfader, window);
        OnAirLog log;
        ProgramRenderer *renderer = crossfader.programThread()->renderer();
        log.followPresents(renderer);
        connect(renderer, &ProgramRenderer::refreshed, renderer,
                [&log](quint64, float p_progress, int, int, bool p_mixed, bool) {
                    if (!p_mixed)
                        return;
                    QMutexLocker locker(&log.lock);
                    log.fades.push_back({DecodedFrame::steadyNowNs(), p_progress});
                }, Qt::DirectConnection);
        BusTap tap(sound ? &log : nullptr);

        crossfader.loadDeckA(m_dir.filePath(first), entryMs);
        crossfader.loadDeckB(m_dir.filePath("blue.mkv"), 0);
        // The next entry is loaded and waits on its first picture before the first plays.
        QTRY_COMPARE_WITH_TIMEOUT(crossfader.playerHost(Crossfader::DeckB)->mediaStatus(), QMediaPlayer::LoadedMedia,
                                  WaitMs);
        QSignalSpy finished(&crossfader, &Crossfader::playlistTransitionFinished);
        const qint64 playNs = DecodedFrame::steadyNowNs();
        crossfader.play();
        // The entry's time runs from its media time 0 on screen; a still's from play.
        qint64 onAirNs = playNs;
        if (!still) {
            QTRY_VERIFY_WITH_TIMEOUT(log.mediaStartOfTheFirst() > 0, WaitMs);
            onAirNs = log.mediaStartOfTheFirst();
        }
        qint64 momentNs = onAirNs + (entryMs - transitionMs) * 1000000;
        // Free until 1 s before the moment, then held for 2 s.
        while (DecodedFrame::steadyNowNs() < momentNs - 1000000000LL)
            QTest::qWait(5);
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(momentNs + 1000000000LL)));
        QCOMPARE(finished.count(), 0); // the desk has not been told yet
        const QImage shown = presentedFrame(crossfader.programThread());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
        const qint64 onAirFromTheStart = log.mediaStartOfTheFirst();
        if (!still)
            momentNs = std::min(onAirNs, onAirFromTheStart) + (entryMs - transitionMs) * 1000000;
        while (DecodedFrame::steadyNowNs() < momentNs + transitionMs * 1000000LL + 500000000LL)
            QTest::qWait(10);
        tap.remove();

        // The picture: deck B on the output within a refresh or two of the moment.
        const qint64 joinedNs = log.firstOfTheNext();
        QVERIFY(joinedNs > 0);
        const double lateMs = (joinedNs - momentNs) / 1e6;
        // (The desk's own timer came 1 s late here, after the hold.)
        QVERIFY2(lateMs > -60.0 && lateMs < 150.0, qPrintable(QStringLiteral("deck B from %1 ms after the moment").arg(lateMs)));
        // Read back from the output, 1 s after the moment: the second entry alone.
        QVERIFY(!shown.isNull());
        QVERIFY2(nearColour(shown.pixelColor(shown.rect().center()), QColor(0, 0, 255), 40),
                 qPrintable(shown.pixelColor(shown.rect().center()).name()));
        if (!sound)
            return;
        // The sound: the first entry's side until the moment, the second's after it.
        float left = 0.0f, right = 0.0f;
        log.peaksAt(momentNs - 200000000LL, &left, &right);
        if (!still)
            QVERIFY2(left > 0.45f && right < 0.02f, qPrintable(QStringLiteral("before: %1 %2").arg(left).arg(right)));
        log.peaksAt(momentNs + transitionMs * 1000000LL + 300000000LL, &left, &right);
        QVERIFY2(left < 0.02f && right > 0.45f, qPrintable(QStringLiteral("after: %1 %2").arg(left).arg(right)));
        if (transitionMs <= 0 || still)
            return;
        // Through the crossfade the sound follows the picture's fade, refresh by refresh.
        std::vector<OnAirLog::Refresh> fades;
        {
            QMutexLocker locker(&log.lock);
            fades = log.fades;
        }
        QVERIFY(fades.size() > 20);
        for (const OnAirLog::Refresh &each : fades) {
            // The coming entry starts playing at the join: its sound comes a
            // little after its pictures on a loaded machine (see the note).
            if (each.progress < 0.15f || each.progress > 0.95f)
                continue;
            log.peaksAt(each.ns, &left, &right);
            const QString seen = QStringLiteral("progress %1: left %2 right %3").arg(each.progress).arg(left).arg(right);
            QVERIFY2(std::abs(left - 0.5f * (1.0f - each.progress)) < 0.04f, qPrintable(seen));
            QVERIFY2(std::abs(right - 0.5f * each.progress) < 0.04f, qPrintable(seen));
        }
    }

    void aSinglePadLoopsOrEndsWithTheGuiThreadHeld_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::newRow("loop restart") << true;
        QTest::newRow("end, last picture held") << false;
    }

    // A single pad's clip at its end: looping, the deck goes on from its
    // start by itself, pictures at the output's rate and sound on time;
    // ending, the last picture stays and the sound stops. The desk hears of
    // the end only after the hold.
    void aSinglePadLoopsOrEndsWithTheGuiThreadHeld()
    {
        QFETCH(bool, loop);
        const bool sound = !QMediaDevices::audioOutputs().isEmpty();
        m_components.label = SinglePad;
        m_components.scenario = SingleDeck;
        m_components.routing = DeckAOnly;
        Crossfader crossfader;
        QVERIFY2(crossfader.gpuDevice(), "the program needs a graphics device");
        crossfader.setUniversalComponents(&m_components);
        gpu::RenderWindow window;
        presentInto(crossfader, window);
        OnAirLog log;
        log.followPresents(crossfader.programThread()->renderer());
        BusTap tap(sound ? &log : nullptr);
        QSignalSpy finished(&crossfader, &Crossfader::playbackDeckAFinished);
        crossfader.loadDeckA(m_dir.filePath("halves.mkv"), 0);
        crossfader.setLoop(loop);
        crossfader.play();
        QTRY_VERIFY_WITH_TIMEOUT(log.mediaStartOfTheFirst() > 0, WaitMs);
        const qint64 momentNs = log.mediaStartOfTheFirst() + 3000000000LL;
        holdTheGuiAcross(momentNs);
        QCOMPARE(finished.count(), 0);
        const QImage shown = presentedFrame(crossfader.programThread());
        waitUntil(momentNs + 1500000000LL);
        tap.remove();
        // Told afterwards, and only of an end.
        QCOMPARE(finished.count(), loop ? 0 : 1);

        QCOMPARE(log.blackNear(momentNs, 1000000000LL), 0);
        QVERIFY(!shown.isNull());
        const QColor centre = shown.pixelColor(shown.rect().center());
        // 1 s after the moment: 1 s into the next pass, or the last picture.
        QVERIFY2(nearColour(centre, loop ? QColor(0, 128, 0) : QColor(255, 0, 0), 40), qPrintable(centre.name()));
        if (loop) {
            const qint64 restartNs = log.firstShowing(0, momentNs - 500000000LL, 500000);
            QVERIFY(restartNs > 0);
            // The pass's end by the media clock as its last second on screen gives it.
            const qint64 passEndNs = log.mediaStartOf(0, momentNs - 1000000000LL, restartNs - 1) + 3000000000LL;
            const double lateMs = (restartNs - passEndNs) / 1e6;
            QVERIFY2(lateMs > -60.0 && lateMs < 150.0,
                     qPrintable(QStringLiteral("the next pass from %1 ms after the moment").arg(lateMs)));
            qInfo("loop restart: next pass on the output %.1f ms after the moment, longest step between presents "
                  "within 0.5 s of it %.1f ms",
                  lateMs, log.longestStepMsNear(momentNs, 500000000LL));
        }
        if (!sound)
            return;
        float left = 0.0f, right = 0.0f;
        log.peaksAt(momentNs - 200000000LL, &left, &right);
        QVERIFY2(left < 0.02f && right > 0.45f, qPrintable(QStringLiteral("before: %1 %2").arg(left).arg(right)));
        log.peaksAt(momentNs + 300000000LL, &left, &right);
        if (loop)
            QVERIFY2(left > 0.45f && right < 0.02f, qPrintable(QStringLiteral("after: %1 %2").arg(left).arg(right)));
        else
            QVERIFY2(left < 0.02f && right < 0.02f, qPrintable(QStringLiteral("after: %1 %2").arg(left).arg(right)));
        crossfader.stop();
    }

    void aLoopingPlaylistWrapsWithTheGuiThreadHeld_data()
    {
        QTest::addColumn<int>("transitionMs");
        QTest::newRow("cut") << 0;
        QTest::newRow("crossfade") << 1000;
    }

    // A looping playlist of two entries through the board, the routing and
    // the crossfader as the main window wires them: the wrap from the last
    // entry to the first is a join timed by the program, its first entry
    // waiting on the other deck, with no new session and no restart.
    void aLoopingPlaylistWrapsWithTheGuiThreadHeld()
    {
        QFETCH(int, transitionMs);
        const bool sound = !QMediaDevices::audioOutputs().isEmpty();
        ProgramDesk desk;
        Crossfader &crossfader = desk.crossfader;
        QVERIFY2(crossfader.gpuDevice(), "the program needs a graphics device");
        gpu::RenderWindow window;
        presentInto(crossfader, window);
        OnAirLog log;
        log.followPresents(crossfader.programThread()->renderer());
        BusTap tap(sound ? &log : nullptr);
        SoundBoard *board = desk.selector.addBoard(QStringLiteral("wrap"));
        board->ensureGridSize(1, 2);
        BoardPlaylist playlist;
        playlist.crossfadeMs = transitionMs;
        playlist.loop = true;
        const QStringList files = {m_dir.filePath("red.mkv"), m_dir.filePath("blue.mkv")};
        for (int i = 0; i < files.size(); ++i) {
            board->padAt(0, i)->setMedia(files.at(i));
            playlist.entries.append({files.at(i), 0, i, i + 1, 0});
        }
        QTRY_VERIFY_WITH_TIMEOUT(board->padAt(0, 0)->durationMs() > 0 && board->padAt(0, 1)->durationMs() > 0, WaitMs);
        board->setPlaylists({playlist});
        QSignalSpy ended(&desk.selector, &BoardSelector::playlistEnded);
        board->startPlaylist(1, board->padAt(0, 0));
        const qulonglong session = board->sessionId();
        // The second entry on air alone (after the first join's crossfade): the wrap comes at its end.
        QTRY_VERIFY_WITH_TIMEOUT(log.mediaStartOf(1) > 0, WaitMs);
        const qint64 momentNs = log.mediaStartOf(1) + (3000 - transitionMs) * 1000000LL;
        // The first entry waits on deck A ahead of the wrap.
        QTRY_COMPARE_WITH_TIMEOUT(crossfader.playerHost(Crossfader::DeckA)->mediaStatus(), QMediaPlayer::LoadedMedia,
                                  WaitMs);
        // Held from half a second before: the crossfade before leaves no more.
        const qint64 heldBeforeNs = 500000000LL;
        QVERIFY(DecodedFrame::steadyNowNs() < momentNs - heldBeforeNs);
        holdTheGuiAcross(momentNs, heldBeforeNs);
        const QImage shown = presentedFrame(crossfader.programThread());
        waitUntil(momentNs + transitionMs * 1000000LL + 500000000LL);
        tap.remove();
        // A join, not a restart of the list.
        QCOMPARE(ended.count(), 0);
        QCOMPARE(board->sessionId(), session);
        QVERIFY(!desk.loopRestart);

        const qint64 wrapNs = log.firstShowing(0, momentNs - 500000000LL, 500000);
        QVERIFY(wrapNs > 0);
        const double lateMs = (wrapNs - momentNs) / 1e6;
        QVERIFY2(lateMs > -60.0 && lateMs < 150.0,
                 qPrintable(QStringLiteral("the first entry from %1 ms after the moment").arg(lateMs)));
        QCOMPARE(log.blackNear(momentNs, 1000000000LL), 0);
        qInfo("loop wrap: the first entry on the output %.1f ms after the moment, longest step between presents "
              "within 0.5 s of it %.1f ms",
              lateMs, log.longestStepMsNear(momentNs, 500000000LL));
        QVERIFY(!shown.isNull());
        const QColor centre = shown.pixelColor(shown.rect().center());
        QVERIFY2(nearColour(centre, QColor(255, 0, 0), 40), qPrintable(centre.name()));
        if (sound) {
            float left = 0.0f, right = 0.0f;
            log.peaksAt(momentNs - 200000000LL, &left, &right);
            QVERIFY2(left < 0.02f && right > 0.45f, qPrintable(QStringLiteral("before: %1 %2").arg(left).arg(right)));
            log.peaksAt(momentNs + transitionMs * 1000000LL + 300000000LL, &left, &right);
            QVERIFY2(left > 0.45f && right < 0.02f, qPrintable(QStringLiteral("after: %1 %2").arg(left).arg(right)));
        }
        desk.selector.cancelPlaylistSessions(nullptr);
        crossfader.stop();
    }

    // An entry that waited long off air goes on air for its whole length:
    // its waiting first picture counts from when it is shown, not from its
    // decode (a third entry, loaded at once, was joined to straight away).
    void anEntryThatWaitedPlaysItsLength()
    {
        Crossfader crossfader;
        QVERIFY2(crossfader.gpuDevice(), "the program needs a graphics device");
        crossfader.setUniversalComponents(&m_components);
        gpu::RenderWindow window;
        presentInto(crossfader, window);
        OnAirLog log;
        ProgramRenderer *renderer = crossfader.programThread()->renderer();
        log.followPresents(renderer);
        // The third entry comes to deck A as soon as it is free, as the playlist engine sends it.
        connect(&crossfader, &Crossfader::playlistDeckAFinished, this,
                [&crossfader, this] { crossfader.loadDeckA(m_dir.filePath("red.mkv"), 0); });
        QSignalSpy finished(&crossfader, &Crossfader::playlistTransitionFinished);
        crossfader.loadDeckA(m_dir.filePath("red.mkv"), 0);
        crossfader.loadDeckB(m_dir.filePath("blue.mkv"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(crossfader.playerHost(Crossfader::DeckB)->mediaStatus(), QMediaPlayer::LoadedMedia,
                                  WaitMs);
        QTest::qWait(1000); // deck B's first picture waits long before its turn
        crossfader.play();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WaitMs);
        const qint64 bOnAir = log.firstPresentOf(1);
        const qint64 aAgain = log.firstPresentOf(0, bOnAir);
        QVERIFY(bOnAir > 0 && aAgain > 0);
        const double shownMs = (aAgain - bOnAir) / 1e6;
        QVERIFY2(shownMs > 2800.0, qPrintable(QStringLiteral("the second entry was on air %1 ms").arg(shownMs)));
        crossfader.stop();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestEnvironment> m_env;
    UniversalComponents m_components;
};

OTVP_TEST_MAIN(TestProgramClock)
#include "tst_programclock.moc"
