#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

#include <QRectF>
#include <QSize>

class GpuMixer;

// A deck's picture drawn into an RGBA texture of its own: what the mix of a
// transition reads, and what the program hands on when there is no output.
// Outside a transition the deck on air is drawn straight into the output
// (drawInto) and this texture is not used.
class DeckPicture
{
public:
    // Draws p_frame into p_target of p_size at p_place (all of it when
    // empty): its planes converted, or its texture copied. One pass.
    static bool drawInto(GpuMixer &p_mixer, const GpuVideoFrame &p_frame, const gpu::RenderTargetViewPtr &p_target,
                         const QSize &p_size, const QRectF &p_place = QRectF());

    // Draws p_frame into the texture, made or remade at p_size.
    bool draw(const gpu::DevicePtr &p_device, GpuMixer &p_mixer, const GpuVideoFrame &p_frame, const QSize &p_size,
              const QRectF &p_place = QRectF());
    // What the last draw made; invalid before it.
    GpuVideoFrame frame() const { return m_frame; }
    void release();

private:
    bool ensureTexture(const gpu::DevicePtr &p_device, const QSize &p_size);

    gpu::TexturePtr m_texture;
    gpu::RenderTargetViewPtr m_target;
    GpuVideoFrame m_frame;
};
