/*
 * Checks the colours of a file's first program frame against a stored raw RGB picture, one data
 * row for each combination of size, tagging, range or format. The stored picture is loaded first,
 * then a crossfader plays the file on deck A until a frame or an error is signalled, and the
 * frame's texture is read back into memory. Both pictures are then sampled on a sparse grid, at
 * points where the stored one is flat, and the largest channel difference decides the result.
 */
#include "gpu/devicecontext.h"
#include "playout/crossfader.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// One RGB picture, three bytes or four (RGBA) a pixel.
struct Picture
{
    // Rows follow each other without padding; at() depends on that.
    QByteArray bytes;
    QSize size;
    int stride = 3;

    const uchar *at(int p_x, int p_y) const
    {
        // No bounds check: the caller keeps the point inside the picture. In a 640 wide RGB
        // picture, (8, 8) starts at byte (8 * 640 + 8) * 3 = 15384.
        return reinterpret_cast<const uchar *>(bytes.constData()) + (qsizetype(p_y) * size.width() + p_x) * stride;
    }
    // Every channel within one level around the point: no edge, no chroma blend.
    bool flatAround(int p_x, int p_y, int p_radius) const
    {
        // The point must lie at least the radius away from every border. A radius of 4 examines 9
        // by 9 pixels, and alpha is left out.
        const uchar *centre = at(p_x, p_y);
        for (int y = p_y - p_radius; y <= p_y + p_radius; ++y)
            for (int x = p_x - p_radius; x <= p_x + p_radius; ++x)
                for (int c = 0; c < 3; ++c)
                    if (qAbs(int(at(x, y)[c]) - int(centre[c])) > 1)
                        return false;
        return true;
    }
};

} // namespace

// Real files through the whole program chain (decoder, upload, conversion,
// mix), read back and compared with ffmpeg's own decode of the same frame.
class TestProgramPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesTheReferenceDecode_data();
    void matchesTheReferenceDecode();

private:
    TestEnvironment m_environment;
};

void TestProgramPicture::initTestCase()
{
    QVERIFY(m_environment.isValid());
}

void TestProgramPicture::matchesTheReferenceDecode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // The largest difference allowed in a channel, in levels of 0 to 255.
    QTest::addColumn<int>("tolerance");
    const QSize sd(640, 360), hd(1280, 720);
    QTest::newRow("SD untagged: BT.601") << "colour_sd_untagged.mkv" << sd << 2;
    QTest::newRow("720 lines untagged: BT.709") << "colour_hd_untagged.mkv" << hd << 2;
    QTest::newRow("SD tagged BT.709") << "colour_sd_bt709.mkv" << sd << 2;
    QTest::newRow("720 lines tagged BT.601") << "colour_hd_bt601.mkv" << hd << 2;
    QTest::newRow("SD tagged BT.2020") << "colour_sd_bt2020.mkv" << sd << 2;
    QTest::newRow("SD full range, untagged") << "colour_sd_full.mkv" << sd << 2;
    QTest::newRow("SD full range BT.601") << "colour_sd_full_bt601.mkv" << sd << 2;
    QTest::newRow("720 lines full range BT.709") << "colour_hd_full_bt709.mkv" << hd << 2;
    QTest::newRow("HEVC Main10 (YUV420P10)") << "colour_hevc_main10.mkv" << sd << 2;
    QTest::newRow("animated GIF (BGRA8888)") << "anim.gif" << QSize(320, 180) << 1;
}

void TestProgramPicture::matchesTheReferenceDecode()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);
    if (!TestMedia::exists(file) || !TestMedia::exists(file + QStringLiteral(".rgb")))
        QFAIL("test media missing");
    QFile referenceFile(TestMedia::path(file + QStringLiteral(".rgb")));
    QVERIFY(referenceFile.open(QIODevice::ReadOnly));
    const Picture reference{referenceFile.readAll(), size, 3};
    // The file must hold exactly one picture, 691200 bytes at 640 by 360. This also keeps the
    // unchecked reads of the reference within its bytes.
    QCOMPARE(reference.bytes.size(), qsizetype(size.width()) * size.height() * 3);

    Crossfader crossfader;
    if (!crossfader.gpuDevice())
        QSKIP("no GPU device");
    // Both spies exist before the deck is loaded, so that neither an early frame nor an early
    // error is missed.
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    crossfader.loadDeckA(TestMedia::path(file), 0);
    crossfader.play();
    // An error ends the wait as well, so a file that fails to play is reported at once with its
    // message instead of after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() || !errors.isEmpty(), 20000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    // Later frames may have arrived by now; the reference is compared with the first.
    const GpuVideoFrame frame = frames.first().at(0).value<GpuVideoFrame>();
    QCOMPARE(frame.size, size);
    Picture program{{}, size, 4};
    QVERIFY(crossfader.gpuContext()->readTexture(frame.texture, &program.bytes).succeeded());
    crossfader.stop();

    // The bars are flat areas; edges differ by the scalers' filters alone.
    int compared = 0, worst = 0;
    QString worstText;
    // The margin of 8 exceeds the radius of 4 used below, so the neighbourhood stays inside the
    // picture. At 640 by 360 the grid has 39 rows of 57 points.
    for (int y = 8; y < size.height() - 8; y += 9) {
        for (int x = 8; x < size.width() - 8; x += 11) {
            // Flatness is judged on the reference alone: a fault in the program's picture cannot
            // exclude its own point from the comparison.
            if (!reference.flatAround(x, y, 4))
                continue;
            ++compared;
            const uchar *want = reference.at(x, y);
            const uchar *got = program.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const int difference = qAbs(int(got[c]) - int(want[c]));
                if (difference > worst) {
                    worst = difference;
                    worstText = QStringLiteral("at (%1, %2): got %3 %4 %5, ffmpeg %6 %7 %8")
                                    .arg(x).arg(y).arg(got[0]).arg(got[1]).arg(got[2])
                                    .arg(want[0]).arg(want[1]).arg(want[2]);
                }
            }
        }
    }
    // With no flat points worst would stay 0 and the tolerance check would pass without having
    // compared anything.
    QVERIFY2(compared > 20, qPrintable(QString::number(compared)));
    QVERIFY2(worst <= tolerance, qPrintable(worstText));
}

OTVP_TEST_MAIN(TestProgramPicture)
#include "tst_programpicture.moc"
