#pragma once

#include "gpu/buffer.h"
#include "gpu/result.h"
#include "gpu/sampler.h"
#include "gpu/shader.h"
#include "gpu/swapchain.h"
#include "gpu/texture.h"
#include "gpu/types.h"

#include <QByteArray>
#include <QString>
#include <QSurface>

class QThread;
class QWindow;

namespace gpu {

// What a device can do; callers test these, never which backend runs.
struct DeviceCapabilities
{
    bool vertexIndexDraw = false;   // draws without vertex buffer (vertex index only)
    bool windowSwapChains = false;  // swap chains on windows of windowSurfaceType
    int maxTextureSize = 0;
};

// Creates every graphics object. One device serves the whole process. It
// belongs to one thread at a time (the creating one until moveToThread), and
// all calls are made there, except two that any thread may make: releasing
// the last reference to an object, and DeviceContext::readTexture, which the
// owner thread then carries out while the caller waits.
//
// Shader sources are in the backend's shading language (GLSL 3.30 core for
// the OpenGL backend, starting with "#version 330 core"). The entry point is
// the function named by the caller, normally "main". Resource slots follow
// the order of declaration, as with automatic register assignment: the n-th
// sampler2D uniform of a pixel shader is texture slot n, its n-th uniform
// block is constant buffer slot n. A texture slot is sampled with the sampler
// bound at the same slot, or with the sampler of slot 0 when that slot has
// none. Vertex shader inputs are declared with layout(location = i) and fed
// by element i of the input layout; gl_VertexID is the vertex index.
// Clip space is that of the other APIs: y = +1 is the top of the target and
// z runs from 0 to 1.
class Device
{
public:
    virtual ~Device() = default;

    virtual DeviceCapabilities capabilities() const = 0;
    // Feature level reached, encoded as 0xMm00 (3.3 gives 0x3300).
    virtual unsigned featureLevel() const = 0;
    // The surface type a window needs before a swap chain can be made on it.
    virtual QSurface::SurfaceType windowSurfaceType() const = 0;

    virtual DeviceContextPtr immediateContext() const = 0;

    // Called on the owner thread: the device and its immediate context serve
    // thread from now on. Unsupported when the platform cannot draw off the
    // GUI thread; the device then stays where it is.
    virtual Result moveToThread(QThread *thread) = 0;

    virtual Result createTexture2D(const TextureDesc &desc, TexturePtr *texture) = 0;
    // Views cover the whole texture in its own format.
    virtual Result createShaderResourceView(const TexturePtr &texture, ShaderResourceViewPtr *view) = 0;
    virtual Result createRenderTargetView(const TexturePtr &texture, RenderTargetViewPtr *view) = 0;
    virtual Result createSamplerState(const SamplerDesc &desc, SamplerStatePtr *sampler) = 0;
    // initialData may be null; otherwise it holds desc.byteWidth bytes.
    virtual Result createBuffer(const BufferDesc &desc, const void *initialData, BufferPtr *buffer) = 0;

    // Compiles source text; on failure returns Result::Fail and, when
    // compilerText is given, the compiler's messages.
    virtual Result compileShader(const QByteArray &source, const QByteArray &entryPoint, ShaderStage stage,
                                 ShaderBlobPtr *blob, QString *compilerText = nullptr) = 0;
    virtual Result createVertexShader(const ShaderBlobPtr &blob, VertexShaderPtr *shader) = 0;
    virtual Result createPixelShader(const ShaderBlobPtr &blob, PixelShaderPtr *shader) = 0;
    virtual Result createInputLayout(const InputElementDesc *elements, int count, const ShaderBlobPtr &vertexBlob,
                                     InputLayoutPtr *layout) = 0;

    // Called on the GUI thread: gives window the surface and the native
    // window a swap chain needs, so that the swap chain can then be made on
    // the device's thread.
    virtual Result prepareWindow(QWindow *window) = 0;
    // A swap chain presenting into window (which gets windowSurfaceType() and
    // a native window when it has none yet, on the GUI thread only).
    virtual Result createSwapChain(const SwapChainDesc &desc, QWindow *window, SwapChainPtr *swapChain) = 0;

protected:
    Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
};

// Creates a device with its immediate context. Fails with Result::Unsupported
// when the platform offers no usable GPU API (for example the offscreen
// platform). featureLevel may be null. Needs a QGuiApplication.
Result createDevice(DevicePtr *device, DeviceContextPtr *context, unsigned *featureLevel = nullptr);

} // namespace gpu
