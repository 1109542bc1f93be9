// What a pad makes of the files it is given: kinds by their streams, files it
// must not open, nothing kept of the previous file, thumbnail answers that
// follow their content.
#include "cartwall/pad.h"
#include "support/fifoguard.h"
#include "support/padfaces.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Upper limit for polling, not a fixed delay: each wait ends as soon as its condition holds.
constexpr int AnswerTimeoutMs = 30000;

using PadFaces::button;
using PadFaces::infoText;
using PadFaces::readPlayLog;

// The start of an MP4: a video by its header, but nothing decodes.
QString truncatedClip(const QTemporaryDir &p_dir)
{
    QFile source(TestMedia::path(TestMedia::Clip6s));
    QFile broken(p_dir.filePath(QStringLiteral("truncated.mp4")));
    if (!source.open(QIODevice::ReadOnly) || !broken.open(QIODevice::WriteOnly))
        return QString();
    broken.write(source.read(600));
    return broken.fileName();
}

} // namespace

class TestPadMedia : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each row starts with a fresh
    // environment; cleanup() removes it even after a failed check.
    void init()
    {
        m_env = new TestEnvironment;
        QVERIFY(m_env->isValid());
    }
    void cleanup()
    {
        delete m_env;
        m_env = nullptr;
    }

    void kindFollowsTheStreams_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("info");
        // The row is named after the file, so a failure tells which container was misjudged. All
        // six are expected to give the same kind and the same duration.
        for (const char *video : {TestMedia::VideoMkv, TestMedia::VideoMxf, TestMedia::VideoMov,
                                  TestMedia::VideoTs, TestMedia::VideoWebm, TestMedia::VideoAvi})
            QTest::newRow(video) << QString(video) << int(pad::Video) << "Video - Dur.: 00:02";
        // Cover art is stored as a picture stream. It must not turn a music file into a video, and
        // a file extension used for videos must not do so either, as the row for an MP4 without
        // video checks.
        QTest::newRow("mp3 with cover art") << QString(TestMedia::CoverArtMp3) << int(pad::Audio)
                                            << "Audio - Dur.: 00:03";
        QTest::newRow("m4a with cover art") << QString(TestMedia::CoverArtM4a) << int(pad::Audio)
                                            << "Audio - Dur.: 00:03";
        QTest::newRow("mp4 without video") << QString(TestMedia::AudioOnlyMp4) << int(pad::Audio)
                                           << "Audio - Dur.: 00:03";
        QTest::newRow("subtitles only") << QString(TestMedia::SubtitlesOnly) << int(pad::Unknown)
                                        << "Unknown Format";
    }

    void kindFollowsTheStreams()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QString, info);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        pad p;
        p.setMedia(TestMedia::path(file));
        QVERIFY(p.hasMedia());
        // Kind and info text are polled because they may only settle once the file's streams have
        // been read.
        QTRY_COMPARE_WITH_TIMEOUT(int(p.mediaType()), type, AnswerTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(infoText(p), info, AnswerTimeoutMs);
        if (type == pad::Video) {
            QTRY_VERIFY_WITH_TIMEOUT(p.isThumbnailLoaded(), AnswerTimeoutMs);
            QCOMPARE(p.mediaResolution(), QSize(320, 180));
            // A video shows its thumbnail in place of a caption, so the button text is empty.
            QCOMPARE(button(p)->text(), QString());
        } else if (type == pad::Audio) {
            QCOMPARE(button(p)->text(), QStringLiteral("AUDIO FILE"));
            // An invalid size is expected even for the files with cover art: the size of the
            // picture does not count as a media resolution.
            QCOMPARE(p.mediaResolution(), QSize());
        }
    }

    void pipeIsRefusedUnopened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mp4"));
        // Creates a named pipe under a name that looks like a video. Opening a pipe for reading
        // can block until a writer appears, so the pad has to decide from the file type alone.
        FifoGuard fifo(path);
        QVERIFY(fifo.isCreated());
        pad p;
        // Must be registered before setMedia(), which is what prints the warning; an expected
        // message that never appears fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PAD MEDIA: refused, not a regular file"));
        p.setMedia(path);
        // Gives a delayed open on another thread time to show up before the reader count is
        // checked.
        QTest::qWait(200);
        QCOMPARE(fifo.readersReleased(), 0);
        QVERIFY(!p.hasMedia());
        QVERIFY(!button(p)->isEnabled());
        // The path is kept although the pad reports no media, so a refused file can still be
        // identified.
        QCOMPARE(p.filePath(), path);
        const QString log = readPlayLog(*m_env);
        QVERIFY2(log.contains(QStringLiteral("\t[Warning]\tNot a media file \"%1\"").arg(path)), qPrintable(log));
    }

    void nothingOfThePreviousFileStays_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("info");
        QTest::addColumn<qint64>("duration");
        // "missing" and "truncated" are markers that the test replaces with real paths. The info
        // column is the text right after setMedia(), the duration column the final value: the
        // audio file starts at 00:00 and reaches 3000 ms later.
        QTest::newRow("missing file") << QStringLiteral("missing") << "No Media" << qint64(0);
        QTest::newRow("truncated video") << QStringLiteral("truncated") << "Video - Dur.: 00:00" << qint64(0);
        QTest::newRow("audio file") << QString(TestMedia::Wav) << "Audio - Dur.: 00:00" << qint64(3000);
    }

    void nothingOfThePreviousFileStays()
    {
        QFETCH(QString, next);
        QFETCH(QString, info);
        QFETCH(qint64, duration);
        QTemporaryDir dir;
        QString path = TestMedia::path(next);
        if (next == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("gone.mp4"));
        else if (next == QLatin1String("truncated"))
            path = truncatedClip(dir);
        pad p;
        p.setMedia(TestMedia::path(TestMedia::Clip6s));
        // The first file has to be loaded completely; otherwise there would be no thumbnail,
        // duration or resolution that could be left behind.
        QTRY_VERIFY_WITH_TIMEOUT(p.isThumbnailLoaded() && p.durationMs() > 0, AnswerTimeoutMs);
        QCOMPARE(p.mediaResolution(), QSize(320, 180));

        p.setMedia(path);
        // Nothing from here to the swap runs the event loop, so setMedia() itself must clear the
        // old values rather than leave that to the next answer.
        QCOMPARE(p.filePath(), path);
        QCOMPARE(p.durationMs(), 0);
        QCOMPARE(p.mediaResolution(), QSize());
        QVERIFY(p.thumbnail().isNull());
        QVERIFY(!p.isThumbnailLoaded());
        QCOMPARE(infoText(p), info);

        // A swap hands on what the pad holds now, not what it held before.
        pad other;
        QVERIFY(p.swapContentWith(&other));
        QVERIFY(other.thumbnail().isNull());
        // For the audio file the answer arrives after the swap and has to reach the other pad. In
        // the rows that expect 0 this passes at once, so the extra wait below catches a late
        // answer that would still change the value.
        QTRY_COMPARE_WITH_TIMEOUT(other.durationMs(), duration, AnswerTimeoutMs);
        QTest::qWait(200);
        QCOMPARE(other.durationMs(), duration);
    }

    void thumbnailErrorIsShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text file") << QString(TestMedia::Text);
        QTest::newRow("truncated video") << QStringLiteral("truncated");
        QTest::newRow("subtitles only") << QString(TestMedia::SubtitlesOnly);
    }

    void thumbnailErrorIsShown()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = file == QLatin1String("truncated") ? truncatedClip(dir) : TestMedia::path(file);
        // Also catches a failed truncatedClip(), whose result names no existing file.
        if (!QFile::exists(path))
            QFAIL("test media missing");
        pad p;
        p.setMedia(path);
        QVERIFY(p.hasMedia());
        // Waiting for the caption comes first, since a truncated clip is initially shown as a
        // video with 00:00 and becomes Unknown Format only after reading has failed.
        QTRY_COMPARE_WITH_TIMEOUT(button(p)->text(), QStringLiteral("No Thumbnail"), AnswerTimeoutMs);
        QCOMPARE(infoText(p), QStringLiteral("Unknown Format"));
        // Unlike the refused pipe, a file without a thumbnail leaves the button enabled.
        QVERIFY(button(p)->isEnabled());
    }

    void swapDuringLoadKeepsThumbnails()
    {
        if (!TestMedia::exists(TestMedia::Clip6s) || !TestMedia::exists(TestMedia::VideoMkv))
            QFAIL("test media missing");
        pad first;
        pad second;
        first.setMedia(TestMedia::path(TestMedia::Clip6s));
        second.setMedia(TestMedia::path(TestMedia::VideoMkv));
        // Confirms that both loads are still pending; otherwise the swap would not happen during
        // loading and the test would prove nothing.
        QVERIFY(!first.isThumbnailLoaded() && !second.isThumbnailLoaded());
        QVERIFY(first.swapContentWith(&second));

        // Each answer reaches the pad that now holds the file it was made for.
        QTRY_VERIFY_WITH_TIMEOUT(first.isThumbnailLoaded() && second.isThumbnailLoaded(), AnswerTimeoutMs);
        QCOMPARE(second.filePath(), TestMedia::path(TestMedia::Clip6s));
        QCOMPARE(first.filePath(), TestMedia::path(TestMedia::VideoMkv));
        QTRY_COMPARE_WITH_TIMEOUT(second.mediaResolution(), QSize(320, 180), AnswerTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(first.mediaResolution(), QSize(320, 180), AnswerTimeoutMs);
        // The tolerance allows for durations that are not exact to the millisecond, yet 6000 and
        // 2000 lie far enough apart to show which file each pad received.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(second.durationMs() - 6000) < 100, AnswerTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(first.durationMs() - 2000) < 100, AnswerTimeoutMs);
    }

    void reloadAfterSwapDuringLoadStillAnswers()
    {
        if (!TestMedia::exists(TestMedia::Clip6s) || !TestMedia::exists(TestMedia::Clip2s))
            QFAIL("test media missing");
        pad first;
        pad second;
        first.setMedia(TestMedia::path(TestMedia::Clip6s));
        // The second pad is empty, so the swap moves the pending load there and leaves the first
        // pad free for a new file.
        QVERIFY(first.swapContentWith(&second));
        // The first pad's generator now gets a new file; the moved content still needs its answer.
        first.setMedia(TestMedia::path(TestMedia::Clip2s));
        QTRY_VERIFY_WITH_TIMEOUT(first.isThumbnailLoaded() && second.isThumbnailLoaded(), AnswerTimeoutMs);
        QCOMPARE(second.filePath(), TestMedia::path(TestMedia::Clip6s));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(second.durationMs() - 6000) < 100, AnswerTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(first.durationMs() - 2000) < 100, AnswerTimeoutMs);
    }

private:
    TestEnvironment *m_env = nullptr;
};

OTVP_TEST_MAIN(TestPadMedia)
#include "tst_padmedia.moc"
