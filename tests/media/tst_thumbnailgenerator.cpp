/*
 * Checks what a thumbnail request reports for videos, pictures, content that is neither, and
 * requests that replace or follow one another. A test attaches a recorder to a fresh generator,
 * asks for a file and, unless the answer comes at once, lets the event loop run until the recorder
 * has counted an end, which is a ready or an error event. The recorded events are then compared in
 * content and order. The recorder has to be attached before the request, because a missing file is
 * answered inside the call.
 */
#include "media/thumbnailgenerator.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"
#include "support/testmain.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>

// Decoding on a loaded machine can take a while; nothing here measures speed.
static constexpr int EndTimeoutMs = 60000;

class TestThumbnailGenerator : public QObject
{
    Q_OBJECT

private:
    static QString media(const char *p_name) { return TestMedia::path(QString::fromLatin1(p_name)); }

private slots:
    // A skip in initTestCase() skips the whole class, so no test runs unless the files listed are
    // there. The solid-colour clips are not listed; the tests that use them look for them and fail
    // without them.
    void initTestCase()
    {
        for (const char *name : {TestMedia::Clip6s, TestMedia::Clip10s, TestMedia::Clip25s,
                                 TestMedia::ProRes, TestMedia::StillJpeg, TestMedia::StillPng,
                                 TestMedia::Wav, TestMedia::Mp3, TestMedia::JpegAsMp4,
                                 TestMedia::Empty, TestMedia::Text}) {
            if (!TestMedia::exists(name))
                QSKIP(qPrintable(QStringLiteral("test media missing: %1").arg(name)));
        }
    }

    // The rows follow one rule, half the duration but at most five seconds: 6000 ms gives 3000,
    // 25000 ms would give 12500 and is cut to 5000, and at 10000 ms both limits meet.
    void videoCapturedAtChosenPosition_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qlonglong>("duration");
        QTest::addColumn<qint64>("capture");
        QTest::newRow("6 s clip: middle") << media(TestMedia::Clip6s) << 6000LL << qint64(3000);
        QTest::newRow("10 s clip: fifth second") << media(TestMedia::Clip10s) << 10000LL << qint64(5000);
        QTest::newRow("25 s clip: fifth second") << media(TestMedia::Clip25s) << 25000LL << qint64(5000);
        QTest::newRow("ProRes") << media(TestMedia::ProRes) << 2000LL << qint64(1000);
    }

    void videoCapturedAtChosenPosition()
    {
        QFETCH(QString, file);
        QFETCH(qlonglong, duration);
        QFETCH(qint64, capture);
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);

        generator.generateThumbnail(file);
        // The call only starts the work; a video's answer needs the event loop, so the request
        // must still be active here.
        QVERIFY(generator.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);

        QCOMPARE(recorder.names().last(), QStringLiteral("ready"));
        const auto *durationEvent = recorder.find("duration");
        QVERIFY(durationEvent);
        QVERIFY2(qAbs(durationEvent->duration - duration) <= 100,
                 qPrintable(QString::number(durationEvent->duration)));
        // Whole-second clips report whole seconds, so the rule gives the exact position.
        if (durationEvent->duration == duration)
            QCOMPARE(generator.capturePosition(), capture);
        // Half of the 100 ms allowed for the duration: a 6 s clip reported as 6100 ms would be
        // captured at 3050.
        QVERIFY(qAbs(generator.capturePosition() - capture) <= 50);

        const auto *format = recorder.find("format");
        QVERIFY(format);
        QCOMPARE(format->size, QSize(320, 180));
        QCOMPARE(generator.videoFormat(), QSize(320, 180));
        // Duration and format must be known by the time the picture arrives. Both events were
        // found above, so neither comparison can hold through a missing one.
        QVERIFY(recorder.indexOf("duration") < recorder.indexOf("ready"));
        QVERIFY(recorder.indexOf("format") < recorder.indexOf("ready"));

        const auto *ready = recorder.find("ready");
        QCOMPARE(ready->filePath, file);
        QCOMPARE(ready->image.size(), QSize(320, 180));
        QVERIFY(!generator.isActive());
        for (const auto &e : recorder.events)
            QCOMPARE(e.filePath, file);
    }

    // Sizes and event order would also be right for a black frame, so this looks at a pixel. The
    // limits leave room for the losses of compression and colour conversion.
    void capturedFrameShowsPicture()
    {
        if (!TestMedia::exists(TestMedia::SolidRed1s))
            QFAIL("test media missing");
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(media(TestMedia::SolidRed1s));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        const auto *ready = recorder.find("ready");
        QVERIFY(ready);
        const QColor centre = ready->image.pixelColor(ready->image.rect().center());
        QVERIFY2(centre.red() > 220 && centre.green() < 40 && centre.blue() < 40,
                 qPrintable(centre.name()));
    }

    // The last row shows that the content decides and not the name: JPEG data under a video suffix
    // must be handled as a picture.
    void picturesAreReadDirectly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("jpeg") << media(TestMedia::StillJpeg);
        QTest::newRow("png") << media(TestMedia::StillPng);
        QTest::newRow("jpeg named .mp4") << media(TestMedia::JpegAsMp4);
    }

    void picturesAreReadDirectly()
    {
        QFETCH(QString, file);
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(file);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // No decoder: the picture's own size, then the picture at full size.
        QCOMPARE(recorder.names(), (QStringList{"format", "ready"}));
        QCOMPARE(recorder.events.first().size, QSize(640, 360));
        QCOMPARE(recorder.events.last().filePath, file);
        QCOMPARE(recorder.events.last().image.size(), QSize(640, 360));
        QVERIFY(!generator.isActive());
    }

    // Only the family of the type is fixed here; the full name comes from the MIME database at run
    // time.
    void unsupportedContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimePrefix");
        QTest::newRow("mp3") << media(TestMedia::Mp3) << "audio/";
        QTest::newRow("wav") << media(TestMedia::Wav) << "audio/";
        QTest::newRow("empty file") << media(TestMedia::Empty) << "application/";
        QTest::newRow("text file") << media(TestMedia::Text) << "text/";
    }

    void unsupportedContent()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimePrefix);
        // MatchContent leaves the suffix out of the decision. The error must carry this very name,
        // and the prefix check makes sure the database sees the file as the row intends.
        const QString mime = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent).name();
        QVERIFY2(mime.startsWith(mimePrefix), qPrintable(mime));

        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        // Has to be set before the request. It is also a check: QTest fails the test when the
        // announced warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        generator.generateThumbnail(file);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // An audio file still tells its duration before the end.
        QCOMPARE(recorder.names().last(), QStringLiteral("error"));
        QVERIFY(!recorder.find("ready") && !recorder.find("format"));
        QCOMPARE(recorder.events.last().filePath, file);
        QCOMPARE(recorder.events.last().error, QStringLiteral("Unsupported media type: ") + mime);
    }

    // unsupportedContent() takes the expected name from the MIME database; here it is written out,
    // so a different name for MP3 shows.
    void mp3NamesItsType()
    {
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        generator.generateThumbnail(media(TestMedia::Mp3));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        QCOMPARE(recorder.events.last().error, QStringLiteral("Unsupported media type: audio/mpeg"));
    }

    void deletedFile()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("chosen.mp4");
        QVERIFY(QFile::copy(media(TestMedia::Clip2s), copy));
        QVERIFY(QFile::remove(copy));

        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        generator.generateThumbnail(copy);
        // No wait: a missing file is reported before generateThumbnail() returns, and the error is
        // the only event.
        QCOMPARE(recorder.names(), QStringList{"error"});
        QCOMPARE(recorder.events.first().error, QStringLiteral("File does not exist"));
        QCOMPARE(recorder.events.first().filePath, copy);
    }

    void brokenVideoEndsWithError()
    {
        // The start of an MP4: recognised as video by its content, but not decodable.
        QFile source(media(TestMedia::Clip6s));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        QFile broken(dir.filePath("broken.mp4"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(source.read(600));
        // Closing writes out what QFile still buffers; without it the type detection and the
        // generator could find an empty file.
        broken.close();
        const QString mime = QMimeDatabase().mimeTypeForFile(broken.fileName(), QMimeDatabase::MatchContent).name();
        // Seen as another type, the file would be turned down as unsupported and never give the
        // decoding error checked below.
        if (!mime.startsWith("video/"))
            QSKIP(qPrintable("truncated file not seen as video: " + mime));

        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(broken.fileName());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        QCOMPARE(recorder.names().last(), QStringLiteral("error"));
        QCOMPARE(recorder.events.last().error, QStringLiteral("Unable to decode video"));
        QVERIFY(!generator.isActive());
    }

    // An empty path is no request at all: unlike a missing file it gives no error, and filePath()
    // stays empty.
    void emptyPathIsIgnored()
    {
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(QString());
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(generator.filePath().isEmpty());
    }

    // In the last row both requests have the same path, so a leftover answer of the first can be
    // told only by the number of ends, not by its file.
    void newRequestReplacesRunningOne_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("video then video") << media(TestMedia::Clip25s) << media(TestMedia::Clip6s);
        QTest::newRow("video then picture") << media(TestMedia::Clip10s) << media(TestMedia::StillPng);
        QTest::newRow("same video twice") << media(TestMedia::Clip6s) << media(TestMedia::Clip6s);
    }

    void newRequestReplacesRunningOne()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);

        generator.generateThumbnail(first);
        // The backend may announce the first file's duration while it opens it.
        recorder.events.clear();
        // The event loop has not run since the first call, so that request is still unfinished
        // when this one takes its place.
        generator.generateThumbnail(second);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // Late signals of the first request would arrive in this time.
        QTest::qWait(1500);

        // The wait for the first end stops as soon as it is there; counting again after the pause
        // shows a second one.
        QCOMPARE(recorder.ends(), 1);
        QCOMPARE(recorder.names().last(), QStringLiteral("ready"));
        for (const auto &e : recorder.events)
            QCOMPARE(e.filePath, second);
        QCOMPARE(generator.filePath(), second);
    }

    // A stale frame could arrive under the new path and pass a check of names, so the two files
    // differ in colour: blue first, then red. The waits of 0, 5, 10, 15 and 20 ms let the second
    // request meet the first at different stages.
    void replacedRequestLeavesNoStaleFrame()
    {
        if (!TestMedia::exists(TestMedia::SolidRed1s) || !TestMedia::exists(TestMedia::SolidBlue1s))
            QFAIL("test media missing");
        for (int round = 0; round < 5; ++round) {
            ThumbnailGenerator generator;
            ThumbnailRecorder recorder(&generator);
            generator.generateThumbnail(media(TestMedia::SolidBlue1s));
            // Let the first file decode a little, so frames of it are on their way.
            QTest::qWait(round * 5);
            recorder.events.clear();
            generator.generateThumbnail(media(TestMedia::SolidRed1s));
            QTRY_VERIFY_WITH_TIMEOUT(recorder.find("ready"), EndTimeoutMs);
            const auto *ready = recorder.find("ready");
            QCOMPARE(ready->filePath, media(TestMedia::SolidRed1s));
            const QColor centre = ready->image.pixelColor(ready->image.rect().center());
            QVERIFY2(centre.red() > 220 && centre.blue() < 40,
                     qPrintable(QString("round %1: %2").arg(round).arg(centre.name())));
        }
    }

    void requestAfterFinishedOne()
    {
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(media(TestMedia::Clip6s));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // The player still holds the first file; asking again must not hang.
        generator.generateThumbnail(media(TestMedia::Clip6s));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 2, EndTimeoutMs);
        // The events are not cleared between the requests, so the counts add up. The second
        // request for the same path must report its duration and picture again and not be dropped
        // as already done.
        QCOMPARE(recorder.names().count("ready"), 2);
        QCOMPARE(recorder.names().count("duration"), 2);
    }
};

OTVP_TEST_MAIN(TestThumbnailGenerator)
#include "tst_thumbnailgenerator.moc"
