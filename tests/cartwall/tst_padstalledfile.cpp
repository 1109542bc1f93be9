// A file that stops answering (a network share gone away) never holds the GUI
// thread: the pad takes it at once, as of unknown kind, and its thumbnail
// request ends with an error at the deadline; other pads load as usual.
#include "cartwall/pad.h"
#include "media/leasedfile.h"
#include "media/mediaprobe.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailqueue.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int AnswerTimeoutMs = ThumbnailGenerator::DecodeDeadlineMs + ThumbnailQueue::AbandonGraceMs + 10000;
// The stalled file is given up this soon: its error is what is checked, not
// how long the deadline is.
constexpr int StalledDeadlineMs = 300;
constexpr int StalledGraceMs = 200;
} // namespace

class TestPadStalledFile : public QObject
{
    Q_OBJECT

private slots:
    void padTakesAFileThatDoesNotAnswer();
};

void TestPadStalledFile::padTakesAFileThatDoesNotAnswer()
{
    if (!TestMedia::exists(TestMedia::Clip2s) || !TestMedia::exists(TestMedia::StillPng))
        QFAIL("test media missing");
    TestEnvironment env;
    QVERIFY(env.isValid());
    QTemporaryDir dir;
    auto leased = std::make_unique<LeasedFile>(TestMedia::path(TestMedia::Clip2s), dir.filePath("stalled.mp4"));
    if (!leased->isHeld())
        QSKIP("no file leases here");

    pad stalled;
    auto *generator = stalled.findChild<ThumbnailGenerator *>();
    QVERIFY(generator);
    generator->setDecodeDeadline(StalledDeadlineMs);
    ThumbnailQueue::instance()->setAbandonGrace(StalledGraceMs);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MEDIA PROBE: no header from"));
    stalled.setMedia(dir.filePath("stalled.mp4"));
    // Its header was not waited for: the content has not been read yet.
    QCOMPARE(stalled.mediaType(), pad::Unknown);
    QVERIFY(stalled.hasMedia());
    QCOMPARE(MediaProbe::outstandingHeaderReads(), 1);

    // Meanwhile another pad still loads, its kind decided by its streams.
    pad other;
    other.setMedia(TestMedia::path(TestMedia::StillPng));
    QTRY_VERIFY_WITH_TIMEOUT(other.isThumbnailLoaded(), AnswerTimeoutMs);
    QCOMPARE(other.mediaType(), pad::Image);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
    QTRY_VERIFY_WITH_TIMEOUT(stalled.isThumbnailFailed(), AnswerTimeoutMs);
    QVERIFY(!stalled.isThumbnailLoaded());

    leased.reset();
    QTRY_COMPARE_WITH_TIMEOUT(MediaProbe::outstandingHeaderReads(), 0, AnswerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailQueue::instance()->pendingJobs(), 0, AnswerTimeoutMs);
}

OTVP_TEST_MAIN(TestPadStalledFile)
#include "tst_padstalledfile.moc"
