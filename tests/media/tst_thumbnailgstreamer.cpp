// The same generator on the GStreamer backend, whose decoders deliver other
// pixel formats (planar 4:2:2 for ProRes) than the FFmpeg backend.
#include "media/thumbnailgenerator.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"

#include <QApplication>
#include <QtTest>

static constexpr int EndTimeoutMs = 60000;

class TestThumbnailGStreamer : public QObject
{
    Q_OBJECT

private slots:
    void capturesVideo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("capture");
        QTest::newRow("ProRes") << QString(TestMedia::ProRes) << qint64(1000);
        QTest::newRow("H.264") << QString(TestMedia::Clip6s) << qint64(3000);
    }

    void capturesVideo()
    {
        QFETCH(QString, file);
        QFETCH(qint64, capture);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.generateThumbnail(TestMedia::path(file));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);

        const auto *ready = recorder.find("ready");
        QVERIFY2(ready, qPrintable(recorder.names().join(',') + ' '
                                   + recorder.events.last().error));
        QCOMPARE(ready->image.size(), QSize(320, 180));
        QVERIFY(qAbs(generator.capturePosition() - capture) <= 50);
        QCOMPARE(generator.videoFormat(), QSize(320, 180));
        QVERIFY(recorder.indexOf("duration") < recorder.indexOf("ready"));
        QVERIFY(recorder.indexOf("format") < recorder.indexOf("ready"));
        // The test pattern is colourful: a wrong plane layout shows as a flat or grey picture.
        QSet<QRgb> colours;
        for (int x = 0; x < ready->image.width(); x += 8)
            colours.insert(ready->image.pixel(x, ready->image.height() / 3));
        QVERIFY2(colours.size() > 5, qPrintable(QString::number(colours.size())));
    }
};

int main(int argc, char *argv[])
{
    // Read by the multimedia module at first use; set before anything touches it.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    TestThumbnailGStreamer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_thumbnailgstreamer.moc"
