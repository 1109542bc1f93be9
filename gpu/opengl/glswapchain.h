#pragma once

#include "gpu/swapchain.h"
#include "gpu/opengl/glcore.h"
#include "gpu/opengl/glresources.h"

#include <QPointer>
#include <QWindow>

#include <memory>
#include <mutex>

class QOpenGLContext;

namespace gpu {
struct SurfaceGuard;
}

namespace gpu::opengl {

class GlDevice;

// The back buffer is a texture of the device; present() copies it, scaled,
// into the window through a context that shares the device's objects.
class GlSwapChain final : public SwapChain
{
public:
    static Result create(const std::shared_ptr<GlDevice> &device, const SwapChainDesc &desc, QWindow *window,
                         SwapChainPtr *swapChain);
    ~GlSwapChain() override;

    SwapChainDesc desc() const override { return m_desc; }
    QWindow *window() const override { return m_window; }
    Result getBuffer(int index, TexturePtr *buffer) override;
    Result resizeBuffers(int bufferCount, int width, int height, Format format) override;
    Result present(int syncInterval, unsigned flags) override;

    QOpenGLContext *windowContext() const { return m_context; }
    // Copies the back buffer into the window as present() does, then reads
    // the window's back buffer instead of swapping: rows top first, RGBA.
    // What other windows on the screen cover does not change it.
    Result readPresented(QByteArray *pixels, QSize *size);

private:
    GlSwapChain(std::shared_ptr<GlDevice> device, const SwapChainDesc &desc, QWindow *window);
    Result initialise();
    Result createWindowContext(int swapInterval);
    // The swap interval belongs to the context's format, so presenting with
    // another interval changes to a window context made with it.
    Result useSwapInterval(int swapInterval);
    Result createBackBuffer();
    bool prepareReadFramebuffer(QOpenGLFunctions_3_3_Core *gl);
    // Makes the window context current and copies the back buffer into the
    // window's back buffer; gl receives the window context's functions.
    Result blitToWindow(QOpenGLFunctions_3_3_Core **gl, QSize *target);
    // Locks the window's native surface against its destruction by the GUI
    // thread for as long as the lock is held; false when the surface is gone.
    bool lockSurface(std::unique_lock<std::mutex> *lock) const;

    std::shared_ptr<GlDevice> m_device;
    SwapChainDesc m_desc;
    QPointer<QWindow> m_window;
    std::shared_ptr<SurfaceGuard> m_surfaceGuard;
    QOpenGLContext *m_context = nullptr;
    int m_swapInterval = 1;
    std::shared_ptr<GlTexture> m_backBuffer;
    GLuint m_readFramebuffer = 0;
    // Texture names are reused once freed, so each back buffer gets a
    // generation of its own; 0 means nothing is attached.
    quint64 m_backBufferGeneration = 0;
    quint64 m_attachedGeneration = 0;
};

} // namespace gpu::opengl
