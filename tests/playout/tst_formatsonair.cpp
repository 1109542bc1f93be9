// Every broadcast format as it goes on air: the crossfader's deck plays the
// clip on our FFmpeg engine into the program thread, which presents it into
// the output window; the window's picture is read back and compared with
// FFmpeg's own RGB decode of the same frame. The clips show the bar pattern of
// tests/media/generate-media.sh.
#include "tst_formatsonair_chain.h"

#include "media/mediareader.h"
#include "playout/yuvtorgbmatrix.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int Tolerance = 2;        // levels of 255 against FFmpeg's decode
constexpr int PatternTolerance = 8; // FFmpeg's decode against the colours the pattern was made of
constexpr int ClipFrames = 50;
// A picture inside a group of pictures in every long-GOP clip, not a key frame.
constexpr int MiddleFrame = 37;

// The pattern: eight bars over the top two thirds, four patches below them,
// and a strip in which a white box moves a quarter of its width a picture.
struct Pattern
{
    explicit Pattern(const QSize &p_size) : size(p_size) {}

    int barWidth() const { return size.width() / 8; }
    int barHeight() const { return size.height() * 2 / 3; }
    int patchHeight() const { return size.height() / 6; }
    int stripRow() const { return barHeight() + patchHeight() + (size.height() - barHeight() - patchHeight()) / 2; }

    struct Point
    {
        QPoint at;
        QColor colour;
    };
    // The middles of the bars, in their upper and lower halves, and of the patches.
    QList<Point> points() const
    {
        static const QColor bars[8] = {{180, 180, 180}, {180, 180, 40}, {40, 180, 180}, {40, 180, 40},
                                       {180, 40, 180},  {180, 40, 40},  {40, 40, 180},  {90, 60, 30}};
        static const QColor patches[4] = {{24, 24, 24}, {232, 232, 232}, {220, 160, 120}, {60, 120, 200}};
        QList<Point> list;
        for (int i = 0; i < 8; ++i) {
            const int x = i * barWidth() + barWidth() / 2;
            list.append({QPoint(x, barHeight() / 4), bars[i]});
            list.append({QPoint(x, barHeight() * 3 / 4), bars[i]});
        }
        for (int i = 0; i < 4; ++i)
            list.append({QPoint(i * 2 * barWidth() + barWidth(), barHeight() + patchHeight() / 2), patches[i]});
        return list;
    }

    QSize size;
};

int channelError(const QColor &p_a, const QColor &p_b)
{
    return std::max({std::abs(p_a.red() - p_b.red()), std::abs(p_a.green() - p_b.green()),
                     std::abs(p_a.blue() - p_b.blue())});
}

// The first and last column of the moving box on the strip's middle row.
QPair<int, int> boxColumns(const QImage &p_picture, int p_row)
{
    int first = -1, last = -1;
    for (int x = 0; x < p_picture.width(); ++x) {
        if (p_picture.pixelColor(x, p_row).green() < 128)
            continue;
        if (first < 0)
            first = x;
        last = x;
    }
    return {first, last};
}

// FFmpeg's own decode of frame p_index of p_file to RGB, with the matrix and
// range given (as FFmpeg names them), or as the file is when p_matrix is empty.
QImage ffmpegDecode(const QString &p_file, int p_index, const QString &p_matrix, const QString &p_range)
{
    QString filter = QStringLiteral("select=eq(n\\,%1),").arg(p_index);
    if (!p_matrix.isEmpty())
        filter += QStringLiteral("scale=in_color_matrix=%1:in_range=%2:"
                                 "flags=bilinear+accurate_rnd+full_chroma_int+full_chroma_inp,")
                      .arg(p_matrix, p_range);
    filter += QStringLiteral("format=rgb24");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-nostdin"), QStringLiteral("-i"), p_file, QStringLiteral("-vf"), filter,
                  QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return {};
    }
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    QString probeText;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0:s=x"), p_file});
    if (!probe.waitForFinished(30000))
        return {};
    const QStringList dimensions = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char('x'));
    if (dimensions.size() < 2)
        return {};
    const int width = dimensions.at(0).toInt(), height = dimensions.at(1).toInt();
    if (rgb.size() != qsizetype(width) * height * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), width, height, width * 3, QImage::Format_RGB888)
        .copy();
}

int checkerU(int p_k, int p_j)
{
    return (p_k + p_j) % 2 ? 176 : 80;
}

struct FrameDeleter
{
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Writes the 8-bit code p_code as component p_component of sample (p_x, p_y),
// scaled to the format's depth and shifted into its word.
void putSample(AVFrame *p_frame, int p_component, int p_x, int p_y, int p_code)
{
    const AVComponentDescriptor &comp = av_pix_fmt_desc_get(AVPixelFormat(p_frame->format))->comp[p_component];
    uint8_t *at = p_frame->data[comp.plane] + qsizetype(p_y) * p_frame->linesize[comp.plane] + p_x * comp.step
                  + comp.offset;
    const int value = (p_code << (comp.depth - 8)) << comp.shift;
    if (comp.depth > 8)
        *reinterpret_cast<uint16_t *>(at) = uint16_t(value);
    else
        *at = uint8_t(value);
}

// Chroma in a checkerboard of two blues over flat grey luma, BT.709 limited
// range; p_align sets how far the lines are padded.
FramePtr chromaCheckerboard(int p_format, const QSize &p_size, int p_align, int p_location, QSize *p_chroma)
{
    FramePtr frame(av_frame_alloc());
    frame->format = p_format;
    frame->width = p_size.width();
    frame->height = p_size.height();
    if (av_frame_get_buffer(frame.get(), p_align) != 0)
        return nullptr;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(p_format));
    *p_chroma = QSize(AV_CEIL_RSHIFT(p_size.width(), desc->log2_chroma_w),
                      AV_CEIL_RSHIFT(p_size.height(), desc->log2_chroma_h));
    for (int y = 0; y < p_size.height(); ++y)
        for (int x = 0; x < p_size.width(); ++x)
            putSample(frame.get(), 0, x, y, 126);
    for (int j = 0; j < p_chroma->height(); ++j) {
        for (int k = 0; k < p_chroma->width(); ++k) {
            putSample(frame.get(), 1, k, j, checkerU(k, j));
            putSample(frame.get(), 2, k, j, 128);
        }
    }
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->chroma_location = AVChromaLocation(p_location);
    return frame;
}

} // namespace

using namespace onair;

class TestFormatsOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void formatsGoOnAirInFfmpegsColours_data();
    void formatsGoOnAirInFfmpegsColours();
    void formatsPlayOnAirInRealTime_data();
    void formatsPlayOnAirInRealTime();
    void stillPicturesGoOnAirInFfmpegsColours_data();
    void stillPicturesGoOnAirInFfmpegsColours();
    void soundFilesPutNoPictureOnAir_data();
    void soundFilesPutNoPictureOnAir();
    void chromaKeepsItsPlaceAtOddSizesAndPaddedLines_data();
    void chromaKeepsItsPlaceAtOddSizesAndPaddedLines();

private:
    // The output against FFmpeg's decode and the pattern at every point of it.
    void comparePattern(const QImage &p_output, const QImage &p_reference, const Pattern &p_pattern,
                        const char *p_what);
    // Nothing shows through the program: the back buffer is opaque at every point of the pattern.
    void checkOpaque(const OutputOnAir &p_chain, const Pattern &p_pattern);

    TestEnvironment m_environment;
};

void TestFormatsOnAir::initTestCase()
{
    QVERIFY(m_environment.isValid());
    // The decks the crossfader creates from now on play without a sound
    // device: the manual clock then paces sound and pictures alike, where a
    // device would drain the sound in real time.
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg missing");
}

void TestFormatsOnAir::cleanup()
{
    // No reader of one row may still report into the next.
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 20000);
}

void TestFormatsOnAir::comparePattern(const QImage &p_output, const QImage &p_reference, const Pattern &p_pattern,
                                      const char *p_what)
{
    QVERIFY(!p_output.isNull() && !p_reference.isNull());
    QCOMPARE(p_output.size(), p_reference.size());
    int worst = 0, worstFromPattern = 0;
    QString where;
    for (const Pattern::Point &point : p_pattern.points()) {
        QVERIFY2(channelError(p_reference.pixelColor(point.at), point.colour) <= PatternTolerance,
                 qPrintable(QStringLiteral("FFmpeg's decode at (%1, %2) is %3, the pattern %4")
                                .arg(point.at.x())
                                .arg(point.at.y())
                                .arg(p_reference.pixelColor(point.at).name(), point.colour.name())));
        worstFromPattern = std::max(worstFromPattern, channelError(p_reference.pixelColor(point.at), point.colour));
        // A small block around each middle: subsampled chroma is still flat there.
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint at = point.at + QPoint(dx, dy);
                const QColor shown = p_output.pixelColor(at);
                const int error = channelError(shown, p_reference.pixelColor(at));
                QCOMPARE(shown.alpha(), 255);
                if (error > worst) {
                    worst = error;
                    where = QStringLiteral("(%1, %2): shown %3, FFmpeg %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(shown.name(), p_reference.pixelColor(at).name());
                }
            }
        }
    }
    qInfo().noquote() << p_what << "largest error" << worst << where << "| FFmpeg from the pattern" << worstFromPattern;
    QVERIFY2(worst <= Tolerance, qPrintable(where));
}

void TestFormatsOnAir::checkOpaque(const OutputOnAir &p_chain, const Pattern &p_pattern)
{
    const QImage drawn = p_chain.backBuffer();
    QCOMPARE(drawn.size(), p_pattern.size);
    for (const Pattern::Point &point : p_pattern.points())
        QCOMPARE(drawn.pixelColor(point.at).alpha(), 255);
}

void TestFormatsOnAir::formatsGoOnAirInFfmpegsColours_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<QString>("matrix"); // what FFmpeg's decode is told
    QTest::addColumn<QString>("range");
    const QSize small(320, 180), sd(720, 576), hd(1920, 1080);
    const QString bt709 = QStringLiteral("bt709"), bt601 = QStringLiteral("bt601");
    const QString tv = QStringLiteral("tv"), pc = QStringLiteral("pc");
    QTest::newRow("H.264 8-bit") << "onair_h264_8bit.mp4" << small << "yuv420p" << bt709 << tv;
    QTest::newRow("H.264 10-bit") << "onair_h264_10bit.mp4" << small << "yuv420p10le" << bt709 << tv;
    QTest::newRow("HEVC 8-bit") << "onair_hevc_8bit.mp4" << small << "yuv420p" << bt709 << tv;
    QTest::newRow("HEVC 10-bit") << "onair_hevc_10bit.mp4" << small << "yuv420p10le" << bt709 << tv;
    QTest::newRow("ProRes 422 HQ") << "onair_prores_422hq.mov" << small << "yuv422p10le" << bt709 << tv;
    QTest::newRow("ProRes 4444, partly see-through") << "onair_prores_4444.mov" << small << "yuva444p12le" << bt709
                                                     << tv;
    QTest::newRow("DNxHR HQX") << "onair_dnxhr_hqx.mov" << small << "yuv422p10le" << bt709 << tv;
    QTest::newRow("XDCAM HD 422 in MXF") << "onair_xdcam_hd422.mxf" << hd << "yuv422p" << bt709 << tv;
    QTest::newRow("VP9 in WebM") << "onair_vp9.webm" << small << "yuv420p" << bt709 << tv;
    QTest::newRow("motion JPEG, full range") << "onair_mjpeg.avi" << small << "yuvj422p" << bt601 << pc;
    QTest::newRow("SD BT.601") << "onair_sd_bt601.mp4" << sd << "yuv420p" << bt601 << tv;
    QTest::newRow("interlaced H.264") << "onair_h264_interlaced.mp4" << sd << "yuv420p" << bt709 << tv;
    QTest::newRow("odd size 321x181") << "onair_odd_422.mov" << QSize(321, 181) << "yuv422p10le" << bt709 << tv;
    QTest::newRow("H.264 full range") << "onair_h264_fullrange.mp4" << small << "yuvj420p" << bt709 << pc;
    QTest::newRow("HEVC 10-bit BT.2020") << "onair_hevc_bt2020.mp4" << small << "yuv420p10le"
                                         << QStringLiteral("bt2020") << tv;
    // Untagged: BT.601 below 720 lines, BT.709 from there.
    QTest::newRow("untagged SD") << "onair_untagged_sd.mp4" << sd << "yuv420p" << bt601 << tv;
    QTest::newRow("untagged HD") << "onair_untagged_hd.mp4" << QSize(1280, 720) << "yuv420p" << bt709 << tv;
}

// The first picture on air once loaded, every picture stepped through while
// playing, the moving box where FFmpeg has it, and the colours of the first
// picture and of one in the middle of a group of pictures.
void TestFormatsOnAir::formatsGoOnAirInFfmpegsColours()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QString, pixelFormat);
    QFETCH(QString, matrix);
    QFETCH(QString, range);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    DeckOnAir chain;
    QVERIFY(chain.start(size));
    QVERIFY(chain.load(file));
    QCOMPARE(chain.lastFrame.pixelFormatName(), pixelFormat);
    QCOMPARE(chain.lastFrame.size(), size);
    const Pattern pattern(size);
    const QString path = TestMedia::path(file);

    QVERIFY(chain.showFrame(0));
    const QImage first = presentedFrame(chain.program);
    comparePattern(first, ffmpegDecode(path, 0, matrix, range), pattern, "first frame:");
    if (QTest::currentTestFailed())
        return;
    checkOpaque(chain, pattern);
    if (QTest::currentTestFailed())
        return;

    chain.crossfader->play();
    QTRY_COMPARE_WITH_TIMEOUT(chain.host->playbackState(), QMediaPlayer::PlayingState, 10000);
    const qsizetype presentsBefore = chain.presents->timesUs.size();
    for (int frame = 1; frame <= MiddleFrame; ++frame)
        QVERIFY2(chain.showFrame(frame), qPrintable(QString::number(frame)));
    QCOMPARE(chain.presents->timesUs.size() - presentsBefore, qsizetype(MiddleFrame));
    const QImage later = presentedFrame(chain.program);
    const QImage reference = ffmpegDecode(path, MiddleFrame, matrix, range);
    comparePattern(later, reference, pattern, "frame 37 of 50:");
    // The box has moved, and the output has it where FFmpeg does.
    const int row = pattern.stripRow();
    QVERIFY(boxColumns(first, row) != boxColumns(later, row));
    const auto shownBox = boxColumns(later, row), decodedBox = boxColumns(reference, row);
    QVERIFY2(std::abs(shownBox.first - decodedBox.first) <= 1 && std::abs(shownBox.second - decodedBox.second) <= 1,
             qPrintable(QStringLiteral("box at %1..%2, FFmpeg %3..%4")
                            .arg(shownBox.first)
                            .arg(shownBox.second)
                            .arg(decodedBox.first)
                            .arg(decodedBox.second)));

    for (int frame = MiddleFrame + 1; frame < ClipFrames; ++frame)
        QVERIFY2(chain.showFrame(frame), qPrintable(QString::number(frame)));
    chain.clock.setSeconds(ClipFrames * FramePeriod);
    QTRY_COMPARE_WITH_TIMEOUT(chain.host->mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
    QCOMPARE(chain.decodedFrames, ClipFrames);
    QVERIFY(chain.counters().presents >= quint64(ClipFrames));
}

void TestFormatsOnAir::formatsPlayOnAirInRealTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<QString>("range");
    QTest::newRow("H.264 8-bit") << "onair_h264_8bit.mp4" << QSize(320, 180) << "bt709" << "tv";
    QTest::newRow("ProRes 4444") << "onair_prores_4444.mov" << QSize(320, 180) << "bt709" << "tv";
    QTest::newRow("XDCAM HD 422 in MXF") << "onair_xdcam_hd422.mxf" << QSize(1920, 1080) << "bt709" << "tv";
}

// The same clips as they really play, on the engine's monotonic clock (no
// sound device here): pictures go on air and change, and whichever picture
// the output holds at a moment has FFmpeg's colours. How many are shown is the
// benchmark's business, not this test's.
void TestFormatsOnAir::formatsPlayOnAirInRealTime()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QString, matrix);
    QFETCH(QString, range);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    DeckOnAir chain;
    QVERIFY(chain.start(size, false));
    QVERIFY(chain.load(file));
    chain.crossfader->play();
    const auto pictureShownAfterTheFirst = [&] {
        return std::any_of(chain.presents->timesUs.cbegin(), chain.presents->timesUs.cend(),
                           [](qint64 p_timeUs) { return p_timeUs > 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(pictureShownAfterTheFirst(), 20000);
    qint64 shownUs = -1;
    const QImage drawn = chain.backBuffer(&shownUs);
    QVERIFY(shownUs >= 0);
    const int frame = PresentLog::frameOf(shownUs);
    qInfo() << "picture" << frame << "on air";
    comparePattern(drawn, ffmpegDecode(TestMedia::path(file), frame, matrix, range), Pattern(size),
                   "while playing:");
    QTRY_COMPARE_WITH_TIMEOUT(chain.host->mediaStatus(), QMediaPlayer::EndOfMedia, 20000);
    QVERIFY(chain.presents->pictures >= 2);
}

void TestFormatsOnAir::stillPicturesGoOnAirInFfmpegsColours_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<QString>("range");
    QTest::newRow("PNG") << "onair_still.png" << QString() << QString();
    QTest::newRow("JPEG") << "onair_still.jpg" << "bt601" << "pc";
}

// A picture goes on air as the decks show pictures today: read by the program
// thread and uploaded as it is.
void TestFormatsOnAir::stillPicturesGoOnAirInFfmpegsColours()
{
    QFETCH(QString, file);
    QFETCH(QString, matrix);
    QFETCH(QString, range);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    const QSize size(640, 360);
    DeckOnAir chain;
    QVERIFY(chain.start(size));
    chain.crossfader->loadDeckA(TestMedia::path(file), 0);
    QVERIFY(chain.crossfader->deckHoldsImage(Crossfader::DeckA));
    chain.crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(chain.presents->pictures > 0, 10000);
    comparePattern(presentedFrame(chain.program), ffmpegDecode(TestMedia::path(file), 0, matrix, range),
                   Pattern(size), "picture:");
}

void TestFormatsOnAir::soundFilesPutNoPictureOnAir_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("seconds");
    QTest::newRow("WAV") << QString::fromLatin1(TestMedia::Wav) << 3.0;
    QTest::newRow("AAC in MP4") << QString::fromLatin1(TestMedia::AudioOnlyMp4) << 3.0;
    QTest::newRow("MP3 with a cover picture") << QString::fromLatin1(TestMedia::CoverArtMp3) << 3.0;
}

// A sound file plays to its end on the engine deck and nothing of it, not
// even a cover picture, reaches the output.
void TestFormatsOnAir::soundFilesPutNoPictureOnAir()
{
    QFETCH(QString, file);
    QFETCH(double, seconds);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    DeckOnAir chain;
    QVERIFY(chain.start(QSize(320, 180)));
    QVERIFY(chain.load(file));
    QVERIFY(chain.host->hasAudio());
    QVERIFY(!chain.host->hasVideo());
    chain.crossfader->play();
    QTRY_COMPARE_WITH_TIMEOUT(chain.host->mediaStatus(), QMediaPlayer::BufferedMedia, 10000);
    chain.clock.setSeconds(seconds + 0.1);
    QTRY_COMPARE_WITH_TIMEOUT(chain.host->mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
    QCOMPARE(chain.decodedFrames, 0);
    QCOMPARE(quint64(chain.counters().deckFrames), quint64(0));
    QCOMPARE(chain.presents->pictures, 0);
}

void TestFormatsOnAir::chromaKeepsItsPlaceAtOddSizesAndPaddedLines_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("location");
    const QSize odd(321, 181);
    const int left = AVCHROMA_LOC_LEFT, centre = AVCHROMA_LOC_CENTER, topLeft = AVCHROMA_LOC_TOPLEFT;
    QTest::newRow("4:2:2 321x181") << int(AV_PIX_FMT_YUV422P) << odd << 64 << left;
    QTest::newRow("4:2:0 321x181") << int(AV_PIX_FMT_YUV420P) << odd << 64 << left;
    QTest::newRow("4:2:0 321x181 centred") << int(AV_PIX_FMT_YUV420P) << odd << 64 << centre;
    QTest::newRow("NV12 321x181") << int(AV_PIX_FMT_NV12) << odd << 64 << left;
    QTest::newRow("10-bit 4:2:2 321x181") << int(AV_PIX_FMT_YUV422P10LE) << odd << 64 << left;
    QTest::newRow("P010 321x181 top left") << int(AV_PIX_FMT_P010LE) << odd << 64 << topLeft;
    QTest::newRow("4:2:0 320x180, lines padded to 512 bytes") << int(AV_PIX_FMT_YUV420P) << QSize(320, 180) << 512
                                                               << left;
    QTest::newRow("4:4:4 321x181") << int(AV_PIX_FMT_YUV444P) << odd << 64 << left;
}

// Each picture pixel shows the chroma interpolated at the place the frame
// sites it, right to the last column and row of an odd size: the chroma plane
// of (w + 1) / 2 samples spans w + 1 pixels, not w.
void TestFormatsOnAir::chromaKeepsItsPlaceAtOddSizesAndPaddedLines()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(int, align);
    QFETCH(int, location);
    QSize chroma;
    const FramePtr picture = chromaCheckerboard(format, size, align, location, &chroma);
    QVERIFY(picture);
    ProgramOnAir chain;
    QVERIFY(chain.start(size));
    QVERIFY(chain.deliver(DecodedFrame(picture.get(), 0.0, 0.0, FramePeriod, 0)));
    const QImage shown = presentedFrame(chain.program);
    QCOMPARE(shown.size(), size);

    const bool halfWidth = chroma.width() < size.width(), halfHeight = chroma.height() < size.height();
    const bool leftSited = location != AVCHROMA_LOC_CENTER, topSited = location == AVCHROMA_LOC_TOPLEFT;
    const auto u = [&](int p_k, int p_j) {
        return checkerU(std::clamp(p_k, 0, chroma.width() - 1), std::clamp(p_j, 0, chroma.height() - 1));
    };
    const YuvToRgbMatrix matrix = YuvToRgbMatrix::create(YuvToRgbMatrix::Space::Bt709, YuvToRgbMatrix::Range::Limited);
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < size.height(); ++y) {
        const double cy = !halfHeight ? y : topSited ? y / 2.0 : (y - 0.5) / 2.0;
        for (int x = 0; x < size.width(); ++x) {
            const double cx = !halfWidth ? x : leftSited ? x / 2.0 : (x - 0.5) / 2.0;
            const int k = int(std::floor(cx)), j = int(std::floor(cy));
            const double fx = cx - k, fy = cy - j;
            const double value = (1 - fy) * ((1 - fx) * u(k, j) + fx * u(k + 1, j))
                                 + fy * ((1 - fx) * u(k, j + 1) + fx * u(k + 1, j + 1));
            const auto rgb = matrix.apply(126 / 255.0f, float(value / 255.0), 128 / 255.0f);
            const QColor expected(int(std::lround(rgb[0] * 255.0f)), int(std::lround(rgb[1] * 255.0f)),
                                  int(std::lround(rgb[2] * 255.0f)));
            const int error = channelError(shown.pixelColor(x, y), expected);
            if (error > worst) {
                worst = error;
                worstAt = QPoint(x, y);
            }
        }
    }
    qInfo() << "largest error" << worst << "at" << worstAt;
    QVERIFY2(worst <= Tolerance, qPrintable(QStringLiteral("%1 at (%2, %3)").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
}

OTVP_TEST_MAIN(TestFormatsOnAir)
#include "tst_formatsonair.moc"
