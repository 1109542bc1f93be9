#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "support/readonthread.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

int count(const QSignalSpy &p_spy, QMediaPlayer::MediaStatus p_status)
{
    return int(std::count_if(p_spy.cbegin(), p_spy.cend(), [p_status](const QList<QVariant> &p_arguments) {
        return p_arguments.at(0).value<QMediaPlayer::MediaStatus>() == p_status;
    }));
}

QString seen(const QSignalSpy &p_spy)
{
    QStringList statuses;
    for (const QList<QVariant> &each : p_spy)
        statuses << QString::number(int(each.at(0).value<QMediaPlayer::MediaStatus>()));
    return statuses.join(QLatin1Char(' '));
}

// The status of the player itself, read on its media thread.
QMediaPlayer::MediaStatus hostedStatus(const DeckPlayerHost &p_host)
{
    DeckPlayer *hosted = p_host.hosted();
    return readOnThreadOf<QMediaPlayer::MediaStatus>(hosted, [hosted] { return hosted->mediaStatus(); });
}

// Holds this thread, handling no events, until the player (on its own
// thread) has reached the end: its report of that then waits in our queue.
bool holdUntilTheEnd(const DeckPlayerHost &p_host)
{
    QElapsedTimer held;
    held.start();
    while (hostedStatus(p_host) != QMediaPlayer::EndOfMedia) {
        if (held.elapsed() > 15000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

class TestDeckPlayerHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playerLivesOnItsMediaThread();
    void endOfAnEarlierSourceIsDropped_data();
    void endOfAnEarlierSourceIsDropped();

private:
    TestEnvironment m_environment;
};

void TestDeckPlayerHost::initTestCase()
{
    QVERIFY(m_environment.isValid());
    if (!TestMedia::exists(TestMedia::Clip2s) || !TestMedia::exists(TestMedia::Clip3s))
        QFAIL("test media missing");
}

void TestDeckPlayerHost::playerLivesOnItsMediaThread()
{
    QPointer<QThread> media;
    {
        DeckPlayerHost host(QStringLiteral("T"), !QMediaDevices::audioOutputs().isEmpty());
        media = host.mediaThread();
        QVERIFY(media->isRunning());
        QVERIFY(media != QThread::currentThread());
        QCOMPARE(host.hosted()->thread(), media.data());
        // The engine's objects (its timers, its sound output) are made on that thread too.
        for (const QObject *each : host.engineDeck()->findChildren<QObject *>())
            QCOMPARE(each->thread(), media.data());
        QSignalSpy states(&host, &DeckPlayerHost::playbackStateChanged);
        host.setSource(QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip2s)));
        host.play();
        QTRY_COMPARE_WITH_TIMEOUT(host.playbackState(), QMediaPlayer::PlayingState, 10000);
        // A stop is in effect, and reported, when it returns.
        host.stop();
        QCOMPARE(host.playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::StoppedState);
    }
    QVERIFY(media.isNull());
}

void TestDeckPlayerHost::endOfAnEarlierSourceIsDropped_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced by another source") << true;
    QTest::newRow("unloaded") << false;
}

// The end of a clip reached while this thread was busy, and reported after
// the operator replaced or emptied the deck, must not end what came next.
void TestDeckPlayerHost::endOfAnEarlierSourceIsDropped()
{
    QFETCH(bool, replace);
    DeckPlayerHost host(QStringLiteral("T"), !QMediaDevices::audioOutputs().isEmpty());
    QSignalSpy statuses(&host, &DeckPlayerHost::mediaStatusChanged);
    host.setSource(QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip2s)));
    host.play();
    QTRY_VERIFY_WITH_TIMEOUT(host.playbackState() == QMediaPlayer::PlayingState, 10000);
    QVERIFY(holdUntilTheEnd(host));
    const QUrl next = QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip3s));
    statuses.clear();
    if (replace)
        host.setSource(next);
    else
        host.unload();
    if (replace)
        QTRY_VERIFY2_WITH_TIMEOUT(count(statuses, QMediaPlayer::LoadedMedia) >= 1 && host.mediaStatus() == QMediaPlayer::LoadedMedia, qPrintable(seen(statuses)), 10000);
    QTest::qWait(200);
    QCOMPARE(count(statuses, QMediaPlayer::EndOfMedia), 0);
    QCOMPARE(host.source(), replace ? next : QUrl());
    QCOMPARE(host.mediaStatus(), replace ? QMediaPlayer::LoadedMedia : QMediaPlayer::NoMedia);
}

OTVP_TEST_MAIN(TestDeckPlayerHost)
#include "tst_deckplayerhost.moc"
