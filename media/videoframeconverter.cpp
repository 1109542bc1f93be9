/*
 * Turns a video frame into a QImage on the CPU, or a null image when it cannot. toImage() checks
 * the format, maps the frame and passes it to convertMapped(), which first checks that each needed
 * plane is as large as its format demands. 32-bit RGB and grey then go through QImage's own
 * formats, while YUV is computed pixel by pixel with a matrix chosen from the frame's colour tags.
 * The format tables depend on each other: a new YUV format needs its planes, rows, row bytes, a
 * sampler and an entry in supports().
 */
#include "videoframeconverter.h"

#include <QDebug>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

namespace {

using Format = QVideoFrameFormat;

// Y'CbCr to R'G'B' for one colour space and range.
struct YuvMatrix
{
    // Weights of V in red, of U and V in green, and of U in blue; toRgb() subtracts the green
    // pair. The zeros given with them below are replaced according to the colour range.
    float rv, gu, gv, bu;
    float yOffset, yScale, cScale;

    static YuvMatrix forFrame(const QVideoFrameFormat &p_format)
    {
        YuvMatrix m{};
        switch (p_format.colorSpace()) {
        case Format::ColorSpace_BT601:
            m = {1.402f, 0.344136f, 0.714136f, 1.772f, 0, 0, 0};
            break;
        case Format::ColorSpace_BT2020:
            m = {1.4746f, 0.164553f, 0.571353f, 1.8814f, 0, 0, 0};
            break;
        case Format::ColorSpace_BT709:
            m = {1.5748f, 0.187324f, 0.468124f, 1.8556f, 0, 0, 0};
            break;
        // Tags without a case above land here too. By height, 576 lines take the first matrix and
        // 720 lines the second.
        default:
            // Untagged material: SD is usually BT.601, everything else BT.709.
            if (p_format.frameHeight() < 720)
                m = {1.402f, 0.344136f, 0.714136f, 1.772f, 0, 0, 0};
            else
                m = {1.5748f, 0.187324f, 0.468124f, 1.8556f, 0, 0, 0};
            break;
        }
        const bool full = p_format.colorRange() == Format::ColorRange_Full;
        m.yOffset = full ? 0.f : 16.f;
        // Limited range puts luma at 16 to 235 and chroma at 16 to 240, so 219 and 224 steps are
        // stretched to 255: luma 235 becomes (235 - 16) * 255 / 219 = 255.
        m.yScale = full ? 1.f : 255.f / 219.f;
        m.cScale = full ? 1.f : 255.f / 224.f;
        return m;
    }

    // With the BT.601 weights and full range, Y 100, U 128, V 228 gives v = 100, so red is 240.2,
    // green 28.6 and blue 100, rounded to 240, 29 and 100. Sums outside 0 to 255 are clamped, as
    // they would otherwise spill into the neighbouring channel.
    QRgb toRgb(int p_y, int p_u, int p_v) const
    {
        const float y = (p_y - yOffset) * yScale;
        const float u = (p_u - 128) * cScale;
        const float v = (p_v - 128) * cScale;
        auto clamp = [](float c) { return std::clamp(int(c + 0.5f), 0, 255); };
        return qRgb(clamp(y + rv * v), clamp(y - gu * u - gv * v), clamp(y + bu * u));
    }
};

// The planes of one mapped frame, with their sizes checked against the mapping.
struct Planes
{
    // Borrowed from the mapping, so valid only until the frame is unmapped. Planes the format does
    // not use stay null.
    const uchar *data[3] = {nullptr, nullptr, nullptr};
    int stride[3] = {0, 0, 0};

    // p_x counts bytes here, not pixels, which lets packed and interleaved layouts share it;
    // at16() counts 16-bit samples.
    quint8 at8(int p_plane, int p_x, int p_y) const { return data[p_plane][p_y * stride[p_plane] + p_x]; }
    quint16 at16(int p_plane, int p_x, int p_y) const
    {
        // The low byte comes first in memory; joining bytes works on any host byte order and needs
        // no alignment.
        const uchar *p = data[p_plane] + p_y * stride[p_plane] + 2 * p_x;
        return quint16(p[0] | (p[1] << 8));
    }
};

// Rows each plane needs for a frame of the given height.
int planeRows(QVideoFrameFormat::PixelFormat p_format, int p_plane, int p_height)
{
    if (p_plane == 0)
        return p_height;
    switch (p_format) {
    case Format::Format_YUV422P:
        return p_height;
    // 4:2:0 chroma has half the rows, rounded up so that an odd last row keeps its chroma: 1079
    // lines need 540.
    default:
        return (p_height + 1) / 2;
    }
}

// One plane of 4-byte pixels.
bool isPackedRgb32(QVideoFrameFormat::PixelFormat p_format)
{
    switch (p_format) {
    case Format::Format_ARGB8888:
    case Format::Format_ARGB8888_Premultiplied:
    case Format::Format_XRGB8888:
    case Format::Format_BGRA8888:
    case Format::Format_BGRA8888_Premultiplied:
    case Format::Format_BGRX8888:
    case Format::Format_ABGR8888:
    case Format::Format_XBGR8888:
    case Format::Format_RGBA8888:
    case Format::Format_RGBX8888:
        return true;
    default:
        return false;
    }
}

// Bytes per row each plane needs for a frame of the given width.
int planeRowBytes(QVideoFrameFormat::PixelFormat p_format, int p_plane, int p_width)
{
    // Rounded up, so the last pixel of an odd row has chroma: 5 pixels need 3 samples, which is 6
    // bytes interleaved in NV12, 12 in P010, and 12 for a whole YUYV row.
    const int half = (p_width + 1) / 2;
    switch (p_format) {
    case Format::Format_YUV420P:
    case Format::Format_YV12:
    case Format::Format_YUV422P:
        return p_plane == 0 ? p_width : half;
    case Format::Format_NV12:
    case Format::Format_NV21:
        return p_plane == 0 ? p_width : 2 * half;
    case Format::Format_P010:
    case Format::Format_P016:
        return p_plane == 0 ? 2 * p_width : 4 * half;
    case Format::Format_YUV420P10:
        return p_plane == 0 ? 2 * p_width : 2 * half;
    case Format::Format_UYVY:
    case Format::Format_YUYV:
        return 4 * half;
    case Format::Format_Y16:
        return 2 * p_width;
    default:
        return isPackedRgb32(p_format) ? 4 * p_width : p_width;
    }
}

int planesNeeded(QVideoFrameFormat::PixelFormat p_format)
{
    switch (p_format) {
    case Format::Format_YUV420P:
    case Format::Format_YV12:
    case Format::Format_YUV422P:
    case Format::Format_YUV420P10:
        return 3;
    case Format::Format_NV12:
    case Format::Format_NV21:
    case Format::Format_P010:
    case Format::Format_P016:
        return 2;
    default:
        return 1;
    }
}

// The samplers read without bounds checks and rely on this one. On failure p_planes may be partly
// filled and must not be used.
bool collectPlanes(const QVideoFrame &p_frame, Planes &p_planes)
{
    const auto format = p_frame.pixelFormat();
    const int needed = planesNeeded(format);
    if (p_frame.planeCount() < needed)
        return false;
    for (int plane = 0; plane < needed; ++plane) {
        const int stride = p_frame.bytesPerLine(plane);
        const int rows = planeRows(format, plane, p_frame.height());
        // The last row needs only its pixels, not the padding after them: 1920x1080 NV12 luma with
        // a stride of 2048 needs 2048 * 1079 + 1920 = 2211712 bytes. The product is taken in 64
        // bits so that large frames cannot overflow it.
        if (!p_frame.bits(plane) || stride < planeRowBytes(format, plane, p_frame.width())
            || qint64(stride) * (rows - 1) + planeRowBytes(format, plane, p_frame.width())
                    > p_frame.mappedBytes(plane))
            return false;
        p_planes.data[plane] = p_frame.bits(plane);
        p_planes.stride[plane] = stride;
    }
    return true;
}

// p_sample is called for each pixel and writes its 8-bit Y, U and V through the references.
template<typename Sample>
QImage convertYuv(int p_width, int p_height, const YuvMatrix &p_matrix, Sample p_sample)
{
    QImage image(p_width, p_height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < p_height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < p_width; ++x) {
            // 128 is neutral chroma, so a sampler that sets only the luma gives grey.
            int cy = 0, cu = 128, cv = 128;
            p_sample(x, y, cy, cu, cv);
            line[x] = p_matrix.toRgb(cy, cu, cv);
        }
    }
    return image;
}

// Chroma is taken from the one stored sample that covers the pixel, without interpolation. The
// halved indices stay within the rounded-up sizes that collectPlanes() checked.
QImage convertMappedYuv(const QVideoFrame &p_frame, const Planes &p)
{
    const int w = p_frame.width();
    const int h = p_frame.height();
    const YuvMatrix m = YuvMatrix::forFrame(p_frame.surfaceFormat());
    switch (p_frame.pixelFormat()) {
    case Format::Format_YUV420P:
    case Format::Format_YV12: {
        // YV12 stores V before U.
        const int u = p_frame.pixelFormat() == Format::Format_YV12 ? 2 : 1;
        const int v = 3 - u;
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            cy = p.at8(0, x, y);
            cu = p.at8(u, x / 2, y / 2);
            cv = p.at8(v, x / 2, y / 2);
        });
    }
    case Format::Format_YUV422P:
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            cy = p.at8(0, x, y);
            cu = p.at8(1, x / 2, y);
            cv = p.at8(2, x / 2, y);
        });
    case Format::Format_YUV420P10:
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            // Samples sit in the low 10 bits: 1023 >> 2 is 255. The limit catches words with
            // higher bits set, which would exceed 8 bits.
            cy = std::min(p.at16(0, x, y) >> 2, 255);
            cu = std::min(p.at16(1, x / 2, y / 2) >> 2, 255);
            cv = std::min(p.at16(2, x / 2, y / 2) >> 2, 255);
        });
    case Format::Format_NV12:
    case Format::Format_NV21: {
        const int u = p_frame.pixelFormat() == Format::Format_NV21 ? 1 : 0;
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            cy = p.at8(0, x, y);
            // Two columns share a byte pair: at x = 5 it starts at 4, so NV12 reads U at 4 and V
            // at 5, and NV21 the reverse.
            cu = p.at8(1, (x / 2) * 2 + u, y / 2);
            cv = p.at8(1, (x / 2) * 2 + 1 - u, y / 2);
        });
    }
    case Format::Format_P010:
    case Format::Format_P016:
        // Samples sit in the high bits of each 16-bit word.
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            cy = p.at16(0, x, y) >> 8;
            cu = p.at16(1, (x / 2) * 2, y / 2) >> 8;
            cv = p.at16(1, (x / 2) * 2 + 1, y / 2) >> 8;
        });
    case Format::Format_UYVY:
    case Format::Format_YUYV: {
        const bool uyvy = p_frame.pixelFormat() == Format::Format_UYVY;
        return convertYuv(w, h, m, [&](int x, int y, int &cy, int &cu, int &cv) {
            // Four bytes hold two pixels. At x = 5 the group starts at 8: UYVY has U at 8, V at 10
            // and this pixel's luma at 11; YUYV has them at 9, 11 and 10.
            const int pair = (x / 2) * 4;
            cy = p.at8(0, pair + (uyvy ? 1 : 0) + (x % 2) * 2, y);
            cu = p.at8(0, pair + (uyvy ? 0 : 1), y);
            cv = p.at8(0, pair + (uyvy ? 2 : 3), y);
        });
    }
    default:
        return QImage();
    }
}

// Packed RGB and grey formats that QImage can describe directly.
QImage::Format directImageFormat(QVideoFrameFormat::PixelFormat p_format)
{
    if (isPackedRgb32(p_format) || p_format == Format::Format_Y8 || p_format == Format::Format_Y16)
        return QVideoFrameFormat::imageFormatFromPixelFormat(p_format);
    return QImage::Format_Invalid;
}

// Some decoders hand over high bit depth 4:2:2 material labelled as 16-bit
// semi-planar while the chroma plane is laid out differently (half the luma
// stride, and the second chroma plane is not reachable). Guessing the chroma
// would give false colours, so the picture is kept in grey from the luma alone.
QImage convertMislabelledHighDepth(const QVideoFrame &p_frame)
{
    const auto format = p_frame.pixelFormat();
    if (format != Format::Format_P010 && format != Format::Format_P016)
        return QImage();
    const int w = p_frame.width();
    const int h = p_frame.height();
    const int stride = p_frame.bytesPerLine(0);
    // Only the luma plane is tested, here with a full stride for the last row too. If it fails as
    // well, the caller reports the mismatch.
    if (!p_frame.bits(0) || stride < 2 * w || qint64(stride) * h > p_frame.mappedBytes(0))
        return QImage();
    Planes planes;
    planes.data[0] = p_frame.bits(0);
    planes.stride[0] = stride;
    qWarning() << "VIDEO FRAME: chroma layout does not match" << format << "chroma stride"
               << p_frame.bytesPerLine(1) << "; using the luma only";
    const YuvMatrix m = YuvMatrix::forFrame(p_frame.surfaceFormat());
    return convertYuv(w, h, m, [&](int x, int y, int &cy, int &, int &) {
        cy = planes.at16(0, x, y) >> 8;
    });
}

QImage convertMapped(const QVideoFrame &p_frame)
{
    const auto format = p_frame.pixelFormat();
    Planes planes;
    if (!collectPlanes(p_frame, planes)) {
        QImage grey = convertMislabelledHighDepth(p_frame);
        if (!grey.isNull())
            return grey;
        qWarning() << "VIDEO FRAME: plane layout does not match" << format << p_frame.size()
                   << "planes" << p_frame.planeCount() << "strides" << p_frame.bytesPerLine(0)
                   << p_frame.bytesPerLine(1) << "bytes" << p_frame.mappedBytes(0)
                   << p_frame.mappedBytes(1);
        return QImage();
    }
    const QImage::Format direct = directImageFormat(format);
    if (direct != QImage::Format_Invalid) {
        const QImage view(planes.data[0], p_frame.width(), p_frame.height(), planes.stride[0], direct);
        return view.convertToFormat(QImage::Format_ARGB32);
    }
    if (format == Format::Format_Y8 || format == Format::Format_Y16)
        return QImage();
    return convertMappedYuv(p_frame, planes);
}

} // namespace

// The YUV list has to match the cases of convertMappedYuv(): a format listed only here would be
// mapped and then come out as a null image.
bool VideoFrameConverter::supports(int p_pixelFormat)
{
    const auto format = QVideoFrameFormat::PixelFormat(p_pixelFormat);
    switch (format) {
    case Format::Format_YUV420P:
    case Format::Format_YV12:
    case Format::Format_YUV422P:
    case Format::Format_YUV420P10:
    case Format::Format_NV12:
    case Format::Format_NV21:
    case Format::Format_P010:
    case Format::Format_P016:
    case Format::Format_UYVY:
    case Format::Format_YUYV:
        return true;
    default:
        return directImageFormat(format) != QImage::Format_Invalid;
    }
}

QImage VideoFrameConverter::toImage(const QVideoFrame &p_frame)
{
    if (!p_frame.isValid() || p_frame.width() <= 0 || p_frame.height() <= 0)
        return QImage();
    if (!supports(p_frame.pixelFormat())) {
        qWarning() << "VIDEO FRAME: unsupported pixel format" << p_frame.pixelFormat();
        return QImage();
    }
    // map() is not const, so it is called on a copy, which shares the frame's buffer.
    QVideoFrame frame(p_frame);
    if (!frame.map(QVideoFrame::ReadOnly)) {
        qWarning() << "VIDEO FRAME: unable to map frame" << frame.pixelFormat();
        return QImage();
    }
    QImage image = convertMapped(frame);
    frame.unmap();
    return image;
}
