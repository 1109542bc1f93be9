// The one classification of media files, by what they hold.
#include "media/mediadecoder.h"
#include "media/mediaprobe.h"
#include "support/fifoguard.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QtTest>

// Holds the media probe and the decoder to what real files contain, not to what their names
// promise. A data table pairs each sample with the kind and video size the probe must report. Two
// tests drive the decoder directly, for its deadline, its cancel flag and the size of a scaled
// picture. The last one hands the probe paths that are no regular file and checks that the guard
// on a pipe counted no reader. The tests share no state beyond a constant, so their order does not
// matter.
class TestMediaProbe : public QObject
{
    Q_OBJECT

    static constexpr int TimeoutMs = 10000;

private slots:
    void classifiesByStreams_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        const QSize clip(320, 180);
        QTest::newRow("mp4") << QString(TestMedia::Clip2s) << int(MediaInfo::Video) << clip;
        QTest::newRow("mkv") << QString(TestMedia::VideoMkv) << int(MediaInfo::Video) << clip;
        QTest::newRow("mxf") << QString(TestMedia::VideoMxf) << int(MediaInfo::Video) << clip;
        QTest::newRow("mov") << QString(TestMedia::VideoMov) << int(MediaInfo::Video) << clip;
        QTest::newRow("ProRes mov") << QString(TestMedia::ProRes) << int(MediaInfo::Video) << clip;
        QTest::newRow("ts") << QString(TestMedia::VideoTs) << int(MediaInfo::Video) << clip;
        QTest::newRow("webm") << QString(TestMedia::VideoWebm) << int(MediaInfo::Video) << clip;
        QTest::newRow("avi") << QString(TestMedia::VideoAvi) << int(MediaInfo::Video) << clip;
        // From here on the expected size is QSize(), which is -1 by -1 and not 0 by 0. Even a
        // readable picture must leave videoSize that way, as only video rows carry a size.
        QTest::newRow("mp4 without video") << QString(TestMedia::AudioOnlyMp4) << int(MediaInfo::Audio) << QSize();
        QTest::newRow("mkv without video") << QString(TestMedia::AudioOnlyMkv) << int(MediaInfo::Audio) << QSize();
        QTest::newRow("mp3 with cover art") << QString(TestMedia::CoverArtMp3) << int(MediaInfo::Audio) << QSize();
        QTest::newRow("m4a with cover art") << QString(TestMedia::CoverArtM4a) << int(MediaInfo::Audio) << QSize();
        QTest::newRow("wav") << QString(TestMedia::Wav) << int(MediaInfo::Audio) << QSize();
        QTest::newRow("jpeg") << QString(TestMedia::StillJpeg) << int(MediaInfo::Image) << QSize();
        // The suffix says video while the bytes are a picture, so a probe that went by the name
        // would fail here.
        QTest::newRow("jpeg named .mp4") << QString(TestMedia::JpegAsMp4) << int(MediaInfo::Image) << QSize();
        QTest::newRow("subtitles only") << QString(TestMedia::SubtitlesOnly) << int(MediaInfo::Unsupported) << QSize();
        QTest::newRow("text") << QString(TestMedia::Text) << int(MediaInfo::Unsupported) << QSize();
        QTest::newRow("empty") << QString(TestMedia::Empty) << int(MediaInfo::Unsupported) << QSize();
    }

    void classifiesByStreams()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QSize, size);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        const MediaInfo info = MediaProbe::probe(TestMedia::path(file), TimeoutMs);
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.videoSize, size);
        // Only a lower bound, since containers may report slightly different lengths. Pictures and
        // unsupported files are left out because no length is expected of them.
        if (kind == MediaInfo::Video || kind == MediaInfo::Audio)
            QVERIFY2(info.durationMs >= 1900, qPrintable(QString::number(info.durationMs)));
        QVERIFY(!info.mimeName.isEmpty());
    }

    void decodeStopsAtItsDeadline()
    {
        // Reading stops at the deadline, whatever progress it makes.
        if (!TestMedia::exists(TestMedia::Clip25s))
            QFAIL("test media missing");
        MediaDecoder decoder;
        QVERIFY(decoder.open(TestMedia::path(TestMedia::Clip25s), 50));
        // The 50 ms given to open() also cover later reads: after this wait the time is up, so
        // frameAt() must return a null image and name the timeout.
        QTest::qWait(100);
        QVERIFY(decoder.frameAt(5000, QSize()).isNull());
        QVERIFY2(decoder.errorString().startsWith(QLatin1String("timed out")), qPrintable(decoder.errorString()));

        // Set before open(), so the full timeout cannot be what stops it. Declared ahead of the
        // decoder that holds its address, the flag is destroyed after it.
        std::atomic<bool> cancelled{true};
        MediaDecoder stopped;
        stopped.setCancelFlag(&cancelled);
        QVERIFY(!stopped.open(TestMedia::path(TestMedia::Clip25s), TimeoutMs));
    }

    void decodesTheCapturePosition()
    {
        if (!TestMedia::exists(TestMedia::Clip6s))
            QFAIL("test media missing");
        MediaDecoder decoder;
        QVERIFY(decoder.open(TestMedia::path(TestMedia::Clip6s), TimeoutMs));
        QCOMPARE(decoder.videoSize(), QSize(320, 180));
        const QImage image = decoder.frameAt(3000, QSize(100, 100));
        // The bound keeps the aspect ratio: 320x180 fitted to a width of 100 gives a height of
        // 56.25, cut to 56.
        QCOMPARE(image.size(), QSize(100, 56));
        QVERIFY(!decoder.frameAt(3000, QSize()).isNull());
    }

    void refusesWhatIsNoRegularFile()
    {
        QTemporaryDir dir;
        FifoGuard fifo(dir.filePath(QStringLiteral("pipe.mp4")));
        QVERIFY(fifo.isCreated());
        QCOMPARE(int(MediaProbe::probe(dir.filePath(QStringLiteral("pipe.mp4")), TimeoutMs).kind),
                 int(MediaInfo::NotRegular));
        QCOMPARE(int(MediaProbe::probe(dir.path(), TimeoutMs).kind), int(MediaInfo::NotRegular));
        QCOMPARE(int(MediaProbe::probe(QStringLiteral("/dev/zero"), TimeoutMs).kind), int(MediaInfo::NotRegular));
        QCOMPARE(int(MediaProbe::probe(dir.filePath(QStringLiteral("gone.mp4")), TimeoutMs).kind),
                 int(MediaInfo::Missing));
        // Leaves time for a late open of the pipe to show up before the readers are counted.
        QTest::qWait(100);
        QCOMPARE(fifo.readersReleased(), 0);
    }
};

OTVP_TEST_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
