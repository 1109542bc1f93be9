/*
 * Reaches through the public interface pointers to the GL objects behind them. The casts are
 * unchecked, so handles must come from this backend; a null handle gives a null context, texture
 * name 0 or InvalidArg instead of being dereferenced.
 */
#include "gpu/opengl/glinterop.h"

#include "gpu/opengl/gldevice.h"
#include "gpu/opengl/glresources.h"
#include "gpu/opengl/glswapchain.h"

namespace gpu::opengl {

QOpenGLContext *deviceContext(const DevicePtr &device)
{
    return device ? std::static_pointer_cast<GlDevice>(device)->core()->context() : nullptr;
}

quint32 textureName(const TexturePtr &texture)
{
    return texture ? std::static_pointer_cast<GlTexture>(texture)->name() : 0;
}

QOpenGLContext *windowContext(const SwapChainPtr &swapChain)
{
    return swapChain ? std::static_pointer_cast<GlSwapChain>(swapChain)->windowContext() : nullptr;
}

Result readPresented(const SwapChainPtr &swapChain, QByteArray *pixels, QSize *size)
{
    if (!swapChain)
        return Result::InvalidArg;
    return std::static_pointer_cast<GlSwapChain>(swapChain)->readPresented(pixels, size);
}

} // namespace gpu::opengl
