/*
 * Holds a counted reference to an FFmpeg frame and answers questions about its planes, pixel
 * format and colour. Layout answers come from FFmpeg's descriptor of the pixel format, while
 * colour and field order are read from the frame itself. Copies share one AVFrame, which is freed
 * with the last of them. Without a frame the accessors return neutral values, such as null, zero,
 * an empty size or the "unspecified" constant.
 */
#include "decodedframe.h"

#include <chrono>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

const AVPixFmtDescriptor *descriptor(const AVFrame *p_frame)
{
    // Null for a missing frame and also for a format FFmpeg does not know, so callers test the
    // result once for both.
    return p_frame ? av_pix_fmt_desc_get(AVPixelFormat(p_frame->format)) : nullptr;
}

} // namespace

DecodedFrame::DecodedFrame(const AVFrame *p_frame, double p_time, double p_mediaTime,
                           double p_duration, int p_serial)
    : m_time(p_time), m_mediaTime(p_mediaTime), m_duration(p_duration), m_serial(p_serial)
{
    // The clone is a separate AVFrame on the same buffers, so the caller can unreference or reuse
    // its own. If cloning fails the pointer is null and isValid() is false.
    if (p_frame)
        m_frame.reset(av_frame_clone(p_frame), [](AVFrame *p_owned) { av_frame_free(&p_owned); });
}

qint64 DecodedFrame::steadyNowNs()
{
    // The steady clock has no fixed relation to the time of day, so the value is only good for
    // comparing with others from this clock, such as dueNs().
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QSize DecodedFrame::size() const
{
    return m_frame ? QSize(m_frame->width, m_frame->height) : QSize();
}

int DecodedFrame::pixelFormat() const
{
    return m_frame ? m_frame->format : AV_PIX_FMT_NONE;
}

QString DecodedFrame::pixelFormatName() const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    return desc ? QString::fromLatin1(desc->name) : QString();
}

int DecodedFrame::planeCount() const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    return desc ? av_pix_fmt_count_planes(AVPixelFormat(m_frame->format)) : 0;
}

const uchar *DecodedFrame::planeData(int p_plane) const
{
    // planeCount() is 0 without a frame, so the range check also protects the access to m_frame.
    return p_plane >= 0 && p_plane < planeCount() ? m_frame->data[p_plane] : nullptr;
}

int DecodedFrame::planeStride(int p_plane) const
{
    // The stride may be larger than the visible row because of padding, and FFmpeg allows it to be
    // negative for pictures stored bottom-up.
    return p_plane >= 0 && p_plane < planeCount() ? m_frame->linesize[p_plane] : 0;
}

QSize DecodedFrame::planeSize(int p_plane) const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    if (!desc || p_plane < 0 || p_plane >= planeCount())
        return QSize();
    // Planes 1 and 2 hold chroma in YUV formats; alpha (plane 3) is full size.
    const bool chroma = (p_plane == 1 || p_plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    // The RGB flag keeps planar RGB out of the chroma case, as its planes 1 and 2 are full size.
    if (!chroma)
        return size();
    // Rounds up, so odd sizes keep their last column and row: a 4:2:0 picture of 1919x1079 has
    // chroma planes of 960x540. For NV12 the width counts pairs of chroma samples, not bytes.
    return QSize(AV_CEIL_RSHIFT(m_frame->width, desc->log2_chroma_w),
                 AV_CEIL_RSHIFT(m_frame->height, desc->log2_chroma_h));
}

int DecodedFrame::bitsPerComponent() const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    // Depth of the first component, not its storage size: a 10-bit format gives 10 although each
    // sample takes two bytes.
    return desc ? desc->comp[0].depth : 0;
}

bool DecodedFrame::hasAlpha() const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

bool DecodedFrame::isSemiPlanar() const
{
    const AVPixFmtDescriptor *desc = descriptor(m_frame.get());
    // In NV12 both chroma components sit in plane 1 and luma in plane 0. Packed formats keep
    // everything in plane 0 and fail the last test. The component count comes first because grey
    // formats have no chroma entries to compare.
    return desc && desc->nb_components >= 3 && desc->comp[1].plane == desc->comp[2].plane
           && desc->comp[1].plane != desc->comp[0].plane;
}

int DecodedFrame::colorSpace() const
{
    // Passed on as the stream gives it, so a caller must be ready to choose a matrix itself when
    // it is unspecified.
    return m_frame ? m_frame->colorspace : AVCOL_SPC_UNSPECIFIED;
}

int DecodedFrame::colorRange() const
{
    return m_frame ? m_frame->color_range : AVCOL_RANGE_UNSPECIFIED;
}

int DecodedFrame::colorPrimaries() const
{
    return m_frame ? m_frame->color_primaries : AVCOL_PRI_UNSPECIFIED;
}

int DecodedFrame::colorTransfer() const
{
    return m_frame ? m_frame->color_trc : AVCOL_TRC_UNSPECIFIED;
}

int DecodedFrame::chromaLocation() const
{
    return m_frame ? m_frame->chroma_location : AVCHROMA_LOC_UNSPECIFIED;
}

bool DecodedFrame::isInterlaced() const
{
    return m_frame && m_frame->interlaced_frame;
}

bool DecodedFrame::isTopFieldFirst() const
{
    // Only meaningful when isInterlaced() is true.
    return m_frame && m_frame->top_field_first;
}
