#include "playout/crossfader.h"
#include "playout/programthread.h"
#include "playout/mediatransporter.h"
#include "cartwall/universalcomponents.h"
#include "support/deckframes.h"
#include "support/solidframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void makePlaylist(UniversalComponents *p_components)
{
    p_components->label = Playlist;
    p_components->scenario = PlaylistDecks;
    p_components->routing = DeckAB;
}

// The first p_bytes of a file, written under p_name in p_dir.
QString truncatedCopy(const QTemporaryDir &p_dir, const QString &p_source, qint64 p_bytes, const QString &p_name)
{
    QFile source(p_source);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString path = p_dir.filePath(p_name);
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return {};
    target.write(source.read(p_bytes < 0 ? source.size() / 2 : p_bytes));
    return path;
}

bool positionPassed(Crossfader &p_crossfader, Crossfader::Deck p_deck, qint64 p_ms)
{
    return p_crossfader.playerHost(p_deck)->position() > p_ms;
}

} // namespace

// Broken files, rapid changes and destruction at awkward moments: the program
// player must warn and carry on, never crash or hang.
class TestCrossfaderRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badFileOnDeckA_data();
    void badFileOnDeckA();
    void destroyedWhilePlaying();
    void destroyedDuringCrossfade();
    void destructionReportsNothing();
    void cleanDuringCrossfadeStopsTheMix();
    void rapidReloadsThenPlays();
    void brokenNextEntryDuringPlaylist_data();
    void brokenNextEntryDuringPlaylist();
    void nextEntryFailsDuringTheMix();
    void cleanDropsAFrameStillOnItsWay();
    void unshowableFramesAreReportedOnce();
    void soundWithCoverArtPlaysWithoutPicture_data();
    void soundWithCoverArtPlaysWithoutPicture();

private:
    TestEnvironment m_environment;
    QTemporaryDir m_dir;
};

void TestCrossfaderRobustness::initTestCase()
{
    QVERIFY(m_environment.isValid());
    QVERIFY(m_dir.isValid());
    UniversalComponents::registerMetaTypes();
    for (const char *name : {TestMedia::Clip2s, TestMedia::Clip3s, TestMedia::Clip10s, TestMedia::Empty,
                             TestMedia::Text, TestMedia::JpegAsMp4})
        OTVP_REQUIRE_MEDIA(name);
}

void TestCrossfaderRobustness::badFileOnDeckA_data()
{
    QTest::addColumn<QString>("path");
    // Whether the player reports the file as broken (otherwise it plays what it can and ends).
    QTest::addColumn<bool>("reportsError");
    const QString clip = TestMedia::path(TestMedia::Clip3s);
    QTest::newRow("empty file") << TestMedia::path(TestMedia::Empty) << true;
    QTest::newRow("text file") << TestMedia::path(TestMedia::Text) << true;
    // Its content is a picture: it shows as a one-frame video and ends.
    QTest::newRow("picture named .mp4") << TestMedia::path(TestMedia::JpegAsMp4) << false;
    QTest::newRow("header only") << truncatedCopy(m_dir, clip, 2048, QStringLiteral("header_only.mp4")) << true;
    QTest::newRow("second half missing")
        << truncatedCopy(m_dir, clip, -1, QStringLiteral("half.mp4")) << false;
}

void TestCrossfaderRobustness::badFileOnDeckA()
{
    QFETCH(QString, path);
    QFETCH(bool, reportsError);
    QVERIFY(QFileInfo::exists(path));
    Crossfader crossfader;
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    QSignalSpy ended(&crossfader, &Crossfader::playbackDeckAFinished);
    crossfader.loadDeckA(path, 0);
    crossfader.play();
    if (reportsError)
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() || !ended.isEmpty(), 30000);

    // The deck plays a good file afterwards.
    crossfader.clean();
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(positionPassed(crossfader, Crossfader::DeckA, 300), 20000);
    crossfader.clean();
}

void TestCrossfaderRobustness::destroyedWhilePlaying()
{
    for (int round = 0; round < 4; ++round) {
        auto crossfader = std::make_unique<Crossfader>();
        crossfader->loadDeckA(TestMedia::path(TestMedia::Clip10s), 0);
        crossfader->loadDeckB(TestMedia::path(TestMedia::Clip3s), 0);
        crossfader->play();
        if (round % 2 == 1)
            QTRY_VERIFY_WITH_TIMEOUT(positionPassed(*crossfader, Crossfader::DeckA, 200), 20000);
        crossfader.reset();
        QCoreApplication::processEvents();
    }
}

void TestCrossfaderRobustness::destroyedDuringCrossfade()
{
    UniversalComponents components;
    makePlaylist(&components);
    auto crossfader = std::make_unique<Crossfader>();
    crossfader->setUniversalComponents(&components);
    crossfader->setCrossfadeDuration(1500);
    QSignalSpy progress(crossfader.get(), &Crossfader::crossfadeProgressChanged);
    crossfader->loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader->loadDeckB(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
    crossfader.reset();
    QTest::qWait(100);
}

void TestCrossfaderRobustness::destructionReportsNothing()
{
    // The owner deletes the crossfader while its own destructor runs: a
    // report from the crossfader's destructor would reach a half-destroyed owner.
    QObject watcher;
    int reports = 0;
    bool dying = false;
    auto crossfader = std::make_unique<Crossfader>();
    auto count = [&] { reports += dying ? 1 : 0; };
    connect(crossfader.get(), &Crossfader::playbackStopped, &watcher, count);
    connect(crossfader.get(), &Crossfader::playbackStarted, &watcher, count);
    connect(crossfader.get(), &Crossfader::playbackError, &watcher, count);
    connect(crossfader.get(), &Crossfader::playbackDeckAFinished, &watcher, count);
    connect(crossfader.get(), &Crossfader::playbackDeckBFinished, &watcher, count);
    connect(crossfader.get(), &Crossfader::gpuVideoFrameReady, &watcher, count);
    crossfader->loadDeckA(TestMedia::path(TestMedia::Clip10s), 0);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(positionPassed(*crossfader, Crossfader::DeckA, 200), 20000);
    dying = true;
    crossfader.reset();
    QCOMPARE(reports, 0);
}

void TestCrossfaderRobustness::cleanDuringCrossfadeStopsTheMix()
{
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    crossfader.setCrossfadeDuration(1500);
    QSignalSpy progress(&crossfader, &Crossfader::crossfadeProgressChanged);
    QSignalSpy transitions(&crossfader, &Crossfader::playlistTransitionFinished);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.loadDeckB(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);

    crossfader.clean();
    QVERIFY(!crossfader.isPlaying());
    QCOMPARE(crossfader.mixProgress(), 0.0f);
    progress.clear();
    QTest::qWait(300);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(transitions.count(), 0);

    // A new playlist starts from deck A again.
    QVERIFY(crossfader.currentDeckIsA());
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.loadDeckB(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(transitions.count() == 1, 30000);
    crossfader.clean();
}

void TestCrossfaderRobustness::rapidReloadsThenPlays()
{
    Crossfader crossfader;
    const QStringList files = {TestMedia::path(TestMedia::Clip10s), TestMedia::path(TestMedia::Text),
                               TestMedia::path(TestMedia::Clip2s), TestMedia::path(TestMedia::StillJpeg),
                               TestMedia::path(TestMedia::Empty), TestMedia::path(TestMedia::Clip3s)};
    for (int round = 0; round < 24; ++round) {
        crossfader.loadDeckA(files.at(round % files.size()), 0);
        crossfader.play();
        if (round % 3 == 0)
            QTest::qWait(30);
        if (round % 5 == 4)
            crossfader.clean();
    }
    crossfader.clean();
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(positionPassed(crossfader, Crossfader::DeckA, 300), 20000);
    crossfader.clean();
}

void TestCrossfaderRobustness::brokenNextEntryDuringPlaylist_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("crossfadeMs");

    QTest::newRow("text file, crossfade") << QString::fromLatin1(TestMedia::Text) << 500;
    QTest::newRow("empty file, cut") << QString::fromLatin1(TestMedia::Empty) << 0;
    QTest::newRow("missing file, crossfade") << QStringLiteral("missing.mp4") << 500;
}

// The waiting deck is reported free instead of being mixed in: the deck on air
// plays its entry to the end, which is then reported as its natural end.
void TestCrossfaderRobustness::brokenNextEntryDuringPlaylist()
{
    QFETCH(QString, next);
    QFETCH(int, crossfadeMs);
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    crossfader.setCrossfadeDuration(crossfadeMs);
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    QSignalSpy transitions(&crossfader, &Crossfader::playlistTransitionFinished);
    QSignalSpy freedB(&crossfader, &Crossfader::playlistDeckBFinished);
    QSignalSpy endA(&crossfader, &Crossfader::playbackDeckAFinished);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.loadDeckB(TestMedia::path(next), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(freedB.count(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(endA.count(), 1, 20000);
    QCOMPARE(transitions.count(), 0);
    QVERIFY(crossfader.currentDeckIsA());
    crossfader.clean();
}

// The waiting entry fails while the mix into it runs: the mix stops and the
// deck on air plays on alone to its end.
void TestCrossfaderRobustness::nextEntryFailsDuringTheMix()
{
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    crossfader.setCrossfadeDuration(1500);
    QSignalSpy progress(&crossfader, &Crossfader::crossfadeProgressChanged);
    QSignalSpy transitions(&crossfader, &Crossfader::playlistTransitionFinished);
    QSignalSpy freedB(&crossfader, &Crossfader::playlistDeckBFinished);
    QSignalSpy endA(&crossfader, &Crossfader::playbackDeckAFinished);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.loadDeckB(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
    crossfader.loadDeckB(m_dir.filePath(QStringLiteral("gone.mp4")), 0);
    QCOMPARE(freedB.count(), 1);
    QCOMPARE(crossfader.mixProgress(), 0.0f);
    QTRY_COMPARE_WITH_TIMEOUT(endA.count(), 1, 20000);
    QCOMPARE(transitions.count(), 0);
    QVERIFY(crossfader.currentDeckIsA());
    crossfader.clean();
}

void TestCrossfaderRobustness::cleanDropsAFrameStillOnItsWay()
{
    // A frame announced by the media thread just before a clean belongs to the
    // media that was cleaned away: it must not reach the program afterwards.
    Crossfader crossfader;
    if (!crossfader.gpuDevice())
        QSKIP("no GPU device on this platform");
    EngineDeckPlayer *engineDeck = crossfader.playerHost(Crossfader::DeckA)->engineDeck();
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    std::thread producer([engineDeck] { emit engineDeck->frameReady(solidFrame(128, 128, 128, QSize(16, 16))); });
    producer.join();
    crossfader.clean();
    QTest::qWait(100);
    QCOMPARE(frames.count(), 0);
}

static void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

// Frames the upload cannot show: one report, the deck emptied and ended,
// instead of sound playing under an empty program.
void TestCrossfaderRobustness::unshowableFramesAreReportedOnce()
{
    Crossfader crossfader;
    if (!crossfader.gpuDevice())
        QSKIP("no GPU device on this platform");
    // A sound file: the deck's own engine hands over no picture that could replace ours.
    crossfader.loadDeckA(TestMedia::path(TestMedia::Wav), 0);
    // Frames handed over before the program thread has taken the load belong to no deck.
    crossfader.programThread()->runOnProgramThread([] {});
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    QSignalSpy ended(&crossfader, &Crossfader::playbackDeckAFinished);
    EngineDeckPlayer *engineDeck = crossfader.playerHost(Crossfader::DeckA)->engineDeck();
    const DecodedFrame frame = greyFrame(AV_PIX_FMT_YUYV422, QSize(16, 8));
    const auto handOver = [engineDeck](const DecodedFrame &p_frame) { emit engineDeck->frameReady(p_frame); };
    handOverFromAnotherThread(handOver, frame);
    handOverFromAnotherThread(handOver, frame);
    // The program thread converts on its clock, so the report comes back queued.
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
    handOverFromAnotherThread(handOver, frame);
    QTest::qWait(100);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Unsupported video format: yuyv422"));
    QCOMPARE(ended.count(), 1);
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
}

void TestCrossfaderRobustness::soundWithCoverArtPlaysWithoutPicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MP3") << "tone_cover.mp3";
    QTest::newRow("M4A") << "tone_cover.m4a";
}

// The cover picture is the file's only "video"; decoding it through the media
// backend's video path crashes it. The sound plays to its end, twice over.
void TestCrossfaderRobustness::soundWithCoverArtPlaysWithoutPicture()
{
    QFETCH(QString, file);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    Crossfader crossfader;
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    QSignalSpy ended(&crossfader, &Crossfader::playbackDeckAFinished);
    // Frames reach the sink on a media thread.
    std::atomic<int> covers{0};
    connectDeckFrames(crossfader, Crossfader::DeckA, this, [&covers] { ++covers; });
    for (int round = 1; round <= 2; ++round) {
        crossfader.loadDeckA(TestMedia::path(file), 0);
        crossfader.play();
        QTRY_VERIFY_WITH_TIMEOUT(positionPassed(crossfader, Crossfader::DeckA, 500), 20000);
        // No picture track is decoded at all.
        QCOMPARE(crossfader.deckPlayer(Crossfader::DeckA)->activeVideoTrack(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), round, 20000);
    }
    QVERIFY(errors.isEmpty());
    QCOMPARE(covers.load(), 0);
    QCOMPARE(frames.count(), 0);
    // A video loaded next on the same deck shows its pictures again.
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() || !crossfader.gpuDevice(), 20000);
    crossfader.stop();
}

OTVP_TEST_MAIN(TestCrossfaderRobustness)
#include "tst_crossfaderrobustness.moc"
