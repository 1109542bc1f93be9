#include "app/padcuewiring.h"
#include "base/threadrole.h"
#include "app/processexit.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "gpu/renderwindow.h"
#include "media/mediareader.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/padcue.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/counterclip.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"

#include <QApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int WaitMs = 15000;

bool settled(const DeckPlayer *p_player)
{
    const QMediaPlayer::MediaStatus status = p_player->mediaStatus();
    return status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia;
}

} // namespace

// A click on a pre-rolled pad: deck A takes the spare instead of opening the
// file, and the crossfader reports exactly what it reports for a cold open.
class TestCrossfaderPadCue : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Crossfader> m_crossfader;
    std::unique_ptr<gpu::RenderWindow> m_window;
    std::unique_ptr<PadCue> m_cue;
    QStringList m_events;
    QTemporaryDir m_dir;

    // As the routing clicks a single pad.
    void click(const QString &p_path)
    {
        m_crossfader->clean();
        m_crossfader->loadDeckA(p_path, 0);
        m_crossfader->play();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(counterclip::make(m_dir.filePath(QStringLiteral("counter.mp4")), counterclip::longGop()));
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_crossfader = std::make_unique<Crossfader>();
        if (!m_crossfader->gpuDevice())
            QSKIP("no GPU device");
        QVERIFY(m_crossfader->deckPlayer(Crossfader::DeckA));
        m_window = std::make_unique<gpu::RenderWindow>();
        m_window->resize(320, 180);
        m_window->show();
        m_crossfader->programThread()->setOutputSurface(m_window.get());
        m_cue = std::make_unique<PadCue>(false);
        m_cue->followProgram(m_crossfader.get());
        // A frame the program loses on a loaded machine would drop the cues
        // these functions take; that rule has its own test.
        m_cue->setLostFrameCounter([] { return quint64(0); });
        m_crossfader->setPadCue(m_cue.get());
        m_events.clear();
        const auto record = [this](const char *p_event) { return [this, p_event] { m_events << p_event; }; };
        connect(m_crossfader.get(), &Crossfader::playbackStarted, this, record("started"));
        connect(m_crossfader.get(), &Crossfader::playbackStopped, this, record("stopped"));
        connect(m_crossfader.get(), &Crossfader::playbackDeckAFinished, this, record("A finished"));
        connect(m_crossfader.get(), &Crossfader::playbackError, this, record("error"));
    }

    void cleanup()
    {
        if (m_crossfader) {
            m_crossfader->stop();
            m_crossfader->clean();
        }
        m_cue.reset();
        m_crossfader.reset();
        m_window.reset();
        m_env.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
    }

    void aClickOnTheCuedPadPlaysTheSpare_data()
    {
        QTest::addColumn<bool>("cued");
        QTest::addColumn<bool>("programBusy");
        QTest::newRow("cold") << false << false;
        QTest::newRow("cued") << true << false;
        // The clean queued there must not drop the first picture of the load after it.
        QTest::newRow("cold, program thread busy") << false << true;
        // The clean before the click still waits on the program thread when
        // the spare hands its first picture over again.
        QTest::newRow("cued, program thread busy") << true << true;
    }

    void aClickOnTheCuedPadPlaysTheSpare()
    {
        QFETCH(bool, cued);
        QFETCH(bool, programBusy);
        OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
        const QString path = TestMedia::path(TestMedia::SolidRed1s);
        QPointer<DeckPlayer> ownPlayer = m_crossfader->deckPlayer(Crossfader::DeckA);
        DeckPlayerHost *spare = nullptr;
        if (cued) {
            m_cue->cue(path);
            spare = m_cue->spare();
            QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);
        }
        QSignalSpy taken(m_cue.get(), &PadCue::cueTaken);

        QSemaphore programHeld;
        if (programBusy)
            ThreadRole::post(m_crossfader->programThread()->renderer(), [&programHeld] { programHeld.acquire(); });
        m_crossfader->clean();
        m_crossfader->loadDeckA(path, 0);
        if (programBusy) {
            QTest::qWait(200);
            programHeld.release();
        }
        QCOMPARE(taken.count(), cued ? 1 : 0);
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckA), cued ? spare : ownPlayer.data());
        QCOMPARE(m_crossfader->playerHost(Crossfader::DeckA)->source(), QUrl::fromLocalFile(path));
        // The first picture is on the output before play, as a cold load shows it.
        QTRY_VERIFY_WITH_TIMEOUT(nearColour(presentedCentre(m_crossfader->programThread()), QColor(255, 0, 0)), WaitMs);
        QVERIFY(m_events.isEmpty());
        m_crossfader->play();
        QTRY_VERIFY_WITH_TIMEOUT(m_events.contains("A finished"), WaitMs);
        QCOMPARE(m_events, (QStringList{"started", "stopped", "A finished"}));
        // The deck's own player has made room for the spare.
        if (cued)
            QTRY_VERIFY(ownPlayer.isNull());
        else
            QVERIFY(!ownPlayer.isNull());
    }

    // A trimmed pad is pre-rolled from its in point and its click takes
    // that cue; a cue of another part of the file is not taken.
    void aTrimmedPadTakesTheCueOfItsPart_data()
    {
        QTest::addColumn<int>("cuedIn"); // -1: nothing cued
        QTest::addColumn<int>("playedIn");
        QTest::addColumn<bool>("taken");
        QTest::newRow("cued from its in point") << 7 << 7 << true;
        QTest::newRow("cued whole, played trimmed") << 0 << 7 << false;
        QTest::newRow("cued trimmed, played whole") << 7 << 0 << false;
        QTest::newRow("cued from another in point") << 12 << 7 << false;
    }

    void aTrimmedPadTakesTheCueOfItsPart()
    {
        QFETCH(int, cuedIn);
        QFETCH(int, playedIn);
        QFETCH(bool, taken);
        const QString path = m_dir.filePath(QStringLiteral("counter.mp4"));
        QVERIFY(QFileInfo::exists(path));
        const auto rangeFrom = [](int p_frame) {
            PlayRange range;
            range.inMs = qint64(p_frame) * counterclip::FrameMs;
            return range;
        };
        m_cue->cue(path, rangeFrom(cuedIn));
        QTRY_VERIFY_WITH_TIMEOUT(settled(m_cue->spare()), WaitMs);
        QSignalSpy took(m_cue.get(), &PadCue::cueTaken);
        m_crossfader->clean();
        m_crossfader->setNextPlayRange(Crossfader::DeckA, rangeFrom(playedIn));
        m_crossfader->loadDeckA(path, 0);
        QCOMPARE(took.count(), taken ? 1 : 0);
        // The cue's first picture on the output is the played part's first frame.
        QTRY_VERIFY_WITH_TIMEOUT(counterclip::frameOf(presentedCentre(m_crossfader->programThread())) >= 0, WaitMs);
        QCOMPARE(counterclip::frameOf(presentedCentre(m_crossfader->programThread())), playedIn);
        QTest::qWait(100);
        QCOMPARE(counterclip::frameOf(presentedCentre(m_crossfader->programThread())), playedIn);
    }

    // Taken for the next entry of a playlist, the spare waits paused on its
    // first picture as a deck that loaded the file itself does.
    void aCuedNextEntryWaitsOnItsFirstPicture()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
        OTVP_REQUIRE_MEDIA(TestMedia::SolidBlue1s);
        UniversalComponents components;
        components.label = Playlist;
        components.scenario = PlaylistDecks;
        components.routing = DeckAB;
        m_crossfader->setUniversalComponents(&components);
        m_crossfader->setCrossfadeDuration(500);
        const QString next = TestMedia::path(TestMedia::SolidBlue1s);
        m_cue->cue(next);
        DeckPlayerHost *spare = m_cue->spare();
        QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);

        m_crossfader->loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
        m_crossfader->play();
        m_crossfader->loadDeckB(next, 0);
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckB), spare);
        QTRY_COMPARE_WITH_TIMEOUT(spare->playbackState(), QMediaPlayer::PausedState, WaitMs);
        QVERIFY(m_crossfader->currentDeckIsA());
        m_crossfader->stop();
        m_crossfader->setUniversalComponents(nullptr);
    }

    // A hovered trimmed pad is cued as it plays, and its click takes the cue.
    void aHoveredTrimmedPadIsCuedFromItsInPoint()
    {
        BoardSelector selector;
        PadCue *cue = PadCueWiring::create(&selector, m_crossfader.get(), &selector);
        QVERIFY(cue);
        SoundBoard *board = selector.addBoard(QStringLiteral("cues"));
        board->setHoverClockForTesting([] { return qint64(300); });
        pad *p = board->padAt(0, 0);
        const QString path = m_dir.filePath(QStringLiteral("counter.mp4"));
        p->setMedia(path);
        PadCueSettings settings;
        settings.inMs = 7 * counterclip::FrameMs;
        p->setCueSettings(settings);
        QSignalSpy started(cue, &PadCue::cueStarted);
        board->padHoverEntered(p);
        QVERIFY(started.wait(WaitMs));
        DeckPlayerHost *spare = cue->spare();
        QCOMPARE(spare->source(), settings.playRange().toUrl(path));
        QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);
        m_crossfader->clean();
        m_crossfader->setNextPlayRange(Crossfader::DeckA, settings.playRange());
        m_crossfader->loadDeckA(path, 0);
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckA), spare);
        QTRY_COMPARE_WITH_TIMEOUT(counterclip::frameOf(presentedCentre(m_crossfader->programThread())), 7, WaitMs);
        board->padHoverLeft(p);
    }

    // From the pointer resting on a pad to the deck taking its cue, as the
    // main window wires it.
    void aHoveredPadIsTakenByItsClick()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
        BoardSelector selector;
        PadCue *cue = PadCueWiring::create(&selector, m_crossfader.get(), &selector);
        QVERIFY(cue);
        SoundBoard *board = selector.addBoard(QStringLiteral("cues"));
        board->setHoverClockForTesting([] { return qint64(300); });
        pad *p = board->padAt(0, 0);
        const QString path = TestMedia::path(TestMedia::SolidRed1s);
        p->setMedia(path);
        QSignalSpy started(cue, &PadCue::cueStarted);
        board->padHoverEntered(p);
        QVERIFY(started.wait(WaitMs));
        QCOMPARE(cue->cuedPath(), path);
        DeckPlayerHost *spare = cue->spare();
        QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);

        click(path);
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckA), spare);
        QVERIFY(cue->cuedPath().isEmpty());
        board->padHoverLeft(p);
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckA), spare);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.contains("A finished"), WaitMs);
        m_crossfader->setPadCue(nullptr);
    }

    // The spare a click took is a deck on air from then on: its loads come first.
    void aCueGivesWayToTheDeckItWasTakenBy()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
        OTVP_REQUIRE_MEDIA(TestMedia::SolidBlue1s);
        OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
        const QString red = TestMedia::path(TestMedia::SolidRed1s);
        const QString blue = TestMedia::path(TestMedia::SolidBlue1s);
        m_cue->cue(red);
        QTRY_VERIFY_WITH_TIMEOUT(settled(m_cue->spare()), WaitMs);
        click(red);
        DeckPlayer *deckA = m_crossfader->deckPlayer(Crossfader::DeckA);
        QTRY_VERIFY_WITH_TIMEOUT(settled(deckA), WaitMs);

        m_cue->cue(blue);
        QTRY_VERIFY_WITH_TIMEOUT(settled(m_cue->spare()), WaitMs);
        QSignalSpy dropped(m_cue.get(), &PadCue::cueDropped);
        QSignalSpy started(m_cue.get(), &PadCue::cueStarted);
        click(TestMedia::path(TestMedia::Clip2s));
        QCOMPARE(m_crossfader->deckPlayer(Crossfader::DeckA), deckA);
        QVERIFY(dropped.wait(WaitMs));
        QCOMPARE(dropped.first().at(0).toString(), blue);
        QCOMPARE(dropped.first().at(1).toString(), QStringLiteral("a deck on air loads"));
        // Once the deck has loaded, the pointer's pad is cued again.
        QVERIFY(started.wait(WaitMs));
        QCOMPARE(started.first().at(0).toString(), blue);
        QCOMPARE(deckA->mediaStatus() == QMediaPlayer::LoadingMedia, false);
    }
};

int main(int argc, char *argv[])
{
    // No sound server: the engine runs on its monotonic clock.
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestCrossfaderPadCue test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    ProcessExit::leave(result);
}

#include "tst_crossfaderpadcue.moc"
