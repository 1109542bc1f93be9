/*
 * Paints a small red and blue picture into a QVideoFrame and checks that VideoFrameConverter gives
 * the same colours back as a QImage. The data rows carry a pixel format as an int; makeFrame
 * builds a frame for it, maps it and lets fill write the samples through put8 and put16 in that
 * format's layout. The image is then compared pixel by pixel with near. Three other formats and a
 * default-constructed frame take the opposite path, where a null image is expected.
 */
#include "media/videoframeconverter.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QtTest>

using Format = QVideoFrameFormat;

namespace {

// BT.709 video range: left half red, right half blue.
struct Yuv { int y, u, v; };
// Red's luma is 16 + 219 * 0.2126 = 62.6, stored as 63, and its V sits at the video range maximum
// of 240. Blue's luma is 16 + 219 * 0.0722 = 31.8, stored as 32, with U at 240.
constexpr Yuv Red{63, 102, 240};
constexpr Yuv Blue{32, 240, 118};
// Half the width must stay even: the colour edge at x = 4 then falls between chroma columns 1 and
// 2, so no subsampled chroma sample has to serve both colours.
constexpr int Width = 8;
constexpr int Height = 4;

Yuv colourAt(int p_x) { return p_x < Width / 2 ? Red : Blue; }

// The frame must be mapped for writing. The offset counts bytes, not pixels, and rows are found
// through bytesPerLine because a plane's rows may be padded beyond the picture width.
void put8(QVideoFrame &p_frame, int p_plane, int p_offsetInRow, int p_row, int p_value)
{
    p_frame.bits(p_plane)[p_row * p_frame.bytesPerLine(p_plane) + p_offsetInRow] = uchar(p_value);
}

void put16(QVideoFrame &p_frame, int p_plane, int p_sample, int p_row, int p_value)
{
    // Samples are two bytes wide, so the sample index is doubled while the row stride is already
    // in bytes.
    uchar *p = p_frame.bits(p_plane) + p_row * p_frame.bytesPerLine(p_plane) + 2 * p_sample;
    // Low byte first: 63 << 8 = 0x3f00 is stored as 00 3f.
    p[0] = uchar(p_value & 0xff);
    p[1] = uchar(p_value >> 8);
}

// Writes the test picture in the frame's own layout.
void fill(QVideoFrame &p_frame)
{
    const auto format = p_frame.pixelFormat();
    for (int row = 0; row < Height; ++row) {
        for (int x = 0; x < Width; ++x) {
            const Yuv c = colourAt(x);
            // With 4:2:0, the four pixels of a 2x2 block write the same chroma sample. They agree
            // on its value, so the repeated writes do no harm.
            const int cx = x / 2, cy = row / 2;
            switch (format) {
            case Format::Format_YUV420P:
            case Format::Format_YV12: {
                // YV12 differs from YUV420P only in plane order: V comes in plane 1 and U in plane
                // 2.
                const bool yv12 = format == Format::Format_YV12;
                put8(p_frame, 0, x, row, c.y);
                put8(p_frame, yv12 ? 2 : 1, cx, cy, c.u);
                put8(p_frame, yv12 ? 1 : 2, cx, cy, c.v);
                break;
            }
            case Format::Format_YUV422P:
                put8(p_frame, 0, x, row, c.y);
                // 4:2:2 halves chroma across but not down, hence row here and not cy.
                put8(p_frame, 1, cx, row, c.u);
                put8(p_frame, 2, cx, row, c.v);
                break;
            case Format::Format_YUV420P10:
                // The ten bits sit at the low end of the 16-bit word, so an 8-bit 63 becomes 63 *
                // 4 = 252.
                put16(p_frame, 0, x, row, c.y << 2);
                put16(p_frame, 1, cx, cy, c.u << 2);
                put16(p_frame, 2, cx, cy, c.v << 2);
                break;
            case Format::Format_NV12:
            case Format::Format_NV21: {
                const bool nv21 = format == Format::Format_NV21;
                put8(p_frame, 0, x, row, c.y);
                put8(p_frame, 1, 2 * cx + (nv21 ? 1 : 0), cy, c.u);
                put8(p_frame, 1, 2 * cx + (nv21 ? 0 : 1), cy, c.v);
                break;
            }
            case Format::Format_P010:
            case Format::Format_P016:
                // Here the significant bits sit at the high end. Shifting by 8 leaves the low byte
                // zero, so the same words are valid for both the 10-bit and the 16-bit format.
                put16(p_frame, 0, x, row, c.y << 8);
                put16(p_frame, 1, 2 * cx, cy, c.u << 8);
                put16(p_frame, 1, 2 * cx + 1, cy, c.v << 8);
                break;
            case Format::Format_UYVY:
            case Format::Format_YUYV: {
                const bool uyvy = format == Format::Format_UYVY;
                const int pair = cx * 4;
                // Two pixels share four bytes. For x = 5, pair is 8: UYVY puts this luma at byte 8
                // + 1 + 2 = 11, YUYV at byte 10.
                put8(p_frame, 0, pair + (uyvy ? 1 : 0) + (x % 2) * 2, row, c.y);
                put8(p_frame, 0, pair + (uyvy ? 0 : 1), row, c.u);
                put8(p_frame, 0, pair + (uyvy ? 2 : 3), row, c.v);
                break;
            }
            case Format::Format_BGRA8888:
            case Format::Format_RGBA8888: {
                const bool bgra = format == Format::Format_BGRA8888;
                const bool red = x < Width / 2;
                uchar *p = p_frame.bits(0) + row * p_frame.bytesPerLine(0) + 4 * x;
                p[bgra ? 2 : 0] = red ? 255 : 0;
                p[1] = 0;
                p[bgra ? 0 : 2] = red ? 0 : 255;
                p[3] = 255;
                break;
            }
            default:
                break;
            }
        }
    }
}

QVideoFrame makeFrame(Format::PixelFormat p_format)
{
    QVideoFrameFormat format(QSize(Width, Height), p_format);
    // Red and Blue hold only for BT.709 in video range, so the frame has to declare both.
    format.setColorSpace(Format::ColorSpace_BT709);
    format.setColorRange(Format::ColorRange_Video);
    QVideoFrame frame(format);
    if (frame.map(QVideoFrame::WriteOnly)) {
        fill(frame);
        frame.unmap();
    }
    return frame;
}

// Allows 8 steps per channel for the rounding of the YUV values; alpha is not compared.
bool near(const QColor &p_actual, const QColor &p_expected)
{
    return qAbs(p_actual.red() - p_expected.red()) <= 8
            && qAbs(p_actual.green() - p_expected.green()) <= 8
            && qAbs(p_actual.blue() - p_expected.blue()) <= 8;
}

} // namespace

class TestVideoFrameConverter : public QObject
{
    Q_OBJECT

private slots:
    void convertsKnownFormats_data()
    {
        QTest::addColumn<int>("format");
        for (const auto f : {Format::Format_YUV420P, Format::Format_YV12, Format::Format_YUV422P,
                             Format::Format_YUV420P10, Format::Format_NV12, Format::Format_NV21,
                             Format::Format_P010, Format::Format_P016, Format::Format_UYVY,
                             Format::Format_YUYV, Format::Format_BGRA8888, Format::Format_RGBA8888})
            QTest::newRow(QVideoFrameFormat::pixelFormatToString(f).toLatin1()) << int(f);
    }

    void convertsKnownFormats()
    {
        QFETCH(int, format);
        QVERIFY(VideoFrameConverter::supports(format));
        const QVideoFrame frame = makeFrame(Format::PixelFormat(format));
        QVERIFY(frame.isValid());

        const QImage image = VideoFrameConverter::toImage(frame);
        QCOMPARE(image.size(), QSize(Width, Height));
        for (int row = 0; row < Height; ++row) {
            for (int x = 0; x < Width; ++x) {
                // Columns 3 and 4 are held to the pure colours too, so chroma blended across the
                // edge would fail.
                const QColor expected = x < Width / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
                const QColor actual = image.pixelColor(x, row);
                QVERIFY2(near(actual, expected),
                         qPrintable(QString("(%1,%2) %3").arg(x).arg(row).arg(actual.name())));
            }
        }
        // The frame is left unmapped for its next user.
        QVERIFY(!frame.isMapped());
    }

    void refusesUnknownFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("AYUV") << int(Format::Format_AYUV);
        QTest::newRow("IMC1") << int(Format::Format_IMC1);
        QTest::newRow("JPEG") << int(Format::Format_Jpeg);
    }

    void refusesUnknownFormats()
    {
        QFETCH(int, format);
        QVERIFY(!VideoFrameConverter::supports(format));
        const QVideoFrame frame(QVideoFrameFormat(QSize(Width, Height), Format::PixelFormat(format)));
        if (!frame.isValid())
            QSKIP("no frame of this format can be allocated");
        // Has to be registered before toImage logs the warning. It also makes the warning
        // mandatory: the test fails if no matching message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VIDEO FRAME: unsupported pixel format"));
        QVERIFY(VideoFrameConverter::toImage(frame).isNull());
    }

    void invalidFrameGivesNullImage()
    {
        QVERIFY(VideoFrameConverter::toImage(QVideoFrame()).isNull());
    }
};

// Runs with a QCoreApplication only, which is enough for QImage and for frames in memory.
QTEST_GUILESS_MAIN(TestVideoFrameConverter)
#include "tst_videoframeconverter.moc"
