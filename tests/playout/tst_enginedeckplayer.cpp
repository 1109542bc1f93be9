/*
 * Drives an EngineDeckPlayer through load, play, pause, stop, restart, cue and unload, and checks
 * the order of its reports, its positions, the frames it hands out, its sound levels and its
 * thread shutdown. A recorder turns the deck's signals into a list of words that is compared with
 * an expected string. Timing tests use a deck whose clock is moved by hand, so media time advances
 * in chosen steps, while other tests run in real time. Frames can be received on a separate thread
 * to check the hand-over. Waiting is done by polling while the event loop runs, because queued
 * reports arrive only then.
 */
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "support/manualclock.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QMediaDevices>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Upper bound in milliseconds for a single wait. Waits return as soon as their condition holds, so
// the full time is spent only on a step that fails.
constexpr int WaitMs = 15000;

// Everything a deck reported, in order, as short words; positions apart.
class Recorder : public QObject
{
public:
    // Must be built before the deck gets a source, or the first LoadingMedia is missed. The
    // recorder is the context object of the connections, so they end when it is destroyed.
    explicit Recorder(DeckPlayer *p_player)
    {
        connect(p_player, &DeckPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState p_state) {
            reports << QString::fromLatin1(QMetaEnum::fromType<QMediaPlayer::PlaybackState>().valueToKey(p_state));
        });
        connect(p_player, &DeckPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus p_status) {
            reports << QString::fromLatin1(QMetaEnum::fromType<QMediaPlayer::MediaStatus>().valueToKey(p_status));
        });
        connect(p_player, &DeckPlayer::errorOccurred, this, [this](QMediaPlayer::Error p_error, const QString &p_text) {
            // Errors go into the same list as states and statuses, so their place in the order is
            // checked too: a failed load must give InvalidMedia before ResourceError.
            reports << QString::fromLatin1(QMetaEnum::fromType<QMediaPlayer::Error>().valueToKey(p_error));
            errorTexts << p_text;
        });
        connect(p_player, &DeckPlayer::positionChanged, this, [this](qint64 p_position) { positions << p_position; });
    }

    QStringList reports;
    QStringList errorTexts;
    // Kept out of the reports because the number of position signals depends on timing, which
    // would make an exact comparison impossible.
    QList<qint64> positions;
};

// The condition is tested before the clock, so one that already holds returns without running the
// event loop. Between tests qWait processes events, which lets queued signals reach the recorder.
bool waitFor(const std::function<bool()> &p_condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!p_condition()) {
        if (waited.elapsed() > WaitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// InvalidMedia counts as settled, so a file that fails to load goes on to its operations instead
// of running into the timeout.
bool settled(const DeckPlayer &p_player)
{
    const QMediaPlayer::MediaStatus status = p_player.mediaStatus();
    return status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia;
}

// The recorded position is checked as well as the state, so that time has really moved. The empty
// check must come before last(), which needs at least one entry.
bool playingFor(const DeckPlayer &p_player, const Recorder &p_recorder, qint64 p_ms)
{
    return p_player.playbackState() == QMediaPlayer::PlayingState && !p_recorder.positions.isEmpty()
           && p_recorder.positions.last() >= p_ms;
}

bool ended(const DeckPlayer &p_player)
{
    return p_player.mediaStatus() == QMediaPlayer::EndOfMedia;
}

// One operator's sequence on a deck, waiting for each step's outcome.
bool runOperations(const QString &p_operations, const QString &p_path, DeckPlayer &p_player, Recorder &p_recorder)
{
    p_player.setSource(QUrl::fromLocalFile(p_path));
    if (!waitFor([&] { return settled(p_player); }))
        return false;
    for (const QString &operation : p_operations.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Stays true for stop and unload, which are not waited for here. Their effects are caught
        // by the short wait after the loop.
        bool done = true;
        if (operation == QLatin1String("play")) {
            p_player.play();
            // A source that failed to load never reaches PlayingState. Waiting for it would use up
            // the whole limit and fail the row, so play is just called and must add no reports.
            if (p_player.mediaStatus() != QMediaPlayer::InvalidMedia)
                done = waitFor([&] { return playingFor(p_player, p_recorder, 300); });
        } else if (operation == QLatin1String("end")) {
            p_player.play();
            done = waitFor([&] { return ended(p_player); });
        } else if (operation == QLatin1String("restart")) {
            // The end of the first pass left a position near 2000, which would satisfy the 300 ms
            // condition at once. Clearing makes the wait depend on the second pass.
            p_recorder.positions.clear();
            p_player.restart();
            done = waitFor([&] { return playingFor(p_player, p_recorder, 300); });
        } else if (operation == QLatin1String("stop")) {
            p_player.stop();
        } else if (operation == QLatin1String("unload")) {
            p_player.unload();
        }
        if (!done)
            return false;
    }
    // Whatever was still on its way arrives.
    QTest::qWait(150);
    return true;
}

bool hasAudioDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

// An engine deck without a device, paced by a clock the test moves.
struct ClockedDeck
{
    // The clock is put in place before a source is loaded, so playback follows it from the first
    // frame.
    ClockedDeck() { deck.engine()->setClock(&clock); }

    // Moves the clock to p_seconds and waits until the deck has reported it.
    bool advanceTo(double p_seconds)
    {
        clock.setSeconds(p_seconds);
        // Rounded, not truncated: a product such as 1.999 * 1000.0 may fall just below the whole
        // number. The end of the media also ends the wait, so callers that need the deck still
        // playing check the status themselves.
        const qint64 ms = qRound64(p_seconds * 1000.0);
        return waitFor([&] {
            return deck.mediaStatus() == QMediaPlayer::EndOfMedia
                   || (!recorder.positions.isEmpty() && recorder.positions.last() >= ms);
        });
    }

    // Calls play without waiting for the load, so the deck has to keep the request and start once
    // the source is ready.
    bool loadAndPlay(const QString &p_file)
    {
        deck.setSource(QUrl::fromLocalFile(TestMedia::path(p_file)));
        deck.play();
        return waitFor([&] { return deck.playbackState() == QMediaPlayer::PlayingState; });
    }

    // Members are destroyed in reverse order: the recorder, then the deck, then the clock. The
    // engine holds the clock's address, so the clock has to stay declared before the deck.
    ManualClock clock;
    EngineDeckPlayer deck{QStringLiteral("T"), false};
    Recorder recorder{&deck};
};

// Takes frames on a thread of its own, as the program thread will.
class FrameTaker : public QObject
{
public:
    FrameTaker() { moveToThread(&thread); thread.start(); }
    // Waits for the thread to finish, so no frame handler is still running when the counters are
    // destroyed.
    ~FrameTaker() override { thread.quit(); thread.wait(); }

    void take(EngineDeckPlayer *p_deck)
    {
        // With this object as context, Qt queues the call to the thread it was moved to. The
        // handler compares the current thread to prove it, and counts a frame on another thread,
        // an invalid one or one without planes as wrong.
        connect(p_deck, &EngineDeckPlayer::frameReady, this, [this](const DecodedFrame &p_frame) {
            if (QThread::currentThread() == &thread && p_frame.isValid() && p_frame.planeCount() > 0) {
                ++taken;
                lastMediaMs = qRound64(p_frame.mediaTime() * 1000.0);
            } else
                ++wrong;
        });
    }

    QThread thread;
    // Atomic because the taker's thread writes these while the test thread reads them.
    std::atomic<int> taken{0};
    std::atomic<int> wrong{0};
    // Starts at -1 because 0 is a real value, the media time of the first picture.
    std::atomic<qint64> lastMediaMs{-1};
};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestEngineDeckPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void reportsAsQtsPlayerDoes_data();
    void reportsAsQtsPlayerDoes();
    void positionsRiseAndTheEndIsTheLastFramesEnd_data();
    void positionsRiseAndTheEndIsTheLastFramesEnd();
    void restartPlaysTheSameSourceAgain();
    void pauseWaitsAndPlayGoesOn();
    void framesGoToAnotherThreadInTheirOwnFormat();
    void framesLeaveAheadWithTheirDueTimes();
    void levelsComeFromThePlayedSound();
    void cueShowsTheFirstFrameAndWaits();
    void noReportOfAnEarlierSource_data();
    void noReportOfAnEarlierSource();
    void shutdownLeavesNoThread();

private:
    TestEnvironment m_environment;
};

void TestEngineDeckPlayer::initTestCase()
{
    // A failure in initTestCase makes QtTest skip the test functions, so a broken setup shows up
    // once and not as many timeouts.
    QVERIFY(m_environment.isValid());
    if (!TestMedia::exists(TestMedia::Clip2s) || !TestMedia::exists(TestMedia::Tone2s))
        QFAIL("test media missing");
}

// No reader thread of a test may report into the next one.
void TestEngineDeckPlayer::cleanup()
{
    // Runs after each test function and each data row. Readers may finish a little after their
    // deck is gone, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
}

void TestEngineDeckPlayer::reportsAsQtsPlayerDoes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("expected");
    // Qt's player gave the same, except where it was known to go wrong; those
    // rows are also checked through the deck's host on its media thread.
    QTest::addColumn<bool>("hostedToo");
    // The expected strings are built from pieces, and those appended to another start with a
    // space, so the result matches reports joined by single spaces. "play unload" becomes
    // "LoadingMedia LoadedMedia PlayingState BufferedMedia StoppedState LoadedMedia NoMedia".
    const QString loaded = QStringLiteral("LoadingMedia LoadedMedia");
    const QString played = loaded + QStringLiteral(" PlayingState BufferedMedia");
    const QString stopped = QStringLiteral(" StoppedState LoadedMedia");
    // The deck is already stopped at the end of its media, so a stop after it adds LoadedMedia but
    // no second StoppedState.
    const QString ended = played + QStringLiteral(" StoppedState EndOfMedia");
    for (const char *file : {TestMedia::Clip2s, TestMedia::NoAudio2s, TestMedia::Wav}) {
        QTest::addRow("%s: load", file) << file << QString() << loaded << true;
        QTest::addRow("%s: play stop play stop", file)
            << file << QStringLiteral("play stop play stop")
            << played + stopped + QStringLiteral(" PlayingState BufferedMedia") + stopped << true;
        QTest::addRow("%s: play to the end", file) << file << QStringLiteral("end") << ended << true;
        QTest::addRow("%s: play unload", file)
            << file << QStringLiteral("play unload") << played + stopped + QStringLiteral(" NoMedia") << true;
        // Qt's player may report its end once more after the stop.
        QTest::addRow("%s: end stop", file)
            << file << QStringLiteral("end stop") << ended + QStringLiteral(" LoadedMedia") << false;
        // Qt's player reopens the file, reporting NoMedia and LoadingMedia on the way.
        QTest::addRow("%s: end restart stop", file)
            << file << QStringLiteral("end restart stop")
            << ended + QStringLiteral(" PlayingState BufferedMedia") + stopped << false;
    }
    // Qt's player reports these as loaded after its error, and then playing.
    const QString failed = QStringLiteral("LoadingMedia InvalidMedia ResourceError");
    // The play after the failure must leave no trace: no PlayingState and no second error.
    QTest::addRow("missing file") << QStringLiteral("missing.mp4") << QStringLiteral("play") << failed << false;
    QTest::addRow("text file") << QString::fromLatin1(TestMedia::Text) << QStringLiteral("play") << failed << false;
    QTest::addRow("empty file") << QString::fromLatin1(TestMedia::Empty) << QStringLiteral("play") << failed << false;
}

void TestEngineDeckPlayer::reportsAsQtsPlayerDoes()
{
    QFETCH(QString, file);
    QFETCH(QString, operations);
    QFETCH(QString, expected);
    QFETCH(bool, hostedToo);
    const QString path = TestMedia::path(file);
    // The hosted deck and its recorder live in this block, so they are gone before the engine deck
    // opens the same file.
    if (hostedToo) {
        DeckPlayerHost hosted(QStringLiteral("H"), hasAudioDevice());
        Recorder recorder(&hosted);
        QVERIFY2(runOperations(operations, path, hosted, recorder),
                 qPrintable(recorder.reports.join(QLatin1Char(' '))));
        QCOMPARE(recorder.reports.join(QLatin1Char(' ')), expected);
    }
    EngineDeckPlayer engine(QStringLiteral("E"), hasAudioDevice());
    Recorder recorder(&engine);
    QVERIFY2(runOperations(operations, path, engine, recorder), qPrintable(recorder.reports.join(QLatin1Char(' '))));
    QCOMPARE(recorder.reports.join(QLatin1Char(' ')), expected);
    // Selects the three failing rows, as the other expected strings end in LoadedMedia, EndOfMedia
    // or NoMedia.
    if (expected.endsWith(QLatin1String("Error"))) {
        QCOMPARE(recorder.errorTexts.size(), 1);
        QVERIFY(!recorder.errorTexts.first().isEmpty());
        QCOMPARE(engine.playbackState(), QMediaPlayer::StoppedState);
    }
}

void TestEngineDeckPlayer::positionsRiseAndTheEndIsTheLastFramesEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("lastFrameEndMs");
    QTest::addColumn<qint64>("framePeriodMs");
    // 50 pictures of 40 ms: the last one starts at 1960 and its time is over at 2000.
    QTest::newRow("H.264 and AAC") << QString::fromLatin1(TestMedia::Clip2s) << qint64(2000) << qint64(40);
    QTest::newRow("pictures only") << QString::fromLatin1(TestMedia::NoAudio2s) << qint64(2000) << qint64(40);
    QTest::newRow("ProRes") << QString::fromLatin1(TestMedia::ProRes) << qint64(2000) << qint64(40);
}

// Every step of the clock is reported as a rising position, and the end
// comes when the last picture's time is over, not before.
void TestEngineDeckPlayer::positionsRiseAndTheEndIsTheLastFramesEnd()
{
    QFETCH(QString, file);
    QFETCH(qint64, lastFrameEndMs);
    QFETCH(qint64, framePeriodMs);
    ClockedDeck clocked;
    QVERIFY(clocked.loadAndPlay(file));
    QCOMPARE(clocked.deck.duration(), lastFrameEndMs);
    // Created once the deck is playing, so BufferedMedia must already have been reported. A status
    // change before the end then fails the test.
    QSignalSpy statuses(&clocked.deck, &DeckPlayer::mediaStatusChanged);
    // Shorter than a picture's 40 ms, so positions have to follow the clock and not just the
    // starts of pictures.
    const qint64 stepMs = 30;
    // Runs from 30 to 1950, since 1980 is no longer below 2000 - 20. That makes 65 steps, followed
    // by one at 1999 and the end at 2000.
    for (qint64 at = stepMs; at < lastFrameEndMs - framePeriodMs / 2; at += stepMs)
        QVERIFY2(clocked.advanceTo(at / 1000.0), qPrintable(QString::number(at)));
    QVERIFY(clocked.advanceTo((lastFrameEndMs - 1) / 1000.0));
    // Gives an end that comes too early time to show up. At 1999 the last picture still has 1 ms
    // to run.
    QTest::qWait(50);
    QCOMPARE(clocked.deck.mediaStatus(), QMediaPlayer::BufferedMedia);
    QVERIFY(statuses.isEmpty());
    // Set directly because advanceTo could return on the position 2000 before the status has
    // changed.
    clocked.clock.setSeconds(lastFrameEndMs / 1000.0);
    QTRY_COMPARE_WITH_TIMEOUT(clocked.deck.mediaStatus(), QMediaPlayer::EndOfMedia, WaitMs);
    const QList<qint64> &positions = clocked.recorder.positions;
    // At least 2000 / 30 = 66 positions; the steps above wait for 67 between them.
    QVERIFY(positions.size() >= int(lastFrameEndMs / stepMs));
    // Strictly rising, so a repeated position fails as well.
    for (int i = 1; i < positions.size(); ++i)
        QVERIFY2(positions.at(i) > positions.at(i - 1), qPrintable(QString::number(i)));
    QCOMPARE(positions.last(), lastFrameEndMs);
}

// A prerolled playlist entry waits paused; the join only resumes it.
void TestEngineDeckPlayer::pauseWaitsAndPlayGoesOn()
{
    ClockedDeck clocked;
    QVERIFY(clocked.loadAndPlay(QString::fromLatin1(TestMedia::Clip2s)));
    QVERIFY(clocked.advanceTo(0.3));
    QSignalSpy states(&clocked.deck, &DeckPlayer::playbackStateChanged);
    clocked.deck.pause();
    // Compared without a wait: pause, and play below, must change the state before they return.
    QCOMPARE(clocked.deck.playbackState(), QMediaPlayer::PausedState);
    // Pausing a paused deck must not report again, so the count stays at 1.
    clocked.deck.pause();
    QCOMPARE(states.count(), 1);
    clocked.deck.play();
    QCOMPARE(clocked.deck.playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PlayingState);
    QVERIFY(clocked.advanceTo(0.6));
    QCOMPARE(clocked.deck.mediaStatus(), QMediaPlayer::BufferedMedia);
}

// A loop's restart keeps the source open and plays it from its start again.
void TestEngineDeckPlayer::restartPlaysTheSameSourceAgain()
{
    ClockedDeck clocked;
    FrameTaker taker;
    taker.take(&clocked.deck);
    QVERIFY(clocked.loadAndPlay(QString::fromLatin1(TestMedia::NoAudio2s)));
    clocked.clock.setSeconds(2.0);
    QTRY_COMPARE_WITH_TIMEOUT(clocked.deck.mediaStatus(), QMediaPlayer::EndOfMedia, WaitMs);
    // Picture 49 starts at 49 * 40 = 1960 ms. The clock jumped straight from 0 to the end, yet the
    // last picture must still be handed out.
    QTRY_COMPARE_WITH_TIMEOUT(taker.lastMediaMs.load(), qint64(1960), WaitMs);
    const QUrl source = clocked.deck.source();
    clocked.recorder.positions.clear();
    clocked.deck.restart();
    QCOMPARE(clocked.deck.playbackState(), QMediaPlayer::PlayingState);
    // The default of -1 makes a missing report fail. The list was cleared just before, so restart
    // itself must have reported position 0 by the time it returns.
    QCOMPARE(clocked.recorder.positions.value(0, -1), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(taker.lastMediaMs.load(), qint64(0), WaitMs);
    QVERIFY(clocked.advanceTo(1.0));
    // Picture 25 starts at 25 * 40 = 1000 ms, which shows that media time counts from the start
    // again on the second pass.
    QTRY_COMPARE_WITH_TIMEOUT(taker.lastMediaMs.load(), qint64(1000), WaitMs);
    QCOMPARE(clocked.deck.source(), source);
    QCOMPARE(clocked.deck.mediaStatus(), QMediaPlayer::BufferedMedia);
    QCOMPARE(taker.wrong.load(), 0);
}

void TestEngineDeckPlayer::framesGoToAnotherThreadInTheirOwnFormat()
{
    ClockedDeck clocked;
    FrameTaker taker;
    taker.take(&clocked.deck);
    QVERIFY(clocked.loadAndPlay(QString::fromLatin1(TestMedia::Clip2s)));
    // Stops 1 ms before each picture ends: 39, 79 and so on up to 1999. Each stop lies in the next
    // picture's time, so none of the 50 is jumped over.
    for (int frame = 1; frame <= 50; ++frame)
        QVERIFY(clocked.advanceTo(frame * 0.04 - 0.001));
    clocked.clock.setSeconds(2.0);
    QTRY_COMPARE_WITH_TIMEOUT(clocked.deck.mediaStatus(), QMediaPlayer::EndOfMedia, WaitMs);
    // Polled because the frames are counted on the other thread, which may lag behind the end
    // status.
    QTRY_COMPARE_WITH_TIMEOUT(taker.taken.load(), 50, WaitMs);
    QCOMPARE(taker.wrong.load(), 0);
}

// On its own clock the deck hands pictures out before they are due, each
// with the wall time it is due at, a frame's duration after the one before.
void TestEngineDeckPlayer::framesLeaveAheadWithTheirDueTimes()
{
    // Gets neither a device nor a manual clock, so this test runs in real time.
    EngineDeckPlayer deck(QStringLiteral("T"), false);
    QCOMPARE(deck.engine()->handOutAhead(), EngineDeckPlayer::DefaultHandOutAheadMs / 1000.0);
    QList<qint64> dues;
    qint64 mostAheadNs = 0;
    connect(&deck, &EngineDeckPlayer::frameReady, this, [&](const DecodedFrame &p_frame) {
        if (p_frame.dueNs() == 0)
            return; // the first picture, shown as it comes
        dues << p_frame.dueNs();
        // Measured on arrival, so time spent in the event queue shortens the lead. Keeping the
        // largest value means a few late deliveries do not fail the test.
        mostAheadNs = std::max(mostAheadNs, p_frame.dueNs() - DecodedFrame::steadyNowNs());
    });
    deck.setSource(QUrl::fromLocalFile(TestMedia::path(QString::fromLatin1(TestMedia::Clip2s))));
    deck.play();
    QTRY_VERIFY_WITH_TIMEOUT(dues.size() >= 25, WaitMs);
    deck.stop();
    // Due times must be 40 ms apart, give or take 2 ms. They are compared with each other and not
    // with their arrival, so a busy test thread does not disturb them.
    for (int i = 1; i < dues.size(); ++i)
        QVERIFY2(qAbs(dues.at(i) - dues.at(i - 1) - 40000000) < 2000000,
                 qPrintable(QStringLiteral("frame %1: %2 ns after the one before").arg(i).arg(dues.at(i) - dues.at(i - 1))));
    QVERIFY2(mostAheadNs > 20000000, qPrintable(QString::number(mostAheadNs)));
}

void TestEngineDeckPlayer::levelsComeFromThePlayedSound()
{
    ClockedDeck clocked;
    QSignalSpy levels(&clocked.deck, &EngineDeckPlayer::levelsChanged);
    QVERIFY(clocked.loadAndPlay(QString::fromLatin1(TestMedia::Tone2s)));
    QVERIFY(clocked.advanceTo(1.0));
    QTRY_VERIFY_WITH_TIMEOUT(levels.size() >= 10, WaitMs);
    // A sine of amplitude 0.5 peaks at -6.02 dBFS.
    const float left = levels.last().at(0).toFloat();
    const float right = levels.last().at(1).toFloat();
    // 20 * log10(0.5) is about -6.02. The window of half a decibel accepts peaks between about
    // 0.47 and 0.53 of full scale, on both channels.
    QVERIFY2(qAbs(left + 6.02f) < 0.5f && qAbs(right + 6.02f) < 0.5f,
             qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
}

void TestEngineDeckPlayer::cueShowsTheFirstFrameAndWaits()
{
    ClockedDeck clocked;
    FrameTaker taker;
    taker.take(&clocked.deck);
    // Takes a plain path where setSource takes a URL; source() must still give back the matching
    // file URL.
    clocked.deck.cue(TestMedia::path(TestMedia::Clip2s));
    QTRY_COMPARE_WITH_TIMEOUT(clocked.deck.mediaStatus(), QMediaPlayer::LoadedMedia, WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(taker.taken.load(), 1, WaitMs);
    QVERIFY(clocked.deck.hasVideo());
    QVERIFY(clocked.deck.hasAudio());
    QCOMPARE(clocked.deck.source(), QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip2s)));
    // One second would be worth 25 pictures if the deck were playing. The cued deck must ignore
    // it, so the count stays at 1 after the wait.
    clocked.clock.setSeconds(1.0);
    QTest::qWait(100);
    QCOMPARE(taker.taken.load(), 1);
    QCOMPARE(clocked.deck.playbackState(), QMediaPlayer::StoppedState);
    clocked.deck.play();
    QCOMPARE(clocked.deck.playbackState(), QMediaPlayer::PlayingState);
}

void TestEngineDeckPlayer::noReportOfAnEarlierSource_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced by another source") << true;
    QTest::newRow("unloaded") << false;
}

// The end of a clip whose time ran out while this thread was busy must not
// end what the deck was given next.
void TestEngineDeckPlayer::noReportOfAnEarlierSource()
{
    QFETCH(bool, replace);
    ClockedDeck clocked;
    QVERIFY(clocked.loadAndPlay(QString::fromLatin1(TestMedia::Clip2s)));
    QVERIFY(clocked.advanceTo(1.9));
    // Past the end of the 2 s clip. The thread then sleeps without running its event loop, so the
    // reports stay queued while the deck gets its next order.
    clocked.clock.setSeconds(2.5);
    // Held: the reader's and the engine's reports of the end wait in the queue.
    QThread::msleep(100);
    const QUrl next = QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip3s));
    // Drops the words of the first clip, so the comparison covers just what follows the change.
    clocked.recorder.reports.clear();
    if (replace)
        clocked.deck.setSource(next);
    else
        clocked.deck.unload();
    if (replace)
        QTRY_COMPARE_WITH_TIMEOUT(clocked.deck.mediaStatus(), QMediaPlayer::LoadedMedia, WaitMs);
    // Runs the event loop long enough for a stale end to be delivered. If the deck let it through,
    // EndOfMedia would appear among the reports.
    QTest::qWait(200);
    // A playing deck stops first in both cases. Unloading passes through LoadedMedia to NoMedia,
    // while a replacement goes from StoppedState straight to LoadingMedia.
    QCOMPARE(clocked.recorder.reports.join(QLatin1Char(' ')),
             replace ? QStringLiteral("StoppedState LoadingMedia LoadedMedia")
                     : QStringLiteral("StoppedState LoadedMedia NoMedia"));
    QCOMPARE(clocked.deck.source(), replace ? next : QUrl());
}

void TestEngineDeckPlayer::shutdownLeavesNoThread()
{
    {
        EngineDeckPlayer deck(QStringLiteral("T"), hasAudioDevice());
        // The clip is long enough to be still playing when the block ends, so the deck is
        // destroyed in the middle of its work.
        deck.setSource(QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip6s)));
        deck.play();
        QTRY_COMPARE_WITH_TIMEOUT(deck.playbackState(), QMediaPlayer::PlayingState, WaitMs);
        // Shows that a reader was alive, without which the zero below would prove nothing.
        QVERIFY(MediaReader::liveReaders() > 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
}

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
OTVP_TEST_MAIN(TestEngineDeckPlayer)
#include "tst_enginedeckplayer.moc"
