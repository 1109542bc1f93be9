// Every request ends with exactly one answer within the decode deadline, even
// for a file whose reads never return, and such files hold up no other pad.
#include "guistallmeter.h"
#include "leasedfile.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailqueue.h"
#include "support/fifoguard.h"
#include "support/testmain.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The deadline, the time a job that does not return is given on top of it, and
// room for a loaded machine; still well below the kernel's lease break (45 s).
constexpr int AnswerTimeoutMs = ThumbnailGenerator::DecodeDeadlineMs + ThumbnailQueue::AbandonGraceMs + 10000;
// Files that never answer are given up this soon: what is checked is that they
// are, and what the others meanwhile get, not how long the deadline is.
constexpr int StuckDeadlineMs = 300;
constexpr int StuckGraceMs = 200;

// A generator of a file that never answers, with the short deadline.
std::unique_ptr<ThumbnailGenerator> stuckGenerator()
{
    auto generator = std::make_unique<ThumbnailGenerator>();
    generator->setDecodeDeadline(StuckDeadlineMs);
    return generator;
}

} // namespace

// Both tests use files that hold their reader up, and both go through the one shared
// ThumbnailQueue. A job left over from one test would therefore take a place in the next, which is
// why cleanup() drains the queue in between.
class TestThumbnailDeadline : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void everyRequestGetsOneAnswer_data();
    void everyRequestGetsOneAnswer();
    void blockedFilesHoldUpNoOtherPad();
};

void TestThumbnailDeadline::cleanup()
{
    // Jobs whose files answered late finish before the next test.
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailQueue::instance()->pendingJobs(), 0, AnswerTimeoutMs);
    ThumbnailQueue::instance()->setAbandonGrace(ThumbnailQueue::AbandonGraceMs);
}

void TestThumbnailDeadline::everyRequestGetsOneAnswer_data()
{
    // The kind picks the branch that prepares the file in everyRequestGetsOneAnswer().
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer"); // "ready", an error's beginning, or "any"
    // No branch there handles "missing": the path stays a name in a fresh temporary directory
    // where nothing was created.
    QTest::newRow("missing") << "missing" << "File does not exist";
    QTest::newRow("empty") << "empty" << "Unsupported media type: ";
    QTest::newRow("text") << "text" << "Unsupported media type: text/plain";
    QTest::newRow("FIFO") << "fifo" << "Unsupported media type: inode/fifo";
    QTest::newRow("FIFO with a silent writer") << "silent fifo" << "Unsupported media type: inode/fifo";
    // A file cut short may still decode or may fail, so for "any" the test checks that one answer
    // comes and not which.
    QTest::newRow("truncated") << "truncated" << "any";
    QTest::newRow("reads that block") << "blocked" << "Unable to decode video";
    QTest::newRow("ProRes 10-bit") << "prores" << "ready";
    QTest::newRow("audio with cover art") << "cover art" << "Unsupported media type: audio/mpeg";
}

void TestThumbnailDeadline::everyRequestGetsOneAnswer()
{
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    for (const char *file : {TestMedia::Clip6s, TestMedia::Empty, TestMedia::Text, TestMedia::CoverArtMp3}) {
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
    }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file.mp4"));
    std::unique_ptr<FifoGuard> fifo;
    std::unique_ptr<LeasedFile> leased;
    int silentWriter = -1;
    if (kind == QLatin1String("empty"))
        path = TestMedia::path(TestMedia::Empty);
    else if (kind == QLatin1String("text"))
        path = TestMedia::path(TestMedia::Text);
    else if (kind == QLatin1String("cover art"))
        path = TestMedia::path(TestMedia::CoverArtMp3);
    else if (kind == QLatin1String("prores"))
        path = TestMedia::path(QStringLiteral("fmt_prores_422hq.mov"));
    else if (kind == QLatin1String("fifo"))
        fifo = std::make_unique<FifoGuard>(path);
    else if (kind == QLatin1String("silent fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Holds a write end open and never writes: a reader would wait for ever.
        silentWriter = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(silentWriter >= 0);
    } else if (kind == QLatin1String("truncated")) {
        QFile source(TestMedia::path(TestMedia::Clip6s));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(source.read(source.size() * 2 / 5));
    } else if (kind == QLatin1String("blocked")) {
        leased = std::make_unique<LeasedFile>(TestMedia::path(TestMedia::Clip6s), path);
        if (!leased->isHeld())
            QSKIP("no file leases here");
    }
    if (!TestMedia::exists(QFileInfo(path).fileName()) && kind == QLatin1String("prores"))
        QFAIL("test media missing");

    ThumbnailGenerator generator;
    if (leased) {
        generator.setDecodeDeadline(StuckDeadlineMs);
        ThumbnailQueue::instance()->setAbandonGrace(StuckGraceMs);
    }
    ThumbnailRecorder recorder(&generator);
    if (answer != QLatin1String("ready") && answer != QLatin1String("any"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
    GuiStallMeter stalls;
    generator.generateThumbnail(path);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, AnswerTimeoutMs);
    // A second answer would arrive in this time.
    QTest::qWait(300);
    qInfo() << kind << "longest GUI stall:" << stalls.longestMs() << "ms";
    QCOMPARE(recorder.ends(), 1);
    QVERIFY(!generator.isActive());
    const ThumbnailRecorder::Event &end = recorder.events.last();
    if (answer == QLatin1String("ready"))
        QCOMPARE(end.name, QStringLiteral("ready"));
    else if (answer != QLatin1String("any"))
        QVERIFY2(end.name == QLatin1String("error") && end.error.startsWith(answer), qPrintable(end.error));
    if (fifo)
        QCOMPARE(fifo->readersReleased(), 0);
    if (silentWriter >= 0)
        ::close(silentWriter);
}

void TestThumbnailDeadline::blockedFilesHoldUpNoOtherPad()
{
    if (!TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
    QTemporaryDir dir;
    // More files that never answer than the queue runs at once.
    std::vector<std::unique_ptr<LeasedFile>> leased;
    std::vector<std::unique_ptr<ThumbnailGenerator>> stuck;
    std::vector<std::unique_ptr<ThumbnailRecorder>> stuckAnswers;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
    ThumbnailQueue::instance()->setAbandonGrace(StuckGraceMs);
    for (int i = 0; i <= ThumbnailQueue::MaxInFlight; ++i) {
        const QString path = dir.filePath(QStringLiteral("stalled_%1.mp4").arg(i));
        leased.push_back(std::make_unique<LeasedFile>(TestMedia::path(TestMedia::Clip2s), path));
        if (!leased.back()->isHeld())
            QSKIP("no file leases here");
        stuck.push_back(stuckGenerator());
        stuckAnswers.push_back(std::make_unique<ThumbnailRecorder>(stuck.back().get()));
        if (i > 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        stuck.back()->generateThumbnail(path);
    }
    GuiStallMeter stalls;
    // A file that answers keeps the deadline a pad has.
    ThumbnailGenerator generator;
    QCOMPARE(generator.decodeDeadlineMs(), ThumbnailGenerator::DecodeDeadlineMs);
    ThumbnailRecorder recorder(&generator);
    generator.generateThumbnail(TestMedia::path(TestMedia::Clip2s));

    // While the others still do not answer.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, AnswerTimeoutMs);
    QCOMPARE(recorder.events.last().name, QStringLiteral("ready"));
    qInfo() << "longest GUI stall:" << stalls.longestMs() << "ms";
    for (const auto &answers : stuckAnswers) {
        QTRY_COMPARE_WITH_TIMEOUT(answers->ends(), 1, AnswerTimeoutMs);
        QCOMPARE(answers->events.last().error, QStringLiteral("Unable to decode video"));
    }
    leased.clear();
    // Their late results reach nobody.
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailQueue::instance()->pendingJobs(), 0, AnswerTimeoutMs);
    for (const auto &answers : stuckAnswers)
        QCOMPARE(answers->ends(), 1);
}

OTVP_TEST_MAIN(TestThumbnailDeadline)
#include "tst_thumbnaildeadline.moc"
