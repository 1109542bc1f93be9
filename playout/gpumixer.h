#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

#include <QRectF>
#include <QSize>

// The mix pass of the program picture: blends the current deck's frame with
// the next deck's frame by progress (0 gives a plain copy of current) into a
// mix texture of its own, sized like the current frame. The Crossfader owns
// one and calls render() from its renderMix(), emitting the returned frame
// when it is valid. Log lines carry the "CROSSFADER:" prefix of its owner.
class GpuMixer
{
public:
    GpuMixer() = default;
    GpuMixer(gpu::DevicePtr device, gpu::DeviceContextPtr context);
    ~GpuMixer();

    GpuMixer(const GpuMixer &) = delete;
    GpuMixer &operator=(const GpuMixer &) = delete;

    void setDevice(gpu::DevicePtr device, gpu::DeviceContextPtr context);

    // One pass. current must be valid, otherwise nothing is drawn; an invalid
    // next falls back to current. progress is clamped to 0..1. Returns the mix
    // texture with current's size, or an invalid frame when the pass failed.
    GpuVideoFrame render(const GpuVideoFrame &current, const GpuVideoFrame &next, float progress);

    // The same pass into target (of size) instead of the mix texture, such as
    // an output's back buffer. False when nothing was drawn.
    // A valid viewport places the picture inside target (it may reach past
    // the edges, which crops it); otherwise it fills target.
    bool renderInto(const gpu::RenderTargetViewPtr &target, const QSize &size, const GpuVideoFrame &current,
                    const GpuVideoFrame &next, float progress, const QRectF &viewport = QRectF());
    // current alone copied (scaled) into target: no blend.
    bool copyInto(const gpu::RenderTargetViewPtr &target, const QSize &size, const GpuVideoFrame &current,
                  const QRectF &viewport = QRectF());
    // Compiles and links both passes with one small draw each, so that the
    // first program frame pays no shader set-up.
    bool warmUp();

    // Releases the views and the mix texture; shaders, sampler and constant
    // buffer stay.
    void reset();

    bool shadersReady() const;
    gpu::TexturePtr mixTexture() const;

private:
    bool ensurePipeline(float progress);
    bool ensureShaders();
    bool ensureSampler();
    bool ensureConstantBuffer();
    bool writeProgress(float progress);
    bool createViews(const GpuVideoFrame &current, const GpuVideoFrame &next);
    bool ensureMixTexture(const QSize &size);
    bool draw(const gpu::RenderTargetViewPtr &target, const QSize &size, const QRectF &viewport,
              const gpu::PixelShaderPtr &shader);

    // Declared in creation order; destroyed in reverse.
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    gpu::VertexShaderPtr m_vertexShader;
    gpu::PixelShaderPtr m_pixelShader;
    gpu::PixelShaderPtr m_copyShader;
    gpu::SamplerStatePtr m_sampler;
    gpu::BufferPtr m_constantBuffer;
    gpu::ShaderResourceViewPtr m_currentView;
    gpu::ShaderResourceViewPtr m_nextView;
    gpu::TexturePtr m_mixTexture;
    gpu::RenderTargetViewPtr m_mixTarget;
};
