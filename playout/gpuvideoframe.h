#pragma once

#include "gpu/texture.h"
#include "gpu/types.h"

#include <QMetaType>
#include <QSize>

// One picture on the GPU: an RGBA texture and its size. Copying adds a
// reference to the texture. Producers overwrite their texture with the next
// frame, so a receiver draws from it at once rather than keeping it.
struct GpuVideoFrame
{
    gpu::TexturePtr texture;
    QSize size;
    // Media time of the decoded frame it shows (microseconds); -1 for pictures and mixes.
    qint64 startTimeUs = -1;

    GpuVideoFrame() = default;
    GpuVideoFrame(gpu::TexturePtr p_texture, QSize p_size)
        : texture(std::move(p_texture)), size(p_size)
    {
    }

    // Usable when it has a texture and a valid size.
    bool isValid() const { return texture != nullptr && size.isValid(); }
};

Q_DECLARE_METATYPE(GpuVideoFrame)
