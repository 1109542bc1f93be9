/*
 * Declares the OpenGL implementation of the Device interface. The device and its single device
 * context work on one shared GL core: the device creates objects, the context draws with them.
 * Callers use the base class, while backend code can reach the core through core().
 */
#pragma once

#include "gpu/device.h"
#include "gpu/opengl/glcore.h"

namespace gpu::opengl {

class GlDeviceContext;

// Must be owned by a shared_ptr: swap chain creation is given a shared pointer to the device and
// textures a weak one, both taken from the object itself.
class GlDevice final : public Device, public std::enable_shared_from_this<GlDevice>
{
public:
    explicit GlDevice(GlCorePtr core);
    ~GlDevice() override;

    DeviceCapabilities capabilities() const override;
    unsigned featureLevel() const override;
    QSurface::SurfaceType windowSurfaceType() const override;
    DeviceContextPtr immediateContext() const override;
    Result moveToThread(QThread *thread) override;

    Result createTexture2D(const TextureDesc &desc, TexturePtr *texture) override;
    Result createShaderResourceView(const TexturePtr &texture, ShaderResourceViewPtr *view) override;
    Result createRenderTargetView(const TexturePtr &texture, RenderTargetViewPtr *view) override;
    Result createSamplerState(const SamplerDesc &desc, SamplerStatePtr *sampler) override;
    Result createBuffer(const BufferDesc &desc, const void *initialData, BufferPtr *buffer) override;
    Result compileShader(const QByteArray &source, const QByteArray &entryPoint, ShaderStage stage,
                         ShaderBlobPtr *blob, QString *compilerText) override;
    Result createVertexShader(const ShaderBlobPtr &blob, VertexShaderPtr *shader) override;
    Result createPixelShader(const ShaderBlobPtr &blob, PixelShaderPtr *shader) override;
    Result createInputLayout(const InputElementDesc *elements, int count, const ShaderBlobPtr &vertexBlob,
                             InputLayoutPtr *layout) override;
    Result prepareWindow(QWindow *window) override;
    Result createSwapChain(const SwapChainDesc &desc, QWindow *window, SwapChainPtr *swapChain) override;

    const GlCorePtr &core() const { return m_core; }

private:
    Result createStagingTexture(const TextureDesc &desc, TexturePtr *texture);

    // Declared before m_context, whose construction reads it; members are initialised in
    // declaration order.
    GlCorePtr m_core;
    std::shared_ptr<GlDeviceContext> m_context;
};

} // namespace gpu::opengl
