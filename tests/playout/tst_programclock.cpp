// The program side owns a playlist's moments: with the GUI thread held for
// 2 s across a cut, a crossfade or a still's end, the output and the sound
// change on time, read from the output's presents and the program sound bus.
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
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

// A 3 s clip of one colour at 25 frames a second, its sound a 1 kHz sine of
// 0.5 on one side only (p_side 0 left, 1 right).
bool makeClip(const QString &p_path, const QString &p_colour, int p_side)
{
    const QString sine = QStringLiteral("0.5*sin(2*PI*1000*t)");
    const QString sound = p_side == 0 ? sine + QStringLiteral("|0") : QStringLiteral("0|") + sine;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=160x90:r=25:d=3").arg(p_colour), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc=%1:c=stereo:s=48000:d=3").arg(sound), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), p_path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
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
    qint64 mediaStartOfTheFirst()
    {
        QMutexLocker locker(&lock);
        qint64 start = -1;
        for (const Present &each : presents)
            if (each.deck == 0 && !each.mixed && each.timeUs >= 40000) {
                const qint64 at = each.ns - each.timeUs * 1000;
                start = start < 0 ? at : std::min(start, at);
            }
        return start;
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
        window.resize(160, 90);
        window.show();
        crossfader.programThread()->setOutputSurface(&window);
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
        const int tap = sound ? ProgramSoundBus::program()->addTap([&log](const ProgramSoundBlock &p_block) {
            log.heard(p_block);
        }) : 0;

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
        if (sound)
            ProgramSoundBus::program()->removeTap(tap);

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

    // An entry that waited long off air goes on air for its whole length:
    // its waiting first picture counts from when it is shown, not from its
    // decode (a third entry, loaded at once, was joined to straight away).
    void anEntryThatWaitedPlaysItsLength()
    {
        Crossfader crossfader;
        QVERIFY2(crossfader.gpuDevice(), "the program needs a graphics device");
        crossfader.setUniversalComponents(&m_components);
        gpu::RenderWindow window;
        window.resize(160, 90);
        window.show();
        crossfader.programThread()->setOutputSurface(&window);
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
