/*
 * Checks that PadCue opens a file on a spare deck ahead of the click and that take() then hands
 * over that very deck, loaded and stopped. The tests follow a cue to its possible ends: taken,
 * replaced, dropped, failed, given up for lost program frames, or held back while a watched deck
 * loads. Loading runs in the background, so they wait for settled() before they judge a status.
 * The state of the engine itself is read on its media thread through onMediaThread().
 */
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/padcue.h"
#include "support/readonthread.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A ceiling and no fixed delay: the waits end as soon as their condition holds.
constexpr int WaitMs = 15000;

bool settled(const DeckPlayer *p_player)
{
    // A failed load counts as settled too, so callers check which status they got. NoMedia does
    // not count, so waiting on an emptied spare would run into the timeout.
    const QMediaPlayer::MediaStatus status = p_player->mediaStatus();
    return status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia;
}

// The engine deck lives on its host's media thread: read there.
template<typename T>
T onMediaThread(DeckPlayerHost *p_host, const std::function<T(EngineDeckPlayer *)> &p_read)
{
    EngineDeckPlayer *engineDeck = p_host->engineDeck();
    // The lambda refers to locals of this call. That holds because the result is returned from
    // here, so the read is over by then.
    return readOnThreadOf<T>(engineDeck, [&] { return p_read(engineDeck); });
}

} // namespace

class TestPadCue : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void takeHandsOverTheFirstFrameDecoded_data();
    void takeHandsOverTheFirstFrameDecoded();
    void takeOfAnotherPathGivesNothing_data();
    void takeOfAnotherPathGivesNothing();
    void aNewCueReplacesTheEarlierOne();
    void aFailedCueIsOpenedCold();
    void lostProgramFramesDropTheCue();
    void nothingIsCuedWhileADeckLoads_data();
    void nothingIsCuedWhileADeckLoads();
};

void TestPadCue::cleanup()
{
    // Readers may close a little after their decks are gone, hence the wait. A reader left open
    // fails the test that left it and does not disturb the next one.
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
}

void TestPadCue::takeHandsOverTheFirstFrameDecoded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::newRow("H.264 and AAC") << QString::fromLatin1(TestMedia::Clip2s) << true << true;
    QTest::newRow("video only") << QString::fromLatin1(TestMedia::NoAudio2s) << true << false;
    QTest::newRow("ProRes") << QString::fromLatin1(TestMedia::ProRes) << true << true;
    // Without a picture there is no first frame to hand over, so the test expects an invalid one
    // here.
    QTest::newRow("sound only") << QString::fromLatin1(TestMedia::Wav) << false << true;
}

void TestPadCue::takeHandsOverTheFirstFrameDecoded()
{
    QFETCH(QString, file);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    OTVP_REQUIRE_MEDIA(file);
    const QString path = TestMedia::path(file);
    PadCue cue(false);
    QSignalSpy started(&cue, &PadCue::cueStarted);
    QSignalSpy taken(&cue, &PadCue::cueTaken);
    // The spare is made by the first cue; a new PadCue has none.
    QVERIFY(!cue.spare());
    cue.cue(path);
    DeckPlayerHost *spare = cue.spare();
    QVERIFY(spare && spare->engineDeck());
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toString(), path);
    QCOMPARE(cue.cuedPath(), path);
    QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);
    QCOMPARE(spare->mediaStatus(), QMediaPlayer::LoadedMedia);
    // Loaded but not started: the cue only prepares the deck.
    QCOMPARE(spare->playbackState(), QMediaPlayer::StoppedState);
    // The spare's reader yields to the decks on air until it is taken.
    const auto background = [](EngineDeckPlayer *p_deck) { return p_deck->engine()->isBackground(); };
    QVERIFY(onMediaThread<bool>(spare, background));

    // The caller owns what take() returns, which is why it goes into a unique_ptr and must have no
    // parent that would delete it as well.
    std::unique_ptr<DeckPlayerHost> player(cue.take(path));
    QVERIFY(!onMediaThread<bool>(player.get(), background));
    // The same object as the spare, so what it has loaded comes along.
    QCOMPARE(player.get(), spare);
    QVERIFY(!player->parent());
    QCOMPARE(taken.count(), 1);
    QVERIFY(cue.cuedPath().isEmpty());
    // The next spare comes with the next cue, not on the click.
    QVERIFY(!cue.spare());

    // Nothing is opened again: the picture and the sound are there already.
    QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
    QCOMPARE(player->source(), QUrl::fromLocalFile(path));
    QCOMPARE(player->hasVideo(), video);
    QCOMPARE(player->hasAudio(), audio);
    // The frame belongs to the engine, so it is fetched on the media thread. For video it is the
    // one at time 0, decoded before play() is called.
    const DecodedFrame first = onMediaThread<DecodedFrame>(
        player.get(), [](EngineDeckPlayer *p_deck) { return p_deck->engine()->currentFrame(); });
    QCOMPARE(first.isValid(), video);
    if (video)
        QCOMPARE(first.mediaTime(), 0.0);
    // Set up after loading, so that only the step to BufferedMedia is counted. If play() opened
    // the file again, further status changes would show up here.
    QSignalSpy status(player.get(), &DeckPlayer::mediaStatusChanged);
    player->play();
    QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first().first().value<QMediaPlayer::MediaStatus>(), QMediaPlayer::BufferedMedia);
    // The deck's own state could run ahead of the engine, so the engine is asked as well.
    QCOMPARE(onMediaThread<MediaEngine::State>(
                 player.get(), [](EngineDeckPlayer *p_deck) { return p_deck->engine()->state(); }),
             MediaEngine::State::Playing);
    // A second take finds nothing.
    QVERIFY(!cue.take(path));
}

void TestPadCue::takeOfAnotherPathGivesNothing_data()
{
    QTest::addColumn<QString>("cued");
    QTest::addColumn<QString>("taken");
    const QString clip = TestMedia::path(TestMedia::Clip2s);
    QTest::newRow("another file") << clip << TestMedia::path(TestMedia::NoAudio2s);
    QTest::newRow("no file") << clip << QString();
    // The reverse case: an empty path is cued, and a click on a real file must still get nothing.
    QTest::newRow("nothing cued") << QString() << clip;
}

void TestPadCue::takeOfAnotherPathGivesNothing()
{
    QFETCH(QString, cued);
    QFETCH(QString, taken);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
    PadCue cue(false);
    QSignalSpy dropped(&cue, &PadCue::cueDropped);
    cue.cue(cued);
    // May be null in the row that cues nothing; until the early return it is only compared.
    DeckPlayerHost *spare = cue.spare();
    QVERIFY(!cue.take(taken));
    // The cue stays for its own click.
    QCOMPARE(cue.spare(), spare);
    QCOMPARE(cue.cuedPath(), cued);
    QCOMPARE(dropped.count(), 0);
    // With an empty path there is no load to wait for, and settled() would have no deck to look
    // at.
    if (cued.isEmpty())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(settled(spare), WaitMs);
    std::unique_ptr<DeckPlayerHost> player(cue.take(cued));
    // The refused click has cost nothing: the first spare can still be taken with its own path.
    QCOMPARE(player.get(), spare);
}

void TestPadCue::aNewCueReplacesTheEarlierOne()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
    OTVP_REQUIRE_MEDIA(TestMedia::NoAudio2s);
    const QString first = TestMedia::path(TestMedia::Clip2s);
    const QString second = TestMedia::path(TestMedia::NoAudio2s);
    PadCue cue(false);
    QSignalSpy started(&cue, &PadCue::cueStarted);
    QSignalSpy dropped(&cue, &PadCue::cueDropped);
    cue.cue(first);
    // The same path again is no new cue: started stays at 1 and the load goes on undisturbed.
    cue.cue(first);
    QCOMPARE(started.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(settled(cue.spare()), WaitMs);

    cue.cue(second);
    QCOMPARE(dropped.count(), 1);
    // The signal names the path given up, not the one that takes its place.
    QCOMPARE(dropped.first().at(0).toString(), first);
    QCOMPARE(started.count(), 2);
    QCOMPARE(cue.cuedPath(), second);
    QVERIFY(!cue.take(first));
    QTRY_VERIFY_WITH_TIMEOUT(settled(cue.spare()), WaitMs);
    std::unique_ptr<DeckPlayerHost> player(cue.take(second));
    QVERIFY(player);
    QCOMPARE(player->source(), QUrl::fromLocalFile(second));
    // The second file has no sound and the first has, so this deck did load the second.
    QVERIFY(!player->hasAudio());

    cue.cue(first);
    cue.drop();
    // One drop from the replacement and one from drop(). The take in between is not counted as a
    // drop.
    QCOMPARE(dropped.count(), 2);
    QVERIFY(cue.cuedPath().isEmpty());
    // After drop() the spare deck is still there, but emptied.
    QCOMPARE(cue.spare()->mediaStatus(), QMediaPlayer::NoMedia);
    QVERIFY(!cue.take(first));
}

void TestPadCue::aFailedCueIsOpenedCold()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Text);
    const QString path = TestMedia::path(TestMedia::Text);
    PadCue cue(false);
    QSignalSpy dropped(&cue, &PadCue::cueDropped);
    cue.cue(path);
    QTRY_VERIFY_WITH_TIMEOUT(settled(cue.spare()), WaitMs);
    // A text file cannot be opened as media. The spare settles as InvalidMedia, and take() returns
    // null instead of a deck that cannot play.
    QCOMPARE(cue.spare()->mediaStatus(), QMediaPlayer::InvalidMedia);
    QVERIFY(!cue.take(path));
    QCOMPARE(dropped.count(), 1);
    QVERIFY(cue.cuedPath().isEmpty());
}

void TestPadCue::lostProgramFramesDropTheCue()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
    const QString path = TestMedia::path(TestMedia::Clip2s);
    // Starts above zero because the counter is a running total: only a rise during the cue
    // matters, not its value.
    auto lost = std::make_shared<std::atomic<quint64>>(7);
    PadCue cue(false);
    // The callback holds its own share of the counter, so the counter lives as long as the
    // callback may be called.
    cue.setLostFrameCounter([lost] { return lost->load(); });
    QSignalSpy dropped(&cue, &PadCue::cueDropped);
    cue.cue(path);
    QTRY_VERIFY_WITH_TIMEOUT(settled(cue.spare()), WaitMs);
    // Frames lost before the cue are not its doing.
    QTest::qWait(3 * PadCue::ProgramCheckMs);
    QCOMPARE(dropped.count(), 0);

    // From 7 to 8: a single lost frame is enough to give up the cue.
    ++*lost;
    QVERIFY(dropped.wait(WaitMs));
    QCOMPARE(dropped.first().at(0).toString(), path);
    QCOMPARE(dropped.first().at(1).toString(), QStringLiteral("the program lost frames"));
    QVERIFY(cue.cuedPath().isEmpty());
    QCOMPARE(cue.spare()->mediaStatus(), QMediaPlayer::NoMedia);
    QVERIFY(!cue.take(path));
}

void TestPadCue::nothingIsCuedWhileADeckLoads_data()
{
    QTest::addColumn<bool>("cueFirst");
    QTest::newRow("cue, then the deck loads") << true;
    QTest::newRow("the deck loads, then the cue") << false;
}

// The deck on air loads: the cue gives way, and comes back once it has loaded.
void TestPadCue::nothingIsCuedWhileADeckLoads()
{
    QFETCH(bool, cueFirst);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip2s);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip6s);
    const QString path = TestMedia::path(TestMedia::Clip2s);
    // Declared before the cue, so it is destroyed after it: the cue is handed a plain pointer to
    // this deck.
    EngineDeckPlayer deck(QStringLiteral("A"), false);
    PadCue cue(false);
    cue.watchDeck(&deck);
    QSignalSpy started(&cue, &PadCue::cueStarted);
    QSignalSpy dropped(&cue, &PadCue::cueDropped);
    if (cueFirst) {
        cue.cue(path);
        QCOMPARE(started.count(), 1);
    }
    deck.setSource(QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip6s)));
    // LoadingMedia is set before setSource() returns, so the cue gives way at once, with no turn
    // of the event loop.
    QCOMPARE(deck.mediaStatus(), QMediaPlayer::LoadingMedia);
    if (cueFirst) {
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().at(1).toString(), QStringLiteral("a deck on air loads"));
    } else {
        cue.cue(path);
    }
    // If the deck loaded first there may be no spare yet; if the cue came first, its spare has
    // been emptied.
    QVERIFY(!cue.spare() || cue.spare()->mediaStatus() == QMediaPlayer::NoMedia);
    QVERIFY(!cue.isCueing());
    QVERIFY(!cue.take(path));
    // The path is remembered although nothing is loaded for it, which lets the cue start later
    // without a new call.
    QCOMPARE(cue.cuedPath(), path);

    QTRY_VERIFY_WITH_TIMEOUT(settled(&deck), WaitMs);
    // With the cue first there are two starts, one before the deck's load and one after; otherwise
    // only the one that was held back.
    QCOMPARE(started.count(), cueFirst ? 2 : 1);
    QVERIFY(cue.isCueing());
    QTRY_VERIFY_WITH_TIMEOUT(settled(cue.spare()), WaitMs);
    std::unique_ptr<DeckPlayerHost> player(cue.take(path));
    QVERIFY(player);
    QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
}

OTVP_TEST_MAIN(TestPadCue)
#include "tst_padcue.moc"
