#pragma once

#include "gpu/types.h"

#include <QtGlobal>

class QOpenGLContext;

// Access to the GL objects behind the interfaces, for tests and diagnostics
// that need to look from another context.
namespace gpu::opengl {

// The device's own context (the one every window context shares with).
QOpenGLContext *deviceContext(const DevicePtr &device);
// The GL texture name.
quint32 textureName(const TexturePtr &texture);
// The window context of a swap chain.
QOpenGLContext *windowContext(const SwapChainPtr &swapChain);

} // namespace gpu::opengl
