#pragma once

#include "gpu/result.h"
#include "gpu/types.h"

#include <QByteArray>
#include <QSize>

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
// What present() puts into the window, read back without swapping (rows top
// first, RGBA); unlike a screen grab, windows on top do not change it.
Result readPresented(const SwapChainPtr &swapChain, QByteArray *pixels, QSize *size);

} // namespace gpu::opengl
