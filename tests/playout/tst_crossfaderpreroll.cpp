#include "base/threadrole.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "cartwall/universalcomponents.h"
#include "support/deckframes.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

// The entry after the one on air waits paused on its first frame, so that a
// join only has to start it; the crossfader's reports keep their order.
class TestCrossfaderPreroll : public BoardTestCase
{
    Q_OBJECT

private slots:
    void nextEntryWaitsOnItsFirstFrame_data()
    {
        QTest::addColumn<int>("crossfadeMs");
        QTest::newRow("cut") << 0;
        QTest::newRow("crossfade") << 500;
    }

    void nextEntryWaitsOnItsFirstFrame()
    {
        QFETCH(int, crossfadeMs);

        UniversalComponents components;
        components.label = Playlist;
        components.scenario = PlaylistDecks;
        components.routing = DeckAB;
        Crossfader crossfader;
        crossfader.setUniversalComponents(&components);
        crossfader.setCrossfadeDuration(crossfadeMs);

        // Frames reach the sink on the backend's thread.
        std::atomic<int> framesOfB{0};
        connectDeckFrames(crossfader, Crossfader::DeckB, this, [&framesOfB] { ++framesOfB; });
        DeckPlayerHost *hostB = crossfader.playerHost(Crossfader::DeckB);
        QStringList events;
        connect(hostB, &DeckPlayerHost::playbackStateChanged, this,
                [&events](QMediaPlayer::PlaybackState p_state) { events << QStringLiteral("B %1").arg(int(p_state)); });
        int framesOfBAtTheJoin = -1;
        const auto record = [&events](const char *p_event) { events << QString::fromLatin1(p_event); };
        connect(&crossfader, &Crossfader::playlistDeckAFinished, this, [&] {
            framesOfBAtTheJoin = framesOfB;
            record("A finished");
        });
        connect(&crossfader, &Crossfader::playlistTransitionFinished, this, [&] { record("transition"); });
        connect(&crossfader, &Crossfader::playbackDeckBFinished, this, [&] { record("B ended"); });
        QSignalSpy ended(&crossfader, &Crossfader::playbackDeckBFinished);
        // Emptying the leaving player waits for its media thread: the coming deck is on air by then.
        QList<bool> deckAOnAirWhenEmptied;
        connect(crossfader.playerHost(Crossfader::DeckA), &DeckPlayerHost::mediaStatusChanged, this,
                [&](QMediaPlayer::MediaStatus p_status) {
                    if (p_status == QMediaPlayer::NoMedia && !events.isEmpty())
                        deckAOnAirWhenEmptied << crossfader.currentDeckIsA();
                });

        crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
        crossfader.play();
        crossfader.loadDeckB(TestMedia::path(TestMedia::SolidBlue1s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(hostB->playbackState(), QMediaPlayer::PausedState, 5000);
        // Paused long before the join, and its first frame already handed over.
        QVERIFY(crossfader.currentDeckIsA());
        QTRY_VERIFY_WITH_TIMEOUT(framesOfB > 0, 5000);
        QVERIFY(crossfader.currentDeckIsA());

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        const QString paused = QStringLiteral("B %1").arg(int(QMediaPlayer::PausedState));
        const QString playing = QStringLiteral("B %1").arg(int(QMediaPlayer::PlayingState));
        const qsizetype join = events.indexOf(QStringLiteral("A finished"));
        QVERIFY2(events.indexOf(paused) >= 0 && events.indexOf(paused) < join, qPrintable(events.join(", ")));
        QVERIFY2(events.indexOf(playing) > events.indexOf(paused), qPrintable(events.join(", ")));
        QVERIFY(framesOfBAtTheJoin > 0);
        // The playlist's reports, in their order, each once.
        QStringList reports;
        for (const QString &each : std::as_const(events)) {
            if (!each.startsWith(QLatin1String("B ")) || each == QLatin1String("B ended"))
                reports << each;
        }
        QCOMPARE(reports, (QStringList{QStringLiteral("A finished"), QStringLiteral("transition"),
                                       QStringLiteral("B ended")}));
        QVERIFY(!crossfader.currentDeckIsA());
        QCOMPARE(deckAOnAirWhenEmptied, QList<bool>{false});
        crossfader.clean();
    }

    // The next entry can finish loading only after the mix into it has
    // started it (its media thread was busy): it must play on, not wait
    // paused on its first frame under the mix and then on air.
    void entryStartedBeforeItsLoadIsReportedPlaysOn()
    {
        UniversalComponents components;
        components.label = Playlist;
        components.scenario = PlaylistDecks;
        components.routing = DeckAB;
        Crossfader crossfader;
        crossfader.setUniversalComponents(&components);
        crossfader.setCrossfadeDuration(1000);
        QSignalSpy mixing(&crossfader, &Crossfader::crossfadeProgressChanged);
        QSignalSpy transitions(&crossfader, &Crossfader::playlistTransitionFinished);
        DeckPlayerHost *hostA = crossfader.playerHost(Crossfader::DeckA);
        DeckPlayerHost *hostB = crossfader.playerHost(Crossfader::DeckB);

        crossfader.loadDeckA(TestMedia::path(TestMedia::Clip3s), 0);
        crossfader.play();
        // Past the point where the mix would start: it waits for the next entry.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("BLOCKED: Deck B has no valid media")));
        QTRY_VERIFY_WITH_TIMEOUT(hostA->position() > 2100, 10000);
        crossfader.loadDeckB(TestMedia::path(TestMedia::Clip3s), 0);
        QSemaphore gate;
        ThreadRole::post(hostB->hosted(), [&gate] { gate.acquire(); });
        QTRY_VERIFY_WITH_TIMEOUT(!mixing.isEmpty(), 5000);
        gate.release();

        QTRY_COMPARE_WITH_TIMEOUT(transitions.count(), 1, 10000);
        QVERIFY(!crossfader.currentDeckIsA());
        QTRY_VERIFY2_WITH_TIMEOUT(hostB->position() > 1500,
                                  qPrintable(QStringLiteral("deck B at %1 ms, state %2")
                                                 .arg(hostB->position())
                                                 .arg(int(hostB->playbackState()))),
                                  10000);
        QCOMPARE(hostB->playbackState(), QMediaPlayer::PlayingState);
        crossfader.clean();
    }

    void singlePadIsNeverPrerolled()
    {
        // Without a playlist the second deck is not the next entry: it stays stopped.
        UniversalComponents components;
        Crossfader crossfader;
        crossfader.setUniversalComponents(&components);
        QSignalSpy loaded(crossfader.playerHost(Crossfader::DeckB), &DeckPlayerHost::mediaStatusChanged);
        crossfader.loadDeckB(TestMedia::path(TestMedia::SolidBlue1s), 0);
        QTRY_VERIFY_WITH_TIMEOUT(crossfader.playerHost(Crossfader::DeckB)->mediaStatus() == QMediaPlayer::LoadedMedia,
                                 5000);
        QTest::qWait(300);
        QCOMPARE(crossfader.playerHost(Crossfader::DeckB)->playbackState(), QMediaPlayer::StoppedState);
        crossfader.clean();
    }
};

OTVP_TEST_MAIN(TestCrossfaderPreroll)
#include "tst_crossfaderpreroll.moc"
