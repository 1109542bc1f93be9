// Engine frames on the GPU: every plane layout the decoders give, converted
// with the frame's own matrix and range, against FFmpeg's own RGB decode.
#include "gpu/devicecontext.h"
#include "media/decodedframe.h"
#include "media/mediaengine.h"
#include "playout/mediatransporter.h"
#include "playout/planelayout.h"
#include "playout/yuvtorgbmatrix.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Largest error allowed in one colour channel of a flat pixel. It is an upper limit on the worst
// pixel found, not on the average, so a single flat pixel off by 3 levels fails a row.
constexpr int Tolerance = 2; // levels of 255

struct FrameDeleter
{
    // av_frame_free wants the address of the pointer and nulls it. Here that is the parameter's
    // own copy, which is enough because unique_ptr forgets its pointer itself.
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// p_source converted by libswscale (exact rounding, no scaling) into p_format;
// an RGB target is full range.
FramePtr swscaleTo(const AVFrame *p_source, AVPixelFormat p_format, int p_colorSpace, bool p_sourceFull,
                   bool p_targetFull)
{
    // Source and target sizes are equal, so luma is not resampled, but subsampled chroma is still
    // interpolated up to a 4:4:4 or RGB target. A null context means swscale cannot make this
    // conversion, and the caller then gets a null frame.
    SwsContext *sws = sws_getContext(p_source->width, p_source->height, AVPixelFormat(p_source->format),
                                     p_source->width, p_source->height, p_format,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                     nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    const int *coefficients = sws_getCoefficients(p_colorSpace);
    const bool toRgb = av_pix_fmt_desc_get(p_format)->flags & AV_PIX_FMT_FLAG_RGB;
    // The same coefficients go in for source and target, so a YUV to YUV conversion keeps the
    // matrix and changes only layout, depth and, if asked, range. The last three values are
    // neutral: brightness 0, then contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, coefficients, p_sourceFull, coefficients, toRgb || p_targetFull, 0, 1 << 16,
                             1 << 16);
    FramePtr out(av_frame_alloc());
    out->format = p_format;
    out->width = p_source->width;
    out->height = p_source->height;
    // The order matters: the scaler may write into the frame only once its buffer exists.
    // sws_scale returns the number of rows written, so a partly converted picture counts as a
    // failure too.
    const bool ok = av_frame_get_buffer(out.get(), 0) == 0
                    && sws_scale(sws, p_source->data, p_source->linesize, 0, p_source->height, out->data,
                                 out->linesize) == p_source->height;
    // Freed before the result is looked at, so the context does not leak on the failing path.
    sws_freeContext(sws);
    if (!ok)
        return nullptr;
    // Brings over the source's properties, its matrix, range and chroma position tags among them.
    // A caller that wants other tags on the result has to set them after this call.
    av_frame_copy_props(out.get(), p_source);
    return out;
}

// Error of the GPU picture (RGBA) against the reference (RGB24): the largest
// and the mean over the flat patches of the pattern, that is pixels whose 5x5
// neighbourhood in the frame's own samples (as 16-bit 4:4:4) varies by at
// most 2 codes of 8 bits in Y and 1 in U and V, so neither chroma
// interpolation at edges nor ringing hidden by clipping counts.
struct ColourError
{
    // Both errors are in levels of 255 and cover R, G and B of the flat pixels. They stay 0 when
    // no pixel was flat, so they mean nothing without flatPixels.
    int maxError = 0;
    double meanError = 0.0;
    int flatPixels = 0;
};

// The caller must keep p_x and p_y at least 2 away from each border, as the 5x5 window is read
// without bounds checks. p_samples must be 16-bit 4:4:4, so that one index addresses the same
// pixel in all three planes.
bool isFlat(const AVFrame *p_samples, int p_x, int p_y)
{
    // In 8-bit codes: a chroma code moves blue by two levels, so chroma must be flatter.
    const int allowed[3] = {2 * 256, 256, 256};
    for (int plane = 0; plane < 3; ++plane) {
        // Started at the opposite ends of the 16-bit range, so the first sample read sets both.
        int low = 65535, high = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            // linesize counts bytes, so the row offset is added to the byte pointer before the
            // cast. After the cast, indexing counts 16-bit samples.
            const auto *row = reinterpret_cast<const uint16_t *>(p_samples->data[plane]
                                                                 + qsizetype(p_y + dy) * p_samples->linesize[plane]);
            for (int dx = -2; dx <= 2; ++dx) {
                low = std::min(low, int(row[p_x + dx]));
                high = std::max(high, int(row[p_x + dx]));
            }
        }
        // The spread is compared in 16-bit units, where one 8-bit code is 256. Luma from 32000 to
        // 32512 still passes with a spread of 512, while the same spread in U or V is rejected.
        if (high - low > allowed[plane])
            return false;
    }
    return true;
}

// Walks the three pictures together, so they must have the same size. p_rgba has to be tightly
// packed at 4 bytes a pixel; checkAgainstReference verifies its length before calling.
ColourError compare(const QByteArray &p_rgba, const AVFrame *p_reference, const AVFrame *p_samples)
{
    ColourError error;
    // 64 bits, because a large picture can exceed an int: 3840 x 2160 pixels times 3 channels
    // times 255 is about 6.3 billion.
    qint64 sum = 0;
    const auto *gpu = reinterpret_cast<const uchar *>(p_rgba.constData());
    // The two outermost rows and columns are left out, which gives isFlat its full window at each
    // pixel visited.
    for (int y = 2; y < p_reference->height - 2; ++y) {
        for (int x = 2; x < p_reference->width - 2; ++x) {
            if (!isFlat(p_samples, x, y))
                continue;
            // FFmpeg may pad its rows, so the reference is addressed through linesize. The GPU
            // readback has no padding and is addressed by width alone.
            const uint8_t *ref = p_reference->data[0] + qsizetype(y) * p_reference->linesize[0] + 3 * x;
            const uchar *out = gpu + (qsizetype(y) * p_reference->width + x) * 4;
            // Three channels only: the reference has no alpha to compare with.
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(int(out[c]) - int(ref[c]));
                error.maxError = std::max(error.maxError, diff);
                sum += diff;
            }
            ++error.flatPixels;
        }
    }
    // Guards the division when nothing was flat. The result then looks perfect with zero errors,
    // which is why the caller also demands a minimum number of flat pixels.
    error.meanError = error.flatPixels ? double(sum) / (3.0 * error.flatPixels) : 0.0;
    return error;
}

} // namespace

// Three tests judge whole pictures through checkAgainstReference, one computes the expected chroma
// itself, and one checks refusals. They share m_transporter, which init() builds anew for each
// data row, so no GPU state carries over between rows. Only layoutAndSizeChangesFollowEachOther
// keeps one transporter through several pictures on purpose.
class TestDecodedFrameUpload : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaTransporter> m_transporter;

    // The first picture of p_file, as the engine decodes it.
    static DecodedFrame firstFrame(const QString &p_file)
    {
        // The spies are attached before cue(), so no early signal is missed. The engine is local:
        // each call decodes with a fresh one, and the returned frame is used after that engine is
        // gone.
        MediaEngine engine;
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(p_file));
        // wait() runs the event loop for up to 10 seconds. A timeout, or a cue that delivered no
        // picture, gives a default frame, which callers catch with isValid().
        if (!cued.wait(10000) || frames.isEmpty())
            return {};
        DecodedFrame frame = frames.first().at(0).value<DecodedFrame>();
        engine.close();
        return frame;
    }

    // Uploads p_frame, reads the picture back and checks it against FFmpeg's RGB decode.
    void checkAgainstReference(const DecodedFrame &p_frame, int p_colorSpace, bool p_fullRange)
    {
        // The counts are read right after the delivery with no event loop in between, so the
        // transporter has to emit its signals within deliverDecodedFrame. A failed check here
        // leaves only this helper; a caller with more work to do must ask
        // QTest::currentTestFailed().
        QSignalSpy emitted(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QSignalSpy refused(m_transporter.get(), &MediaTransporter::framesRefused);
        QVERIFY(m_transporter->deliverDecodedFrame(p_frame));
        QCOMPARE(refused.count(), 0);
        QCOMPARE(emitted.count(), 1);
        const auto gpuFrame = emitted.first().at(0).value<GpuVideoFrame>();
        QCOMPARE(gpuFrame.size, p_frame.size());
        QByteArray rgba;
        QVERIFY(m_transporter->gpuContext()->readTexture(gpuFrame.texture, &rgba).succeeded());
        QCOMPARE(rgba.size(), qsizetype(p_frame.size().width()) * p_frame.size().height() * 4);

        // The reference is expanded to full-range RGB like the GPU picture. The samples keep the
        // frame's range on both sides, so flatness is judged on the codes as they were stored, not
        // on stretched ones.
        const FramePtr reference = swscaleTo(p_frame.avFrame(), AV_PIX_FMT_RGB24, p_colorSpace, p_fullRange, true);
        const FramePtr samples = swscaleTo(p_frame.avFrame(), AV_PIX_FMT_YUV444P16LE, p_colorSpace, p_fullRange, p_fullRange);
        QVERIFY(reference && samples);
        const ColourError error = compare(rgba, reference.get(), samples.get());
        // Logged before the checks, so the figures are there for a failing row as well. The mean
        // appears only here.
        qInfo().noquote() << p_frame.pixelFormatName() << "flat pixels =" << error.flatPixels
                          << "max error =" << error.maxError << "mean error =" << QString::number(error.meanError, 'f', 3);
        // The pattern's patches must cover a good part of the picture.
        QVERIFY2(error.flatPixels * 5 > p_frame.size().width() * p_frame.size().height(),
                 qPrintable(QString::number(error.flatPixels)));
        // Decided by the worst flat pixel, so a small wrong area cannot hide in a good average.
        QVERIFY2(error.maxError <= Tolerance, qPrintable(QString::number(error.maxError)));
    }

private slots:
    // Qt Test runs this before each data row. Without a GPU device the row is skipped rather than
    // failed; with one, a missing conversion pipeline is a failure.
    void init()
    {
        m_transporter = std::make_unique<MediaTransporter>();
        if (!m_transporter->gpuDevice())
            QSKIP("no GPU device on this platform");
        QVERIFY(m_transporter->hasConversionPipeline());
    }

    // Destroys the transporter after the row, while the application object still exists, instead
    // of leaving it to the test object's destructor.
    void cleanup() { m_transporter.reset(); }

    void framesOfEachFormatMatchFfmpegsDecode_data()
    {
        QTest::addColumn<QString>("file");
        // The layout the engine is expected to deliver. It is checked before the picture, so a
        // decoder that gives another layout fails the row instead of silently testing something
        // else.
        QTest::addColumn<QString>("pixelFormat");
        QTest::addColumn<int>("colorSpace"); // the matrix the reference decode uses
        QTest::addColumn<bool>("fullRange");
        const int bt709 = SWS_CS_ITU709, bt601 = SWS_CS_ITU601;
        QTest::newRow("H.264 8-bit") << "fmt_h264_8bit.mp4" << "yuv420p" << bt709 << false;
        QTest::newRow("H.264 10-bit") << "fmt_h264_10bit.mp4" << "yuv420p10le" << bt709 << false;
        QTest::newRow("HEVC 8-bit") << "fmt_hevc_8bit.mp4" << "yuv420p" << bt709 << false;
        QTest::newRow("HEVC 10-bit") << "fmt_hevc_10bit.mp4" << "yuv420p10le" << bt709 << false;
        QTest::newRow("ProRes 422 HQ") << "fmt_prores_422hq.mov" << "yuv422p10le" << bt709 << false;
        QTest::newRow("ProRes 4444") << "fmt_prores_4444.mov" << "yuva444p12le" << bt709 << false;
        QTest::newRow("DNxHR HQX") << "fmt_dnxhr_hqx.mov" << "yuv422p10le" << bt709 << false;
        QTest::newRow("XDCAM HD 422 MXF") << "fmt_xdcam_hd422.mxf" << "yuv422p" << bt709 << false;
        QTest::newRow("VP9 WebM") << "fmt_vp9.webm" << "yuv420p" << bt709 << false;
        // The one full-range row here. Its yuvj layout implies full range by its name in FFmpeg,
        // and it is paired with the BT.601 matrix.
        QTest::newRow("MJPEG full range") << "fmt_mjpeg.avi" << "yuvj422p" << bt601 << true;
        QTest::newRow("SD BT.601") << "fmt_sd_bt601.mp4" << "yuv420p" << bt601 << false;
        QTest::newRow("interlaced H.264") << "fmt_h264_interlaced.mp4" << "yuv420p" << bt709 << false;
    }

    void framesOfEachFormatMatchFfmpegsDecode()
    {
        QFETCH(QString, file);
        QFETCH(QString, pixelFormat);
        QFETCH(int, colorSpace);
        QFETCH(bool, fullRange);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        const DecodedFrame frame = firstFrame(file);
        QVERIFY(frame.isValid());
        QCOMPARE(frame.pixelFormatName(), pixelFormat);
        checkAgainstReference(frame, colorSpace, fullRange);
    }

    // One transporter through a run of clips of other sizes and layouts, and a
    // clean in between: each picture is still right.
    void layoutAndSizeChangesFollowEachOther()
    {
        // Neighbouring clips differ in chroma subsampling, sample depth, matrix or range, so
        // resources or constants left from the clip before would show up as a wrong picture.
        const struct
        {
            const char *file;
            int colorSpace;
            bool fullRange;
        } clips[] = {{"fmt_prores_4444.mov", SWS_CS_ITU709, false},
                     {"fmt_sd_bt601.mp4", SWS_CS_ITU601, false},
                     {"fmt_mjpeg.avi", SWS_CS_ITU601, true},
                     {"fmt_xdcam_hd422.mxf", SWS_CS_ITU709, false},
                     {"fmt_h264_10bit.mp4", SWS_CS_ITU709, false}};
        // All files are looked for first, so a missing one is reported before any decoding starts.
        for (const auto &clip : clips) {
            if (!TestMedia::exists(QString::fromLatin1(clip.file)))
                QFAIL("test media missing");
        }
        for (int i = 0; i < int(std::size(clips)); ++i) {
            const DecodedFrame frame = firstFrame(QString::fromLatin1(clips[i].file));
            QVERIFY2(frame.isValid(), clips[i].file);
            checkAgainstReference(frame, clips[i].colorSpace, clips[i].fullRange);
            // A failed check inside the helper returns only from the helper. Without this the loop
            // would go on, and the log would not name the clip that failed.
            if (QTest::currentTestFailed())
                QFAIL(clips[i].file);
            // Cleaned after the third clip, so the last two have to work on a transporter that has
            // already been used and emptied.
            if (i == 2)
                m_transporter->clean();
        }
    }

    // Layouts the decoders give on other machines or through hardware frames
    // (semi-planar, 12 and 16 bits, RGB planes, untagged): the same picture
    // rewritten by libswscale into each, then tagged as the row says.
    void everyPlaneLayoutMatchesFfmpegsDecode_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("tagSpace");  // AVColorSpace written on the frame
        QTest::addColumn<int>("tagRange");  // AVColorRange written on the frame
        QTest::addColumn<int>("colorSpace"); // what the reference decode uses
        QTest::addColumn<bool>("fullRange");
        // Held as int because Qt Test insists that each value streamed into a row has exactly the
        // type of its column; a bare enumerator would not match.
        const int bt709 = AVCOL_SPC_BT709, unspecified = AVCOL_SPC_UNSPECIFIED;
        const int tv = AVCOL_RANGE_MPEG, pc = AVCOL_RANGE_JPEG;
        QTest::newRow("NV12") << int(AV_PIX_FMT_NV12) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("NV21") << int(AV_PIX_FMT_NV21) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("NV24") << int(AV_PIX_FMT_NV24) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("P010") << int(AV_PIX_FMT_P010LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("P016") << int(AV_PIX_FMT_P016LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("P210") << int(AV_PIX_FMT_P210LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("P410") << int(AV_PIX_FMT_P410LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuv420p12") << int(AV_PIX_FMT_YUV420P12LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuv422p12") << int(AV_PIX_FMT_YUV422P12LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuv444p10") << int(AV_PIX_FMT_YUV444P10LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuv444p16") << int(AV_PIX_FMT_YUV444P16LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuva444p10") << int(AV_PIX_FMT_YUVA444P10LE) << bt709 << tv << SWS_CS_ITU709 << false;
        QTest::newRow("yuv420p10 BT.2020") << int(AV_PIX_FMT_YUV420P10LE) << int(AVCOL_SPC_BT2020_NCL) << tv
                                           << SWS_CS_BT2020 << false;
        QTest::newRow("yuv422p10 full range") << int(AV_PIX_FMT_YUV422P10LE) << bt709 << pc << SWS_CS_ITU709 << true;
        QTest::newRow("yuv420p full range") << int(AV_PIX_FMT_YUV420P) << bt709 << pc << SWS_CS_ITU709 << true;
        // Untagged and below 720 lines: BT.601.
        QTest::newRow("yuv420p untagged SD") << int(AV_PIX_FMT_YUV420P) << unspecified << tv << SWS_CS_ITU601 << false;
        // For RGB frames the colorSpace column does not describe the frame. It only gives swscale
        // a matrix to work with, for instance when the samples for the flatness test are made as
        // YUV.
        QTest::newRow("gbrp") << int(AV_PIX_FMT_GBRP) << int(AVCOL_SPC_RGB) << pc << SWS_CS_ITU709 << true;
        QTest::newRow("gbrp10") << int(AV_PIX_FMT_GBRP10LE) << int(AVCOL_SPC_RGB) << pc << SWS_CS_ITU709 << true;
        // Packed 8-bit RGB, as the GIF, PNG and QuickTime RLE decoders give it.
        const int rgb = AVCOL_SPC_RGB;
        // The names give the byte order in memory, so these rows put the colours at each offset a
        // four-byte pixel allows. In bgr0 and 0rgb the fourth byte is padding, not alpha.
        QTest::newRow("bgra") << int(AV_PIX_FMT_BGRA) << rgb << pc << SWS_CS_ITU709 << true;
        QTest::newRow("rgba") << int(AV_PIX_FMT_RGBA) << rgb << pc << SWS_CS_ITU709 << true;
        QTest::newRow("argb") << int(AV_PIX_FMT_ARGB) << rgb << pc << SWS_CS_ITU709 << true;
        QTest::newRow("abgr") << int(AV_PIX_FMT_ABGR) << rgb << pc << SWS_CS_ITU709 << true;
        QTest::newRow("bgr0") << int(AV_PIX_FMT_BGR0) << rgb << pc << SWS_CS_ITU709 << true;
        QTest::newRow("0rgb") << int(AV_PIX_FMT_0RGB) << rgb << pc << SWS_CS_ITU709 << true;
    }

    void everyPlaneLayoutMatchesFfmpegsDecode()
    {
        QFETCH(int, format);
        QFETCH(int, tagSpace);
        QFETCH(int, tagRange);
        QFETCH(int, colorSpace);
        QFETCH(bool, fullRange);
        // 4:4:4 source, so no layout loses chroma detail the reference keeps.
        const QString file = QStringLiteral("fmt_prores_4444.mov");
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        const DecodedFrame source = firstFrame(file);
        QVERIFY(source.isValid());
        // The clip is limited-range BT.709. Only the range may change here, to full for the rows
        // that ask for it; the matrix stays BT.709 whatever the row's tag.
        FramePtr converted = swscaleTo(source.avFrame(), AVPixelFormat(format), SWS_CS_ITU709, false, fullRange);
        QVERIFY(converted);
        // Only labels change, not samples. In the BT.2020 and untagged SD rows the colours
        // therefore differ from the clip's, but the GPU and the reference read the same samples
        // with the same matrix, so the comparison holds.
        converted->colorspace = AVColorSpace(tagSpace);
        converted->color_range = AVColorRange(tagRange);
        const DecodedFrame frame(converted.get(), 0.0, 0.0, 0.04, 0);
        // Asked separately, so an unsupported layout fails here and is not mistaken for a wrong
        // picture.
        QVERIFY(PlaneLayout::forFormat(format, frame.size()).isValid());
        checkAgainstReference(frame, colorSpace, fullRange);
    }

    // Chroma is sampled where the frame says it was taken: a checkerboard of
    // chroma samples, read at every pixel, against bilinear interpolation at
    // the sited positions computed here.
    void chromaSitsWhereTheFrameSays_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("location");
        QTest::addColumn<bool>("leftSited");
        QTest::addColumn<bool>("topSited");
        // In the 4:2:2 rows topSited has no effect: chroma has full height there, and each chroma
        // row lies on its luma row.
        QTest::newRow("4:2:2 left") << int(AV_PIX_FMT_YUV422P) << int(AVCHROMA_LOC_LEFT) << true << false;
        QTest::newRow("4:2:2 centre") << int(AV_PIX_FMT_YUV422P) << int(AVCHROMA_LOC_CENTER) << false << false;
        QTest::newRow("4:2:0 left") << int(AV_PIX_FMT_YUV420P) << int(AVCHROMA_LOC_LEFT) << true << false;
        QTest::newRow("4:2:0 top left") << int(AV_PIX_FMT_YUV420P) << int(AVCHROMA_LOC_TOPLEFT) << true << true;
        QTest::newRow("4:2:0 centre") << int(AV_PIX_FMT_YUV420P) << int(AVCHROMA_LOC_CENTER) << false << false;
        // With no position given, 4:2:0 video is expected to be treated as left-sited, while the
        // full-range JPEG layout in the next row is expected to be centred.
        QTest::newRow("4:2:0 unspecified") << int(AV_PIX_FMT_YUV420P) << int(AVCHROMA_LOC_UNSPECIFIED) << true
                                           << false;
        QTest::newRow("JPEG 4:2:2 unspecified") << int(AV_PIX_FMT_YUVJ422P) << int(AVCHROMA_LOC_UNSPECIFIED) << false
                                                << false;
        QTest::newRow("P010 top left") << int(AV_PIX_FMT_P010LE) << int(AVCHROMA_LOC_TOPLEFT) << true << true;
    }

    void chromaSitsWhereTheFrameSays()
    {
        QFETCH(int, format);
        QFETCH(int, location);
        QFETCH(bool, leftSited);
        QFETCH(bool, topSited);
        const QSize size(64, 32);
        // Any format other than these two counts as having half-height chroma. A new row with
        // another full-height layout has to be added here too, or its chroma planes are filled
        // only halfway.
        const bool halfHeight = format != AV_PIX_FMT_YUV422P && format != AV_PIX_FMT_YUVJ422P;
        const int cw = size.width() / 2, ch = halfHeight ? size.height() / 2 : size.height();
        // Neighbours differ by 96 codes, the highest chroma frequency there is, so position errors
        // show clearly. Taking left-sited chroma as centred moves the sampling point by a quarter
        // of a chroma sample, which is 24 codes in U.
        const auto chromaU = [](int p_k, int p_j) { return (p_k + p_j) % 2 ? 176 : 80; };
        // 8-bit planes, or P010 (the same codes times 4, in the top 10 bits of a word).
        FramePtr picture(av_frame_alloc());
        picture->format = format;
        picture->width = size.width();
        picture->height = size.height();
        QVERIFY(av_frame_get_buffer(picture.get(), 0) == 0);
        const bool p010 = format == AV_PIX_FMT_P010LE;
        // p_index counts samples, not bytes. For P010, code 126 becomes 504 in 10 bits, and
        // shifted up by 6 bits that is 32256, the same as 126 << 8.
        const auto put = [p010](uint8_t *p_row, int p_index, int p_code) {
            if (p010)
                reinterpret_cast<uint16_t *>(p_row)[p_index] = uint16_t(p_code << 8);
            else
                p_row[p_index] = uint8_t(p_code);
        };
        // Constant luma, and V stays at 128 below, so a difference between pixels can come only
        // from U.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                put(picture->data[0] + y * picture->linesize[0], x, 126);
        for (int j = 0; j < ch; ++j) {
            for (int k = 0; k < cw; ++k) {
                // P010 interleaves chroma in one plane, U at even and V at odd positions; the
                // other formats here have a plane for each.
                if (p010) {
                    put(picture->data[1] + j * picture->linesize[1], 2 * k, chromaU(k, j));
                    put(picture->data[1] + j * picture->linesize[1], 2 * k + 1, 128);
                } else {
                    put(picture->data[1] + j * picture->linesize[1], k, chromaU(k, j));
                    put(picture->data[2] + j * picture->linesize[2], k, 128);
                }
            }
        }
        QVERIFY(picture);
        picture->colorspace = AVCOL_SPC_BT709;
        const bool jpeg = format == AV_PIX_FMT_YUVJ422P;
        // Must agree with the range given to the matrix below; both follow from the same flag.
        picture->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        picture->chroma_location = AVChromaLocation(location);
        const DecodedFrame frame(picture.get(), 0.0, 0.0, 0.04, 0);

        QSignalSpy emitted(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->deliverDecodedFrame(frame));
        QCOMPARE(emitted.count(), 1);
        QByteArray rgba;
        QVERIFY(m_transporter->gpuContext()
                    ->readTexture(emitted.first().at(0).value<GpuVideoFrame>().texture, &rgba)
                    .succeeded());

        // Chroma sample k of a left-sited row lies on luma pixel 2k, of a centred one halfway to 2k + 1.
        const auto clampedU = [&](int p_k, int p_j) {
            return chromaU(std::clamp(p_k, 0, cw - 1), std::clamp(p_j, 0, ch - 1));
        };
        // The project's own matrix serves here, so this test judges chroma position only. The
        // matrix itself is checked against swscale in the other tests.
        const YuvToRgbMatrix matrix = YuvToRgbMatrix::create(
            YuvToRgbMatrix::Space::Bt709, jpeg ? YuvToRgbMatrix::Range::Full : YuvToRgbMatrix::Range::Limited);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            // Position in chroma rows. With halved height, luma row 3 lies at 1.5 when top-sited
            // and at 1.25 when centred; with full height it is the row itself.
            const double cy = halfHeight ? (topSited ? y / 2.0 : (y - 0.5) / 2.0) : y;
            for (int x = 0; x < size.width(); ++x) {
                const double cx = leftSited ? x / 2.0 : (x - 0.5) / 2.0;
                // floor, not a plain cast, because centred positions start below zero: pixel 0
                // lies at -0.25, giving k = -1 and fx = 0.75. A cast would give k = 0 and a
                // negative weight. clampedU then repeats the edge sample for k = -1.
                const int k = int(std::floor(cx)), j = int(std::floor(cy));
                const double fx = cx - k, fy = cy - j;
                // Bilinear over the four nearest chroma samples. For pixel 1 of row 0 in 4:2:2,
                // left siting gives cx = 0.5 and (80 + 176) / 2 = 128, while centred siting gives
                // cx = 0.25 and 0.75 * 80 + 0.25 * 176 = 104.
                const double u = (1 - fy) * ((1 - fx) * clampedU(k, j) + fx * clampedU(k + 1, j))
                                 + fy * ((1 - fx) * clampedU(k, j + 1) + fx * clampedU(k + 1, j + 1));
                const auto rgb = matrix.apply(126 / 255.0f, float(u / 255.0), 128 / 255.0f);
                const auto *out = reinterpret_cast<const uchar *>(rgba.constData()) + (y * size.width() + x) * 4;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(out[c]) - int(std::lround(rgb[size_t(c)] * 255.0f))));
            }
        }
        // One level is left for rounding; chroma read from the wrong position is off by far more.
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    }

    // Packed YUV, 3-byte and 16-bit packed RGB, palette and float layouts are
    // refused once, with a reason.
    void unusableLayoutsAreRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("packed YUYV") << int(AV_PIX_FMT_YUYV422);
        QTest::newRow("packed UYVY") << int(AV_PIX_FMT_UYVY422);
        QTest::newRow("3-byte RGB") << int(AV_PIX_FMT_RGB24);
        QTest::newRow("16-bit packed RGBA") << int(AV_PIX_FMT_RGBA64LE);
        QTest::newRow("palette") << int(AV_PIX_FMT_PAL8);
        QTest::newRow("grey") << int(AV_PIX_FMT_GRAY8);
        QTest::newRow("big-endian 10-bit") << int(AV_PIX_FMT_YUV420P10BE);
        QTest::newRow("float planes") << int(AV_PIX_FMT_GBRPF32LE);
    }

    void unusableLayoutsAreRefused()
    {
        QFETCH(int, format);
        FramePtr frame(av_frame_alloc());
        frame->format = format;
        frame->width = 64;
        frame->height = 36;
        // The samples are never filled in, as the refusal has to follow from the format alone.
        QVERIFY(av_frame_get_buffer(frame.get(), 0) == 0);
        const DecodedFrame decoded(frame.get(), 0.0, 0.0, 0.04, 0);
        QVERIFY(!PlaneLayout::forFormat(format, decoded.size()).isValid());
        QSignalSpy emitted(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QSignalSpy refused(m_transporter.get(), &MediaTransporter::framesRefused);
        // Delivered twice on purpose: both calls must report failure, but the signal may come only
        // once, so a running clip does not repeat the message for each frame.
        QVERIFY(!m_transporter->deliverDecodedFrame(decoded));
        QVERIFY(!m_transporter->deliverDecodedFrame(decoded));
        QCOMPARE(emitted.count(), 0);
        QCOMPARE(refused.count(), 1);
        // The reason has to contain FFmpeg's name for the format, so that the message tells which
        // layout was turned down.
        QVERIFY(refused.first().at(0).toString().contains(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(format)))));
    }
};

OTVP_TEST_MAIN(TestDecodedFrameUpload)
#include "tst_decodedframeupload.moc"
