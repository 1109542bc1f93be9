#pragma once

#include "gpu/texture.h"
#include "gpu/types.h"

#include <QMetaType>
#include <QSize>

#include <memory>

class DecodedFrameUpload;

// One picture on the GPU: an RGBA texture and its size, or the planes of a
// decoded frame not yet converted, which the receiver converts straight into
// its own target at the size it needs (DecodedFrameUpload::drawInto). Copying
// adds a reference. Producers overwrite their texture or planes with the next
// frame, so a receiver draws from them at once rather than keeping them.
struct GpuVideoFrame
{
    gpu::TexturePtr texture;
    std::shared_ptr<DecodedFrameUpload> planes;
    QSize size;
    // Media time of the decoded frame it shows (microseconds); -1 for pictures and mixes.
    qint64 startTimeUs = -1;

    GpuVideoFrame() = default;
    GpuVideoFrame(gpu::TexturePtr p_texture, QSize p_size)
        : texture(std::move(p_texture)), size(p_size)
    {
    }

    // Usable when it has a texture or planes and a valid size.
    bool isValid() const { return (texture != nullptr || planes != nullptr) && size.isValid(); }
};

Q_DECLARE_METATYPE(GpuVideoFrame)
