// A source larger than the output goes on air scaled in its conversion: the
// output's back buffer holds the picture at the output's size, and detail
// finer than the output can show comes out as FFmpeg's area scaler gives it,
// not as the moiré of a sampler that skips texels.
#include "tst_formatsonair_chain.h"

#include "playout/outputadaptation.h"
#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using namespace onair;

namespace {

const QSize Source(3840, 2160);

struct FrameDeleter
{
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

QByteArray runFfmpeg(const QStringList &p_arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-nostdin")}
                                               + p_arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

// A zone plate in luma over neutral chroma, raw in p_format: its rings get
// finer towards the corners, up to p_finest cycles a source pixel there.
bool writeZonePlate(const QString &p_path, const QString &p_format, double p_finest)
{
    const double k = M_PI * p_finest / std::hypot(Source.width() / 2.0, Source.height() / 2.0);
    const QString luma = QStringLiteral("128+96*cos(%1*((X-%2)*(X-%2)+(Y-%3)*(Y-%3)))")
                             .arg(k, 0, 'g', 9)
                             .arg(Source.width() / 2)
                             .arg(Source.height() / 2);
    const QString filter = QStringLiteral("format=yuv444p,geq=lum='%1':cb=128:cr=128,format=%2").arg(luma, p_format);
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("color=c=gray:s=%1x%2:d=1").arg(Source.width()).arg(Source.height()),
               QStringLiteral("-vf"), filter, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
               QStringLiteral("rawvideo"), QStringLiteral("-y"), p_path});
    return QFile(p_path).size() > 0;
}

// The raw picture as a decoded frame: studio range, BT.709.
FramePtr readFrame(const QString &p_path, AVPixelFormat p_format)
{
    QFile file(p_path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray raw = file.readAll();
    if (raw.size() != av_image_get_buffer_size(p_format, Source.width(), Source.height(), 1))
        return nullptr;
    FramePtr frame(av_frame_alloc());
    frame->format = p_format;
    frame->width = Source.width();
    frame->height = Source.height();
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->chroma_location = AVCHROMA_LOC_LEFT;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    uint8_t *planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, reinterpret_cast<const uint8_t *>(raw.constData()), p_format,
                         Source.width(), Source.height(), 1);
    av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t **>(planes), strides, p_format,
                  Source.width(), Source.height());
    return frame;
}

// FFmpeg's area downscale of the raw picture to p_size, in full-range RGB.
QImage ffmpegScaled(const QString &p_path, const QString &p_format, const QSize &p_size)
{
    const QByteArray rgb = runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), p_format, QStringLiteral("-s"),
         QStringLiteral("%1x%2").arg(Source.width()).arg(Source.height()), QStringLiteral("-i"), p_path,
         QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%2:flags=area+accurate_rnd+full_chroma_int+full_chroma_inp:"
                        "in_color_matrix=bt709:in_range=tv,"
                        "format=rgb24")
             .arg(p_size.width())
             .arg(p_size.height()),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-")});
    if (rgb.size() != qsizetype(p_size.width()) * p_size.height() * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), p_size.width(), p_size.height(),
                  p_size.width() * 3, QImage::Format_RGB888)
        .copy();
}

} // namespace

class TestDownscaleOnAir : public QObject
{
    Q_OBJECT

private slots:
    void largeSourcesAreScaledLikeFfmpegsAreaScaler_data();
    void largeSourcesAreScaledLikeFfmpegsAreaScaler();
};

void TestDownscaleOnAir::largeSourcesAreScaledLikeFfmpegsAreaScaler_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("output");
    QTest::newRow("4:2:0 UHD on 1080") << QStringLiteral("yuv420p") << QSize(1920, 1080);
    QTest::newRow("10-bit 4:2:2 UHD on 1080") << QStringLiteral("yuv422p10le") << QSize(1920, 1080);
    QTest::newRow("4:2:0 UHD on 720") << QStringLiteral("yuv420p") << QSize(1280, 720);
}

void TestDownscaleOnAir::largeSourcesAreScaledLikeFfmpegsAreaScaler()
{
    QFETCH(QString, format);
    QFETCH(QSize, output);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("zoneplate.yuv"));
    // Up to where an area average of the output pixel's footprint has its first
    // zero: everything finer than the output can show, which a sampler that
    // skips texels folds back into coarse rings at full strength. Finer still,
    // the area average lets aliases through itself.
    const double shrink = double(Source.width()) / output.width();
    QVERIFY2(writeZonePlate(path, format, std::min(0.5, 1.0 / shrink)), "the zone plate could not be made");
    const AVPixelFormat pixelFormat = av_get_pix_fmt(qPrintable(format));
    const FramePtr picture = readFrame(path, pixelFormat);
    QVERIFY(picture);
    const QImage reference = ffmpegScaled(path, format, output);
    QVERIFY2(!reference.isNull(), "FFmpeg's scale failed");

    // A small window: the back buffer has the output's size whatever the window's.
    ProgramOnAir chain;
    QVERIFY(chain.start(QSize(480, 270)));
    chain.program->setOutputLayout(output, OutputAdaptation::fitToOutputText());
    QVERIFY(chain.deliver(DecodedFrame(picture.get(), 0.0, 0.0, FramePeriod, 0)));
    const QImage shown = chain.backBuffer();
    QCOMPARE(shown.size(), output);

    // The picture is grey: one channel says it all.
    qint64 errorSum = 0;
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < output.height(); ++y) {
        const uchar *ours = shown.constScanLine(y);
        const uchar *theirs = reference.constScanLine(y);
        for (int x = 0; x < output.width(); ++x) {
            const int error = std::abs(int(ours[4 * x]) - int(theirs[3 * x]));
            errorSum += error;
            if (error > worst) {
                worst = error;
                worstAt = QPoint(x, y);
            }
        }
    }
    const double meanError = double(errorSum) / (output.width() * output.height());
    qInfo() << "mean error" << meanError << "largest" << worst << "at" << worstAt;
    // Halving is an exact 2 x 2 average in one linear tap; a larger shrink
    // averages four taps, close to the area's box. A sampler that skips
    // texels is off by 28 levels on average and by up to 98 here.
    QVERIFY2(meanError <= 4.0, qPrintable(QString::number(meanError)));
    QVERIFY2(worst <= 16, qPrintable(QStringLiteral("%1 at (%2, %3)").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
}

OTVP_TEST_MAIN(TestDownscaleOnAir)
#include "tst_downscaleonair.moc"
