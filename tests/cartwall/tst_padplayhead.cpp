// A pad opens no player of its own: what it knows of its file comes from the
// thumbnail answers, and where its content stands from its own run clock,
// which a swap carries with the content.
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/guistallmeter.h"
#include "support/padfaces.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Loading on a loaded machine can take a while; nothing here measures speed.
constexpr int AnswerTimeoutMs = 60000;

// Progress is a fraction of the pad's playing length, so the product is a time in milliseconds:
// 0.25 of a 6000 ms clip is 1500. A pad whose duration is still 0 gives 0, so a test has to wait
// for the duration before it compares positions.
qint64 position(const pad &p_pad)
{
    return qRound64(double(p_pad.progress()) * double(p_pad.durationMs()));
}

// Starts a pad's content and waits until its counter shows a whole second.
void runForASecond(pad &p_pad)
{
    // The spy is in place before the start so that no tick is missed. The isEmpty() test has to
    // come first in the condition below, because last() must not be called on an empty list.
    QSignalSpy ticks(&p_pad, &pad::timecodeChanged);
    p_pad.markPlaybackStarted();
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty() && ticks.last().at(1).toInt() >= 1, AnswerTimeoutMs);
}

void requireMedia(const QStringList &p_files)
{
    for (const QString &file : p_files) {
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
    }
}

// Two pads of one board loaded with p_first and p_second, the first running for a second.
bool loadAndRunFirst(SoundBoard &p_board, const QString &p_first, const QString &p_second)
{
    p_board.ensureGridSize(1, 2);
    pad *a = p_board.padAt(0, 0);
    a->setMedia(TestMedia::path(p_first));
    p_board.padAt(0, 1)->setMedia(TestMedia::path(p_second));
    // Only the first pad's duration is awaited. A test that needs the second one's waits for it
    // itself, as swapCarriesThePositions does.
    if (!QTest::qWaitFor([a] { return a->durationMs() > 0; }, AnswerTimeoutMs))
        return false;
    // A failed wait in runForASecond returns from that function only, so the failure is read from
    // the test's state and handed on as false.
    runForASecond(*a);
    return !QTest::currentTestFailed();
}

} // namespace

class TestPadPlayhead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aBoardOfFiftyPadsOpensNoPlayer();
    void swapCarriesThePositions_data();
    void swapCarriesThePositions();
    void swappedRunningContentReportsItsEnd_data();
    void swappedRunningContentReportsItsEnd();

private:
    // Qt Test calls init and cleanup around each test function and each data row, so every row
    // works in an environment of its own.
    TestEnvironment *m_env = nullptr;
};

void TestPadPlayhead::init()
{
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
}

void TestPadPlayhead::cleanup()
{
    delete m_env;
    m_env = nullptr;
}

void TestPadPlayhead::aBoardOfFiftyPadsOpensNoPlayer()
{
    const QStringList files{TestMedia::Clip2s, TestMedia::Clip6s, TestMedia::VideoMkv, TestMedia::VideoMxf,
                            TestMedia::ProRes, TestMedia::StillPng, TestMedia::Wav, TestMedia::CoverArtMp3};
    requireMedia(files);
    SoundBoard board;
    board.ensureGridSize(5, 10);
    const QList<pad *> pads = board.allPads();
    QCOMPARE(pads.size(), 50);
    // The loading time and the longest stall are only printed. No limit is checked, so a slow
    // machine cannot fail the test here.
    QElapsedTimer loading;
    loading.start();
    for (int i = 0; i < pads.size(); ++i)
        pads.at(i)->setMedia(TestMedia::path(files.at(i % files.size())));
    const qint64 loadingMs = loading.elapsed();
    GuiStallMeter stalls;
    for (pad *p : pads)
        QTRY_VERIFY_WITH_TIMEOUT(p->isThumbnailLoaded() || p->isThumbnailFailed(), AnswerTimeoutMs);
    qInfo() << "50 pads given their files in" << loadingMs << "ms; longest GUI stall while they load:"
            << stalls.longestMs() << "ms";
    QTRY_VERIFY_WITH_TIMEOUT(pads.at(0)->durationMs() > 0 && pads.at(1)->durationMs() > 0, AnswerTimeoutMs);
    QCOMPARE(board.findChildren<QMediaPlayer *>().size(), 0);

    // Pad 1 holds the 6 s clip and runs for a second before pad 0 starts its 2 s clip. After the
    // swap pad 0 must therefore stand at 1000 ms or later, which it could not if its clock had
    // started anew.
    runForASecond(*pads.at(1));
    pads.at(0)->markPlaybackStarted();
    QVERIFY(pads.at(0)->swapContentWith(pads.at(1)));
    QVERIFY(pads.at(0)->isRunning() && pads.at(1)->isRunning());
    QVERIFY(position(*pads.at(0)) >= 1000);

    // The search goes through all descendants, and it is repeated after running and swapping
    // because a player could also be created that late. The application object is searched too,
    // for one that is not parented to the board.
    QCOMPARE(board.findChildren<QMediaPlayer *>().size(), 0);
    QCOMPARE(qApp->findChildren<QMediaPlayer *>().size(), 0);
    pads.at(0)->markPlaybackStopped();
    pads.at(1)->markPlaybackStopped();
}

void TestPadPlayhead::swapCarriesThePositions_data()
{
    QTest::addColumn<bool>("otherRunning");
    QTest::newRow("both running") << true;
    QTest::newRow("running onto stopped") << false;
}

void TestPadPlayhead::swapCarriesThePositions()
{
    QFETCH(bool, otherRunning);
    requireMedia({TestMedia::Clip6s, TestMedia::Clip10s});
    SoundBoard board;
    QVERIFY(loadAndRunFirst(board, TestMedia::Clip6s, TestMedia::Clip10s));
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(b->durationMs() > 0, AnswerTimeoutMs);
    if (otherRunning)
        b->markPlaybackStarted();

    // The spy starts after both pads were started, and no event loop runs between the swap and the
    // check that it is not empty. The signal found there was thus sent during swapContentWith
    // itself.
    QSignalSpy progressOfB(b, &pad::progressChanged);
    QVERIFY(a->swapContentWith(b));
    QCOMPARE(b->filePath(), TestMedia::path(TestMedia::Clip6s));
    QCOMPARE(b->durationMs(), qint64(6000));
    QVERIFY(b->isRunning());
    QCOMPARE(a->isRunning(), otherRunning);
    // The first content ran a second longer than the second when they swapped.
    QVERIFY2(position(*b) >= position(*a) + 990,
             qPrintable(QStringLiteral("%1 against %2").arg(position(*b)).arg(position(*a))));
    // Content that was not running arrives at the very start, whatever position the other pad had
    // reached.
    if (!otherRunning)
        QCOMPARE(position(*a), qint64(0));
    QVERIFY(!progressOfB.isEmpty());

    // The running content moves on from there.
    const float carried = b->progress();
    // This wait needs a further signal, sent after the swap's own, and so proves that the clock is
    // still running on the new pad.
    QVERIFY(progressOfB.wait(AnswerTimeoutMs));
    QVERIFY(b->progress() > carried);
    a->markPlaybackStopped();
    b->markPlaybackStopped();
}

void TestPadPlayhead::swappedRunningContentReportsItsEnd_data()
{
    QTest::addColumn<bool>("stoppedFirst");
    QTest::newRow("runs to its end") << false;
    QTest::newRow("stopped before its end") << true;
}

void TestPadPlayhead::swappedRunningContentReportsItsEnd()
{
    QFETCH(bool, stoppedFirst);
    requireMedia({TestMedia::Clip2s, TestMedia::StillPng});
    SoundBoard board;
    QVERIFY(loadAndRunFirst(board, TestMedia::Clip2s, TestMedia::StillPng));
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    // Both pads are watched, since the clip starts on one and ends on the other: an end reported
    // by the pad it left would show in finishedA.
    QSignalSpy finishedA(a, &pad::playbackFinished);
    QSignalSpy finishedB(b, &pad::playbackFinished);
    QVERIFY(a->swapContentWith(b));
    if (stoppedFirst)
        b->markPlaybackStopped();

    const QString line = QStringLiteral("Finished playing \"%1\"").arg(TestMedia::path(TestMedia::Clip2s));
    if (stoppedFirst) {
        // Past the clip's end, and the picture on the other pad has none.
        QTest::qWait(2500);
        // The 2500 ms wait is longer than the whole 2 s clip, of which about a second had already
        // run, so an end still scheduled after the stop would have come by now.
        QCOMPARE(finishedB.count(), 0);
        QVERIFY(!PadFaces::readPlayLog(*m_env).contains(line));
    } else {
        QVERIFY(finishedB.wait(AnswerTimeoutMs));
        QCOMPARE(finishedB.count(), 1);
        // The pad stays at its full progress after the end until it is stopped, which is why the
        // stop comes after this check.
        QCOMPARE(b->progress(), 1.0f);
        QVERIFY(PadFaces::readPlayLog(*m_env).contains(line));
        b->markPlaybackStopped();
    }
    QCOMPARE(finishedA.count(), 0);
}

OTVP_TEST_MAIN(TestPadPlayhead)
#include "tst_padplayhead.moc"
