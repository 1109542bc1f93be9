// Every request ends with exactly one answer, whatever the file holds, and the
// thumbnail comes scaled to the size asked for.
#include "media/thumbnailgenerator.h"
#include "support/fifoguard.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QtTest>

// Decoding on a loaded machine can take a while; nothing here measures speed.
static constexpr int EndTimeoutMs = 60000;

// Each test attaches a recorder to a generator before asking for a thumbnail, then lets the event
// loop run until the recorder has counted one end. An end is either "ready" or "error", and the
// signals recorded before it are checked afterwards.
class TestThumbnailAnswers : public QObject
{
    Q_OBJECT

private slots:
    void oneAnswerForEveryFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        // An empty error column means the request must succeed. The file name doubles as the row
        // name, so a failure names its container.
        for (const char *video : {TestMedia::VideoMkv, TestMedia::VideoMxf, TestMedia::VideoMov,
                                  TestMedia::VideoTs, TestMedia::VideoWebm, TestMedia::VideoAvi})
            QTest::newRow(video) << QString(video) << QString();
        QTest::newRow("mp4 without video") << QString(TestMedia::AudioOnlyMp4) << "Unsupported media type: ";
        QTest::newRow("mkv without video") << QString(TestMedia::AudioOnlyMkv) << "Unsupported media type: ";
        // The two cover art rows spell out the type, while the others give only the common start
        // of the message. The comparison is by prefix, so both forms work.
        QTest::newRow("mp3 with cover art") << QString(TestMedia::CoverArtMp3) << "Unsupported media type: audio/mpeg";
        QTest::newRow("m4a with cover art") << QString(TestMedia::CoverArtM4a) << "Unsupported media type: audio/mp4";
        QTest::newRow("subtitles only") << QString(TestMedia::SubtitlesOnly) << "Unsupported media type: ";
        // Damaged data in the middle must not cost the thumbnail: this row expects the same
        // "ready" as an intact clip.
        QTest::newRow("garbled middle") << QString(TestMedia::BrokenAudio) << QString();
    }

    void oneAnswerForEveryFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        // Has to be announced before the request. QTest also fails the test if the announced
        // warning never comes, so this checks that the failure is logged.
        if (!error.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        generator.generateThumbnail(TestMedia::path(file));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // A second answer would arrive in this time.
        QTest::qWait(300);
        QCOMPARE(recorder.ends(), 1);
        // The end signal alone is not enough: the generator must also have returned to idle.
        QVERIFY(!generator.isActive());
        if (error.isEmpty()) {
            QCOMPARE(recorder.names().last(), QStringLiteral("ready"));
            QCOMPARE(recorder.find("format")->size, QSize(320, 180));
            QCOMPARE(recorder.find("ready")->image.size(), QSize(320, 180));
        } else {
            QCOMPARE(recorder.names().last(), QStringLiteral("error"));
            QVERIFY2(recorder.events.last().error.startsWith(error), qPrintable(recorder.events.last().error));
            // A refused file must not announce a picture format on its way to the error.
            QVERIFY(!recorder.find("format"));
            // Files without a picture still tell their length.
            if (file != QLatin1String(TestMedia::SubtitlesOnly))
                QVERIFY(recorder.find("duration"));
        }
    }

    void pipeIsNeverOpened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.mp4"));
        // The guard has to create the pipe before the request, or the path would not exist and the
        // error would be a different one.
        FifoGuard fifo(path);
        QVERIFY(fifo.isCreated());
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^THUMBNAIL ERROR:"));
        generator.generateThumbnail(path);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        // An open that came after the error would still be noticed in this time.
        QTest::qWait(200);
        QCOMPARE(fifo.readersReleased(), 0);
        QCOMPARE(recorder.names().last(), QStringLiteral("error"));
        // The exact text shows that the path was recognised as a pipe and refused for that, not
        // given up after a timeout.
        QCOMPARE(recorder.events.last().error, QStringLiteral("Unsupported media type: inode/fifo"));
    }

    void scaledToTheBound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("native");
        QTest::newRow("video") << QString(TestMedia::Clip6s) << QSize(320, 180);
        QTest::newRow("picture") << QString(TestMedia::StillJpeg) << QSize(640, 360);
    }

    void scaledToTheBound()
    {
        QFETCH(QString, file);
        QFETCH(QSize, native);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ThumbnailGenerator generator;
        // Set before the request. Both files end at 160x90 under this square bound: 320x180 is
        // halved and 640x360 quartered, so the width is the limiting side.
        generator.setThumbnailBound(QSize(160, 160));
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(TestMedia::path(file));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
        QVERIFY(recorder.find("ready"));
        // The native size for the format check, a small copy for the pad.
        QCOMPARE(recorder.find("format")->size, native);
        QCOMPARE(recorder.find("ready")->image.size(), QSize(160, 90));
    }

    void manyGeneratorsAllAnswer()
    {
        // More requests than the queue runs at once: every one still ends.
        std::vector<std::unique_ptr<ThumbnailGenerator>> generators;
        // Declared after the generators, so the recorders are destroyed first and never outlive
        // what they listen to. Growing either vector moves only the owning pointers, which keeps
        // the address given to each recorder valid.
        std::vector<std::unique_ptr<ThumbnailRecorder>> recorders;
        const QStringList files{TestMedia::Clip2s, TestMedia::StillPng, TestMedia::VideoMkv, TestMedia::Wav};
        // 24 requests over four files ask for each file six times, so requests for the same file
        // are also under way together.
        for (int i = 0; i < 24; ++i) {
            generators.push_back(std::make_unique<ThumbnailGenerator>());
            recorders.push_back(std::make_unique<ThumbnailRecorder>(generators.back().get()));
            generators.back()->generateThumbnail(TestMedia::path(files.at(i % files.size())));
        }
        // Waiting on one recorder runs the event loop for the others too, so later ones have often
        // ended by their turn. The timeout applies to each recorder separately.
        for (const auto &recorder : recorders)
            QTRY_COMPARE_WITH_TIMEOUT(recorder->ends(), 1, EndTimeoutMs);
    }
};

OTVP_TEST_MAIN(TestThumbnailAnswers)
#include "tst_thumbnailanswers.moc"
