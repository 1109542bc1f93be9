/*
 * Blends two pictures, or copies one, by drawing a single full-screen triangle, either into a mix
 * texture kept here or into a target the caller supplies. Before drawing, ensurePipeline() creates
 * whatever shader, sampler or buffer is still absent and writes the progress; createViews() then
 * wraps the input textures, and draw() binds it all, draws and lets the inputs go. A step that
 * fails ends the pass with an invalid frame or false, and the next pass tries that step again. The
 * device context's bindings are shared state, so draw() sets the ones it needs on each call.
 */
#include "playout/gpumixer.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "log/framelog.h"
#include "playout/fullscreentriangle.h"
#include "playout/mixshader.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

namespace {

// Layout of the constant buffer: progress and 12 bytes of zero padding.
struct MixConstants
{
    float progress = 0.0f;
    // 4 bytes of progress and 3 x 4 bytes of padding make the 16 asserted below; a new value has
    // to take its place from the padding.
    float padding[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MixConstants) == 16, "one 16-byte register");

} // namespace

// Null handles are accepted here; ensurePipeline() reports them when the first pass is asked for.
GpuMixer::GpuMixer(gpu::DevicePtr device, gpu::DeviceContextPtr context)
    : m_device(std::move(device)), m_context(std::move(context))
{
}

// draw() leaves its target and the constant buffer bound, so they are unbound here before the
// members release them.
GpuMixer::~GpuMixer()
{
    if (m_context) {
        m_context->setPixelShaderResource(0, nullptr);
        m_context->setPixelShaderResource(1, nullptr);
        m_context->setPixelShaderConstantBuffer(0, nullptr);
        m_context->setRenderTarget(nullptr);
    }
}

// Objects of one device cannot be used with another, so everything the old device made is dropped
// and the next pass builds it anew.
void GpuMixer::setDevice(gpu::DevicePtr device, gpu::DeviceContextPtr context)
{
    // Has to come before the handles change, because it unbinds through m_context, which is still
    // the old context here.
    reset();
    m_constantBuffer.reset();
    m_sampler.reset();
    m_copyShader.reset();
    m_pixelShader.reset();
    m_vertexShader.reset();
    m_device = std::move(device);
    m_context = std::move(context);
}

// The copy shader needs no test of its own: ensureShaders() stores all three shaders or none.
bool GpuMixer::shadersReady() const
{
    return m_vertexShader && m_pixelShader;
}

// Null until render() has needed it and again after reset().
gpu::TexturePtr GpuMixer::mixTexture() const
{
    return m_mixTexture;
}

// The order matters, since writeProgress() maps the buffer that ensureConstantBuffer() makes. Once
// everything exists, only the progress is written on each pass.
bool GpuMixer::ensurePipeline(float progress)
{
    if (!m_device) {
        qWarning() << "CROSSFADER: GPU device is null";
        return false;
    }
    if (!m_context) {
        qWarning() << "CROSSFADER: GPU context is null";
        return false;
    }
    return ensureShaders() && ensureSampler() && ensureConstantBuffer() && writeProgress(progress);
}

GpuVideoFrame GpuMixer::render(const GpuVideoFrame &current, const GpuVideoFrame &next, float progress)
{
    if (!ensurePipeline(progress))
        return {};
    // QSize counts 0 x 0 as valid, hence the extra isEmpty(). A frame that carries only planes has
    // no texture and is turned away here as well.
    if (!current.texture || !current.size.isValid() || current.size.isEmpty())
        return {};
    if (!createViews(current, next) || !ensureMixTexture(current.size))
        return {};
    // The empty rectangle makes draw() fill the whole mix texture.
    if (!draw(m_mixTarget, current.size, QRectF(), m_pixelShader))
        return {};
    // The frame shares m_mixTexture, so the next render() at the same size draws over the picture
    // it shows.
    return GpuVideoFrame(m_mixTexture, current.size);
}

// size must be the true size of target, because draw() works out both the default viewport and the
// need for borders from it. The mix texture is not touched.
bool GpuMixer::renderInto(const gpu::RenderTargetViewPtr &target, const QSize &size, const GpuVideoFrame &current,
                          const GpuVideoFrame &next, float progress, const QRectF &viewport)
{
    if (!target || size.isEmpty() || !current.isValid() || !ensurePipeline(progress))
        return false;
    return createViews(current, next) && draw(target, size, viewport, m_pixelShader);
}

// Passing current twice fills both input slots, and progress 0 fills the constant buffer, so a
// copy runs through the same draw() as a blend and differs only in its pixel shader.
bool GpuMixer::copyInto(const gpu::RenderTargetViewPtr &target, const QSize &size, const GpuVideoFrame &current,
                        const QRectF &viewport)
{
    if (!target || size.isEmpty() || !current.isValid() || !ensurePipeline(0.0f))
        return false;
    return createViews(current, current) && draw(target, size, viewport, m_copyShader);
}


// Mixes at 0.5 and then copies, so that each pixel shader goes through a real draw. The mix
// texture is replaced and released on the way, so this belongs before the first program picture.
bool GpuMixer::warmUp()
{
    if (!ensurePipeline(0.0f))
        return false;
    // The texture is never filled: only the draws count, not what they show.
    gpu::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = gpu::Format::R8G8B8A8_UNorm;
    desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
    gpu::TexturePtr texture;
    if (m_device->createTexture2D(desc, &texture).failed())
        return false;
    const GpuVideoFrame frame(texture, QSize(16, 16));
    const bool mixed = render(frame, frame, 0.5f).isValid();
    // m_mixTarget is certain to exist only when render() succeeded. The copy reads the small test
    // texture, not the mix texture, so nothing is read and written in the same draw.
    const bool copied = mixed && copyInto(m_mixTarget, frame.size, frame);
    m_context->flush();
    reset();
    qDebug() << "CROSSFADER: GPU mix and copy passes warmed up =" << copied;
    return copied;
}

// Works on local pointers and stores them only once all three shaders exist, so a failure halfway
// leaves the members as they were and the next pass starts over.
bool GpuMixer::ensureShaders()
{
    if (shadersReady())
        return true;
    gpu::ShaderBlobPtr vertexBlob, pixelBlob;
    QString compilerText;
    if (m_device->compileShader(FullScreenTriangle::vertexShader, "main", gpu::ShaderStage::Vertex, &vertexBlob,
                                &compilerText)
            .failed()) {
        qWarning() << "CROSSFADER: vertex shader compile error:" << compilerText;
        return false;
    }
    if (m_device->compileShader(MixShader::pixelShader, "main", gpu::ShaderStage::Pixel, &pixelBlob, &compilerText)
            .failed()) {
        qWarning() << "CROSSFADER: pixel shader compile error:" << compilerText;
        return false;
    }
    gpu::ShaderBlobPtr copyBlob;
    if (m_device->compileShader(MixShader::copyShader, "main", gpu::ShaderStage::Pixel, &copyBlob, &compilerText)
            .failed()) {
        qWarning() << "CROSSFADER: copy shader compile error:" << compilerText;
        return false;
    }
    gpu::VertexShaderPtr vertexShader;
    gpu::PixelShaderPtr pixelShader, copyShader;
    if (m_device->createVertexShader(vertexBlob, &vertexShader).failed()
        || m_device->createPixelShader(pixelBlob, &pixelShader).failed()
        || m_device->createPixelShader(copyBlob, &copyShader).failed())
        return false;
    m_vertexShader = std::move(vertexShader);
    m_pixelShader = std::move(pixelShader);
    m_copyShader = std::move(copyShader);
    qDebug() << "CROSSFADER: GPU mix shaders ready";
    return true;
}

// The sampler survives reset(); only setDevice() drops it.
bool GpuMixer::ensureSampler()
{
    if (m_sampler)
        return true;
    const gpu::Result result = m_device->createSamplerState(gpu::SamplerDesc(), &m_sampler);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create mix sampler:" << result;
        return false;
    }
    qDebug() << "CROSSFADER: GPU mix sampler ready";
    return true;
}

bool GpuMixer::ensureConstantBuffer()
{
    if (m_constantBuffer)
        return true;
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(MixConstants);
    // writeProgress() maps this buffer with WriteDiscard on each pass, which takes a dynamic
    // buffer with CPU write access.
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = gpu::BindConstantBuffer;
    desc.cpuAccessFlags = gpu::CpuAccessWrite;
    const gpu::Result result = m_device->createBuffer(desc, nullptr, &m_constantBuffer);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create mix constant buffer:" << result;
        return false;
    }
    qDebug() << "CROSSFADER: GPU mix constant buffer ready";
    return true;
}

bool GpuMixer::writeProgress(float progress)
{
    gpu::MappedSubresource mapped;
    // WriteDiscard hands out memory with undefined content, so the whole structure is written,
    // padding included; draws already queued keep the earlier value.
    const gpu::Result result = m_context->map(m_constantBuffer, gpu::MapType::WriteDiscard, &mapped);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to map mix constant buffer:" << result;
        return false;
    }
    // A progress of 1.7 is cut to 1 by std::min; -0.2 fails the comparison and becomes 0.
    MixConstants constants;
    // NaN counts as 0, not as whatever the clamp makes of it.
    constants.progress = progress > 0.0f ? std::min(progress, 1.0f) : 0.0f;
    std::memcpy(mapped.data, &constants, sizeof constants);
    // A failed unmap counts as a failed write, so no pass draws with a progress that may not have
    // arrived.
    const gpu::Result stored = m_context->unmap(m_constantBuffer);
    if (stored.failed()) {
        qWarning() << "CROSSFADER: failed to store mix constant buffer:" << stored;
        return false;
    }
    return true;
}

// The views are made afresh for each pass, as the inputs can be other textures every time, and
// draw() releases them when it is done.
bool GpuMixer::createViews(const GpuVideoFrame &current, const GpuVideoFrame &next)
{
    m_currentView.reset();
    m_nextView.reset();
    gpu::Result result = m_device->createShaderResourceView(current.texture, &m_currentView);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create CURRENT SRV:" << result;
        return false;
    }
    // Without a next texture both slots show current, so the shader finds a texture in slot 1 too.
    const gpu::TexturePtr &nextTexture = next.texture ? next.texture : current.texture;
    result = m_device->createShaderResourceView(nextTexture, &m_nextView);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create NEXT SRV:" << result;
        m_currentView.reset();
        return false;
    }
    qCDebug(frameLog) << "CROSSFADER: CURRENT/NEXT SRV ready";
    return true;
}

// Keeps the texture as long as the size stays the same; going from 1920 x 1080 to 1280 x 720
// replaces it. Frames handed out earlier hold their own reference to the old one.
bool GpuMixer::ensureMixTexture(const QSize &size)
{
    if (m_mixTexture && m_mixTarget && m_mixTexture->size() == size)
        return true;
    m_mixTarget.reset();
    m_mixTexture.reset();
    gpu::TextureDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.format = gpu::Format::R8G8B8A8_UNorm;
    desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
    gpu::Result result = m_device->createTexture2D(desc, &m_mixTexture);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create mix texture:" << result;
        return false;
    }
    result = m_device->createRenderTargetView(m_mixTexture, &m_mixTarget);
    if (result.failed()) {
        qWarning() << "CROSSFADER: failed to create mix render target:" << result;
        m_mixTexture.reset();
        return false;
    }
    qDebug() << "CROSSFADER: mix render target ready";
    qDebug() << "CROSSFADER: mix texture created:" << size << static_cast<const void *>(m_mixTexture.get());
    return true;
}

bool GpuMixer::draw(const gpu::RenderTargetViewPtr &target, const QSize &size, const QRectF &viewport,
                    const gpu::PixelShaderPtr &shader)
{
    const QRectF whole(QPointF(0.0, 0.0), QSizeF(size));
    const QRectF placed = viewport.isEmpty() ? whole : viewport;
    // In a 1920 x 1080 target, a viewport of 1440 x 1080 at x = 240 does not contain the whole
    // area, so the target is cleared first. One of 1940 x 1100 at (-10, -10) covers each pixel and
    // needs no clearing.
    if (!placed.contains(whole)) {
        // Borders around a smaller picture are black, not the previous frame.
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_context->clearRenderTargetView(target, black);
    }
    m_context->setRenderTarget(target);
    m_context->setViewport({float(placed.x()), float(placed.y()), float(placed.width()), float(placed.height()), 0.0f,
                            1.0f});
    // There is no vertex buffer to describe: the vertex shader builds its corners from the indices
    // 0 to 2 that draw(3, 0) supplies.
    m_context->setInputLayout(nullptr);
    m_context->setVertexShader(m_vertexShader);
    m_context->setPixelShader(shader);
    // Slot 0 holds current and slot 1 next. The destructor and reset() clear these same two slots,
    // so a further input has to be added there as well.
    m_context->setPixelShaderResource(0, m_currentView);
    m_context->setPixelShaderResource(1, m_nextView);
    m_context->setPixelShaderSampler(0, m_sampler);
    m_context->setPixelShaderConstantBuffer(0, m_constantBuffer);
    m_context->setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    const gpu::Result result = m_context->draw(3, 0);
    // The inputs are the transporters' output textures, which they render
    // into next: neither the context nor the mixer keeps them.
    m_context->setPixelShaderResource(0, nullptr);
    m_context->setPixelShaderResource(1, nullptr);
    m_currentView.reset();
    m_nextView.reset();
    // Checked only after the clean-up, so a failed draw lets go of its inputs too.
    if (result.failed()) {
        qWarning() << "CROSSFADER: mix draw failed:" << result;
        return false;
    }
    return true;
}

// Unbinds first, because a bound texture would otherwise be kept alive by the context after the
// members let it go.
void GpuMixer::reset()
{
    if (m_context) {
        m_context->setPixelShaderResource(0, nullptr);
        m_context->setPixelShaderResource(1, nullptr);
        m_context->setRenderTarget(nullptr);
    }
    m_mixTarget.reset();
    m_mixTexture.reset();
    m_nextView.reset();
    m_currentView.reset();
}
