#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/universalcomponents.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

#include <atomic>
#include <memory>

// The entry after the one on air waits paused on its first frame, so that a
// join only has to start it; the crossfader's reports keep their order.
class TestCrossfaderPreroll : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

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
        connect(
            crossfader.videoSink(Crossfader::DeckB), &QVideoSink::videoFrameChanged, this,
            [&framesOfB](const QVideoFrame &p_frame) {
                if (p_frame.isValid())
                    ++framesOfB;
            },
            Qt::DirectConnection);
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
