/*
 * Turns a decoded frame into an RGB32 image no larger than a bound. scale() works out the output
 * size from the frame's display shape, has prepare() supply a scaler for that layout and size,
 * then converts straight into the image's own memory. The scaler and the layout it was built for
 * are kept between calls and replaced together, so frames that alternate between layouts or bounds
 * pay for a new set-up at each change. A failure gives a null image and leaves its reason in
 * m_error, which the next call clears.
 */
#include "framescaler.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Only ever shrinks: 1920x1080 in a 640x640 bound gives 640x360, while 320x180 stays as it is. A
// very flat picture can round to nothing (4000x1 in 100x100 gives 100x0), so each side is kept at
// 1 or more.
QSize fitWithin(const QSize &p_size, const QSize &p_bound)
{
    if (!p_bound.isValid() || (p_size.width() <= p_bound.width() && p_size.height() <= p_bound.height()))
        return p_size;
    return p_size.scaled(p_bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QSize displaySize(const AVFrame *p_frame)
{
    QSize display(p_frame->width, p_frame->height);
    // Non-square pixels are made up for in the width alone, so no rows are lost: 720x576 at 16:15
    // becomes 768x576. An unset ratio (0 in either part) counts as square.
    const AVRational sar = p_frame->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        display.setWidth(int(qint64(display.width()) * sar.num / sar.den));
    return display;
}

bool isFullRange(const AVFrame *p_frame)
{
    // The YUVJ formats mean full range by themselves, whatever the range tag says. For other
    // formats an untagged frame counts as limited.
    switch (p_frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return p_frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// The scaler's coefficients for the frame's own matrix; untagged frames are
// BT.601 below 720 lines and BT.709 from there, as on air.
int scalerColourSpace(const AVFrame *p_frame)
{
    switch (p_frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return p_frame->height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709;
    }
}

// Without this the scaler takes every YUV frame as limited-range BT.601.
void setColourDetails(SwsContext *p_scaler, const AVFrame *p_frame)
{
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(p_frame->format));
    // RGB frames have no YUV matrix to set, and grey ones have fewer than three components; both
    // keep the scaler's defaults.
    if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB) || format->nb_components < 3)
        return;
    int *inverse = nullptr;
    int *table = nullptr;
    int sourceRange = 0;
    int targetRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(p_scaler, &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                                 &saturation)
        < 0)
        return;
    const int space = scalerColourSpace(p_frame);
    const bool full = isFullRange(p_frame);
    qDebug() << "FRAME SCALER: scaling" << av_get_pix_fmt_name(AVPixelFormat(p_frame->format)) << "with matrix"
             << space << (full ? "full range" : "limited range");
    // Only the source matrix and range are replaced; the other settings go back as they were read.
    // The 1 after the table asks for full-range output, as RGB pixels need.
    sws_setColorspaceDetails(p_scaler, sws_getCoefficients(space), full ? 1 : 0, table, 1, brightness, contrast,
                             saturation);
}

} // namespace

bool FrameScaler::Layout::operator==(const Layout &p_other) const
{
    // Matrix and range count as well as size and format, because they are set only when a scaler
    // is built.
    return width == p_other.width && height == p_other.height && format == p_other.format
        && colorSpace == p_other.colorSpace && colorRange == p_other.colorRange && target == p_other.target;
}

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_scaler);
}

bool FrameScaler::prepare(const AVFrame *p_frame, const QSize &p_target)
{
    const Layout layout{p_frame->width, p_frame->height, p_frame->format, p_frame->colorspace,
                        p_frame->color_range, p_target};
    if (m_scaler && layout == m_layout)
        return true;
    sws_freeContext(m_scaler);
    // Exact rounding and full chroma: the fast paths are up to 3 levels off.
    const int flags = SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    m_scaler = sws_getContext(p_frame->width, p_frame->height, AVPixelFormat(p_frame->format), p_target.width(),
                              p_target.height(), AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
    // m_scaler is null here, so the next call tries again even if m_layout still matches.
    if (!m_scaler)
        return false;
    setColourDetails(m_scaler, p_frame);
    m_layout = layout;
    return true;
}

QImage FrameScaler::scale(const AVFrame *p_frame, const QSize &p_bound)
{
    m_error.clear();
    if (!p_frame) {
        m_error = QStringLiteral("no frame");
        return QImage();
    }
    const QSize size = fitWithin(displaySize(p_frame), p_bound);
    if (!prepare(p_frame, size)) {
        m_error = QStringLiteral("no conversion from pixel format %1").arg(p_frame->format);
        return QImage();
    }
    QImage image(size, QImage::Format_RGB32);
    // RGB32 is packed, so only the first plane is used. The stride comes from the image, since its
    // rows may be padded.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(m_scaler, p_frame->data, p_frame->linesize, 0, p_frame->height, planes, strides);
    if (rows <= 0) {
        m_error = QStringLiteral("conversion failed");
        return QImage();
    }
    return image;
}
