#include "media/decodedframe.h"
#include "monitor/previewframescaler.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace {

struct FrameFree
{
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};

// A 1920 x 1080 full-range BT.709 YUV 4:4:4 picture of one grey level, or a
// frame of p_format holding one small buffer instead of its planes.
DecodedFrame frameOf(int p_grey, int p_format = AV_PIX_FMT_YUV444P)
{
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->width = 1920;
    frame->height = 1080;
    frame->format = p_format;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_JPEG;
    if (p_format == AV_PIX_FMT_YUV444P) {
        if (av_frame_get_buffer(frame.get(), 0) != 0)
            return {};
        for (int plane = 0; plane < 3; ++plane)
            std::memset(frame->data[plane], plane == 0 ? p_grey : 128, size_t(frame->linesize[plane]) * 1080);
    } else {
        frame->buf[0] = av_buffer_allocz(64);
        frame->data[0] = frame->buf[0]->data;
    }
    return DecodedFrame(frame.get(), 0.0, 0.0, 0.04, 0);
}

} // namespace

class TestPreviewFrameScaler : public QObject
{
    Q_OBJECT

private slots:
    void newestFrameWins_data();
    void newestFrameWins();
    void unconvertibleFrameGivesANullImage();
};

void TestPreviewFrameScaler::newestFrameWins_data()
{
    QTest::addColumn<QList<int>>("greys");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("skipped");
    QTest::newRow("one frame") << QList<int>{40} << QList<int>{40} << 0;
    QTest::newRow("two: the second waits") << QList<int>{40, 120} << QList<int>{40, 120} << 0;
    QTest::newRow("four: the middle ones are stale") << QList<int>{40, 80, 120, 200} << QList<int>{40, 200} << 2;
}

// Frames handed over while one is being scaled replace one another: the
// picture in work is finished, then only the newest follows.
void TestPreviewFrameScaler::newestFrameWins()
{
    QFETCH(QList<int>, greys);
    QFETCH(QList<int>, shown);
    QFETCH(int, skipped);
    PreviewFrameScaler scaler(QSize(160, 90));
    QSignalSpy images(&scaler, &PreviewFrameScaler::imageReady);
    // All are handed over before the event loop runs, so the first is still in work.
    for (int each = 0; each < greys.size(); ++each)
        scaler.scale(frameOf(greys.at(each)), each);
    QTRY_COMPARE(images.count(), shown.size());
    QTest::qWait(100);
    QCOMPARE(images.count(), shown.size());
    QCOMPARE(scaler.skipped(), skipped);
    for (int each = 0; each < shown.size(); ++each) {
        const QImage image = images.at(each).at(0).value<QImage>();
        QCOMPARE(image.size(), QSize(160, 90));
        const QColor centre = image.pixelColor(80, 45);
        QVERIFY2(qAbs(centre.red() - shown.at(each)) <= 1 && qAbs(centre.green() - shown.at(each)) <= 1
                     && qAbs(centre.blue() - shown.at(each)) <= 1,
                 qPrintable(centre.name()));
    }
    QCOMPARE(images.last().at(1).toInt(), greys.size() - 1);
}

void TestPreviewFrameScaler::unconvertibleFrameGivesANullImage()
{
    PreviewFrameScaler scaler(QSize(160, 90));
    QSignalSpy images(&scaler, &PreviewFrameScaler::imageReady);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot convert the preview's frames")));
    // A hardware frame's planes are on the GPU: the scaler cannot take it.
    const DecodedFrame hardware = frameOf(0, AV_PIX_FMT_VAAPI);
    QVERIFY(hardware.isValid());
    scaler.scale(hardware, 7);
    QTRY_COMPARE(images.count(), 1);
    QVERIFY(images.at(0).at(0).value<QImage>().isNull());
    QCOMPARE(images.at(0).at(1).toInt(), 7);
    // The next frame still converts.
    scaler.scale(frameOf(90), 8);
    QTRY_COMPARE(images.count(), 2);
    QVERIFY(!images.at(1).at(0).value<QImage>().isNull());
}

OTVP_TEST_MAIN(TestPreviewFrameScaler)
#include "tst_previewframescaler.moc"
