// Thumbnails of every delivery format show the colours ffmpeg itself decodes
// for the same frame, with the file's own matrix and range, and its duration.
#include "media/thumbnailgenerator.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <array>

namespace {

// Decoding on a loaded machine can take a while; nothing here measures speed.
constexpr int EndTimeoutMs = 60000;
// Thumbnails are asked for smaller than every clip, so the scaler averages.
const QSize Bound(160, 90);
// A thumbnail block of this many pixels a side is compared where the reference is flat.
constexpr int Block = 4;

// ffmpeg's own decode of the captured frame (rgb24, native size).
struct Reference
{
    // Packed rows without padding, three bytes a pixel in the order red, green, blue. Nothing in
    // here checks the length, so whoever fills it must make sure of width * height * 3 bytes.
    QByteArray rgb;
    QSize size;

    // Coordinates are not checked and must lie inside size. In a frame 320 wide, pixel (10, 2)
    // starts at byte (2 * 320 + 10) * 3 = 1950.
    std::array<int, 3> at(int p_x, int p_y) const
    {
        const auto *p = reinterpret_cast<const uchar *>(rgb.constData()) + (qsizetype(p_y) * size.width() + p_x) * 3;
        return {p[0], p[1], p[2]};
    }

    // Mean colour of a rectangle, or false when its colour varies by more than p_spread.
    bool flatMean(const QRect &p_rect, int p_spread, std::array<double, 3> *p_mean) const
    {
        std::array<int, 3> low{255, 255, 255};
        std::array<int, 3> high{0, 0, 0};
        std::array<double, 3> sum{};
        for (int y = p_rect.top(); y <= p_rect.bottom(); ++y) {
            for (int x = p_rect.left(); x <= p_rect.right(); ++x) {
                const auto c = at(x, y);
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], c[i]);
                    high[i] = std::max(high[i], c[i]);
                    sum[i] += c[i];
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            // The spread is judged for each channel on its own. When a later channel fails, the
            // means of the earlier ones are already written, so p_mean counts only after a true
            // result.
            if (high[i] - low[i] > p_spread)
                return false;
            (*p_mean)[i] = sum[i] / double(p_rect.width() * p_rect.height());
        }
        return true;
    }
};

// The counterpart of flatMean() for the thumbnail, without the flatness test. pixel() converts
// from the image's own format, so no memory layout is assumed; the rectangle must lie inside the
// image.
std::array<double, 3> thumbnailMean(const QImage &p_image, const QRect &p_rect)
{
    std::array<double, 3> sum{};
    for (int y = p_rect.top(); y <= p_rect.bottom(); ++y) {
        for (int x = p_rect.left(); x <= p_rect.right(); ++x) {
            const QRgb c = p_image.pixel(x, y);
            sum[0] += qRed(c);
            sum[1] += qGreen(c);
            sum[2] += qBlue(c);
        }
    }
    for (double &s : sum)
        s /= double(p_rect.width() * p_rect.height());
    return sum;
}

} // namespace

class TestThumbnailFormats : public QObject
{
    Q_OBJECT

private slots:
    void coloursAndDurationOfEveryFormat_data();
    void coloursAndDurationOfEveryFormat();
};

// The size serves three checks: the length of the reference, the reported video format and the
// shape of the thumbnail. Durations carry the LL suffix because the column is qint64 and QTest
// refuses a plain int for it.
void TestThumbnailFormats::coloursAndDurationOfEveryFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("durationMs");
    const QSize small(320, 180);
    const QSize sd(720, 576);
    QTest::newRow("H.264 8-bit") << "fmt_h264_8bit.mp4" << small << 2000LL;
    QTest::newRow("H.264 10-bit") << "fmt_h264_10bit.mp4" << small << 2000LL;
    QTest::newRow("HEVC 8-bit") << "fmt_hevc_8bit.mp4" << small << 2000LL;
    QTest::newRow("HEVC 10-bit") << "fmt_hevc_10bit.mp4" << small << 2000LL;
    QTest::newRow("ProRes 422 HQ") << "fmt_prores_422hq.mov" << small << 2000LL;
    QTest::newRow("ProRes 4444") << "fmt_prores_4444.mov" << small << 2000LL;
    QTest::newRow("DNxHR HQX") << "fmt_dnxhr_hqx.mov" << small << 2000LL;
    QTest::newRow("XDCAM HD 422 MXF") << "fmt_xdcam_hd422.mxf" << QSize(1920, 1080) << 2000LL;
    QTest::newRow("VP9 WebM") << "fmt_vp9.webm" << small << 2000LL;
    QTest::newRow("MJPEG full range") << "fmt_mjpeg.avi" << small << 2000LL;
    QTest::newRow("SD BT.601") << "fmt_sd_bt601.mp4" << sd << 2000LL;
    QTest::newRow("interlaced H.264") << "fmt_h264_interlaced.mp4" << sd << 2000LL;
    QTest::newRow("Matroska untagged SD") << "video_2s.mkv" << small << 2000LL;
    QTest::newRow("Matroska untagged HD") << "colour_hd_untagged.mkv" << QSize(1280, 720) << 1000LL;
    QTest::newRow("Matroska full range") << "colour_sd_full.mkv" << QSize(640, 360) << 1000LL;
}

void TestThumbnailFormats::coloursAndDurationOfEveryFormat()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(qint64, durationMs);
    QFile referenceFile(TestMedia::path(file + QStringLiteral(".thumb.rgb")));
    if (!TestMedia::exists(file) || !referenceFile.open(QIODevice::ReadOnly))
        QFAIL("test media missing");
    const Reference reference{referenceFile.readAll(), size};
    // Guards the unchecked reads in Reference::at(): a 320x180 frame must be exactly 172800 bytes,
    // and a mismatch ends the row here.
    QCOMPARE(reference.rgb.size(), qsizetype(size.width()) * size.height() * 3);

    ThumbnailGenerator generator;
    generator.setThumbnailBound(Bound);
    ThumbnailRecorder recorder(&generator);
    generator.generateThumbnail(TestMedia::path(file));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, EndTimeoutMs);
    const ThumbnailRecorder::Event *ready = recorder.find("ready");
    QVERIFY2(ready, qPrintable(recorder.events.last().error));
    QVERIFY(recorder.find("duration"));
    // The container's length, within a frame.
    QVERIFY2(qAbs(recorder.find("duration")->duration - durationMs) <= 40,
             qPrintable(QString::number(recorder.find("duration")->duration)));
    QCOMPARE(recorder.find("format")->size, size);
    const QImage image = ready->image;
    QCOMPARE(image.size(), size.scaled(Bound, Qt::KeepAspectRatio));

    // Every block whose source region is flat in the reference must match it.
    const double sx = double(size.width()) / image.width();
    // Each axis has its own factor because the thumbnail's size is cut to whole pixels: 720x576
    // becomes 112x90, which gives about 6.43 across and 6.4 down.
    const double sy = double(size.height()) / image.height();
    int compared = 0;
    double worst = 0;
    QString worstAt;
    // Only whole blocks are visited: with 90 rows the last block starts at 84, and the two rows
    // below it are left out.
    for (int ty = 0; ty + Block <= image.height(); ty += Block) {
        for (int tx = 0; tx + Block <= image.width(); tx += Block) {
            // The source region, one thumbnail pixel wider on each side.
            const QRect source(QPoint(int((tx - 1) * sx), int((ty - 1) * sy)),
                               QPoint(int((tx + Block + 1) * sx), int((ty + Block + 1) * sy)));
            std::array<double, 3> expected{};
            // The bounds test must come first, since flatMean() reads without checks. Blocks at
            // the picture's edge fail it: with a factor of 2, column 0 would need source column
            // -2, while column 4 takes columns 6 to 18. Blocks near a colour edge are left out
            // too, as the scaler mixes both sides there and the means would differ without any
            // colour error.
            if (!QRect(QPoint(0, 0), size).contains(source) || !reference.flatMean(source, 3, &expected))
                continue;
            const auto actual = thumbnailMean(image, QRect(tx, ty, Block, Block));
            ++compared;
            for (int i = 0; i < 3; ++i) {
                const double difference = qAbs(actual[i] - expected[i]);
                if (difference > worst) {
                    worst = difference;
                    worstAt = QStringLiteral("(%1, %2) channel %3: %4 against %5")
                                  .arg(tx).arg(ty).arg(i).arg(actual[i], 0, 'f', 1).arg(expected[i], 0, 'f', 1);
                }
            }
        }
    }
    // Logged before the checks, so the figures are there for a failing file too.
    qInfo() << file << "flat blocks compared:" << compared << "worst difference:" << worst << worstAt;
    // Without a minimum, a picture with no flat block would pass with a worst difference of 0.
    QVERIFY2(compared >= 8, qPrintable(QString::number(compared)));
    QVERIFY2(worst <= 2.0, qPrintable(worstAt));
}

// The answers need an event loop but no window, and QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestThumbnailFormats)
#include "tst_thumbnailformats.moc"
