/*
 * Works out how a decoded FFmpeg pixel format is laid over GPU textures, and the factor that
 * brings its samples to the colour matrix's units. forFormat() first turns away formats that
 * cannot be shown, then fills the planes and channel picks from the format's descriptor.
 * sampleScale() relies on the bits and shift stored there, so it has meaning only for a valid
 * layout.
 */
#include "playout/planelayout.h"

#include <QObject>

#include <algorithm>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
}

namespace {

// An empty string means accepted. One scale serves all three components, so each must match the
// depth and shift of the first; a fourth component, alpha, is not looked at.
QString refusalFor(const AVPixFmtDescriptor *p_desc)
{
    if (!p_desc)
        return QObject::tr("Unknown pixel format");
    const QString name = QString::fromLatin1(p_desc->name);
    if (p_desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL
                         | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER))
        return QObject::tr("Unsupported video format: %1").arg(name);
    if ((p_desc->flags & AV_PIX_FMT_FLAG_BE) || p_desc->nb_components < 3)
        return QObject::tr("Unsupported video format: %1").arg(name);
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor &comp = p_desc->comp[c];
        if (comp.plane >= PlaneLayout::MaxPlanes || comp.depth != p_desc->comp[0].depth
            || comp.shift != p_desc->comp[0].shift || comp.depth < 8 || comp.depth > 16)
            return QObject::tr("Unsupported video format: %1").arg(name);
    }
    return {};
}

// Three samples a texel, as in RGB24, have no format here and give Unknown, which forFormat()
// turns into a refusal.
gpu::Format textureFormat(int p_bytesPerSample, int p_samplesPerTexel, bool p_rgb)
{
    if (p_samplesPerTexel == 1)
        return p_bytesPerSample == 1 ? gpu::Format::R8_UNorm : gpu::Format::R16_UNorm;
    if (p_samplesPerTexel == 2)
        return p_bytesPerSample == 1 ? gpu::Format::R8G8_UNorm : gpu::Format::R16G16_UNorm;
    // Packed 8-bit RGB with alpha or padding (BGRA, RGB0, ...): one texel a pixel.
    if (p_samplesPerTexel == 4 && p_bytesPerSample == 1 && p_rgb)
        return gpu::Format::R8G8B8A8_UNorm;
    return gpu::Format::Unknown;
}

// Components sharing a plane must share its texel, or the plane has no one
// texture format (packed YUYV: luma every 2 bytes, chroma every 4).
bool planesHaveOneStep(const AVPixFmtDescriptor *p_desc)
{
    for (int c = 1; c < 3; ++c)
        for (int d = 0; d < c; ++d)
            if (p_desc->comp[c].plane == p_desc->comp[d].plane && p_desc->comp[c].step != p_desc->comp[d].step)
                return false;
    return true;
}

bool isJpegFormat(int p_pixelFormat)
{
    switch (p_pixelFormat) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

} // namespace

PlaneLayout PlaneLayout::forFormat(int p_pixelFormat, const QSize &p_size)
{
    PlaneLayout layout;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(p_pixelFormat));
    layout.refusal = refusalFor(desc);
    // The empty refusal also proves that desc is not null, so it is tested first.
    if (layout.refusal.isEmpty() && !planesHaveOneStep(desc))
        layout.refusal = QObject::tr("Unsupported video format: %1").arg(QString::fromLatin1(desc->name));
    if (!layout.refusal.isEmpty())
        return layout;
    const int bytesPerSample = desc->comp[0].depth > 8 ? 2 : 1;
    layout.bits = desc->comp[0].depth;
    layout.shift = desc->comp[0].shift;
    layout.rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    layout.fullRangeFormat = isJpegFormat(p_pixelFormat);
    layout.log2ChromaWidth = desc->log2_chroma_w;
    layout.log2ChromaHeight = desc->log2_chroma_h;
    // Rounded up, so that an odd size keeps its last column or row: 1921 pixels halved give 961
    // chroma samples.
    const QSize chroma(AV_CEIL_RSHIFT(p_size.width(), desc->log2_chroma_w),
                       AV_CEIL_RSHIFT(p_size.height(), desc->log2_chroma_h));
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor &comp = desc->comp[c];
        // Step and offset are in bytes. In NV12, U and V share plane 1 with step 2 and offsets 0
        // and 1, so the plane is RG with picks 0 and 1. BGRA has step 4 and picks 2, 1, 0.
        const int samplesPerTexel = comp.step / bytesPerSample;
        Plane &plane = layout.planes[comp.plane];
        plane.format = textureFormat(bytesPerSample, samplesPerTexel, layout.rgb);
        plane.bytesPerTexel = comp.step;
        plane.size = (c > 0 && !layout.rgb) ? chroma : p_size;
        layout.pickPlane[c] = comp.plane;
        layout.pickChannel[c] = comp.offset / bytesPerSample;
        layout.planeCount = std::max(layout.planeCount, comp.plane + 1);
        if (plane.format == gpu::Format::Unknown || layout.pickChannel[c] >= samplesPerTexel) {
            layout.refusal = QObject::tr("Unsupported video format: %1").arg(QString::fromLatin1(desc->name));
            return layout;
        }
    }
    return layout;
}

// For P010 (10 bits, shift 6) in limited range the factor is 65535 / 64 / 1020, about 1.0039. Code
// 940 is stored as 60160 and read as 0.918, which becomes 0.9216, or 235 / 255. Plain 8-bit
// samples get exactly 1.
double PlaneLayout::sampleScale(bool p_fullRange) const
{
    const int wordBits = bits > 8 ? 16 : 8;
    // code = sample * (2^wordBits - 1) / 2^shift
    const double toCode = double((1 << wordBits) - 1) / double(1 << shift);
    // RGB takes the full-range factor whatever the caller passes.
    if (p_fullRange || rgb)
        return toCode / double((1 << bits) - 1);
    return toCode / (double(1 << (bits - 8)) * 255.0);
}
