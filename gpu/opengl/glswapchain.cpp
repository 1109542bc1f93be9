/*
 * Presents a texture drawn by the device context in a window, through a second GL context that
 * shares objects with it. Callers render into the back buffer from getBuffer(); present() then
 * blits it to the window's framebuffer and swaps. readPresented() takes the same blit path but
 * reads the pixels instead. A generation counter tells the window context when the back buffer has
 * been replaced. For a render window, a shared mutex is held while its surface is in use.
 */
#include "gpu/opengl/glswapchain.h"

#include "gpu/opengl/gldevice.h"
#include "gpu/renderwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <cstring>

namespace gpu::opengl {

GlSwapChain::GlSwapChain(std::shared_ptr<GlDevice> device, const SwapChainDesc &desc, QWindow *window)
    : m_device(std::move(device)), m_desc(desc), m_window(window)
{
    if (auto *renderWindow = qobject_cast<RenderWindow *>(window))
        m_surfaceGuard = renderWindow->surfaceGuard();
}

// The caller's lock keeps the mutex even when this returns false, until it goes out of scope.
// Windows without a guard leave the lock empty and are only checked for existence.
bool GlSwapChain::lockSurface(std::unique_lock<std::mutex> *lock) const
{
    if (!m_surfaceGuard)
        return !m_window.isNull();
    *lock = std::unique_lock<std::mutex>(m_surfaceGuard->mutex);
    return m_surfaceGuard->usable && !m_window.isNull();
}

Result GlSwapChain::create(const std::shared_ptr<GlDevice> &device, const SwapChainDesc &desc, QWindow *window,
                           SwapChainPtr *swapChain)
{
    if (!window || !swapChain || desc.width <= 0 || desc.height <= 0 || desc.bufferCount < 1
        || desc.format != Format::R8G8B8A8_UNorm || desc.sampleCount != 1)
        return Result::InvalidArg;
    std::shared_ptr<GlSwapChain> created(new GlSwapChain(device, desc, window));
    const Result result = created->initialise();
    if (result.succeeded())
        *swapChain = std::move(created);
    return result;
}

Result GlSwapChain::initialise()
{
    const GlCorePtr &core = m_device->core();
    // Surface type and format take effect when the native window is created, so they are set
    // first. A window that already has a handle is left as it is and must pass the check below.
    if (!m_window->handle()) {
        m_window->setSurfaceType(QSurface::OpenGLSurface);
        m_window->setFormat(windowFormat(core->format(), m_window));
        m_window->create();
    }
    if (m_window->surfaceType() != QSurface::OpenGLSurface || !m_window->handle()) {
        qWarning() << "GPU: swap chain needs a window with an OpenGL surface";
        return Result::InvalidArg;
    }
    const Result result = createWindowContext(core->format().swapInterval());
    return result.succeeded() ? createBackBuffer() : result;
}

Result GlSwapChain::createWindowContext(int swapInterval)
{
    const GlCorePtr &core = m_device->core();
    QSurfaceFormat format = core->format();
    format.setSwapInterval(swapInterval);
    m_context = new QOpenGLContext;
    m_context->setFormat(format);
    m_context->setShareContext(core->context());
    // Creation can succeed without sharing, in which case Qt reports no share context. The back
    // buffer's name would then mean nothing in this context.
    if (!m_context->create() || m_context->shareContext() != core->context()) {
        qWarning() << "GPU: window context creation or sharing failed";
        return Result::Unsupported;
    }
    m_swapInterval = swapInterval;
    return Result::Ok;
}

// The interval is part of the format a context is created with, so a change needs a new context.
// The usual case, an unchanged value, returns at once.
Result GlSwapChain::useSwapInterval(int swapInterval)
{
    if (swapInterval == m_swapInterval)
        return Result::Ok;
    // The read framebuffer belongs to the old context and dies with it.
    std::unique_lock<std::mutex> surface;
    if (lockSurface(&surface) && m_context->makeCurrent(m_window)) {
        auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(m_context);
        if (gl && m_readFramebuffer)
            gl->glDeleteFramebuffers(1, &m_readFramebuffer);
        m_context->doneCurrent();
    }
    delete m_context;
    m_context = nullptr;
    m_readFramebuffer = 0;
    // The next framebuffer starts without an attachment; clearing this makes
    // prepareReadFramebuffer() attach the back buffer again.
    m_attachedGeneration = 0;
    qDebug() << "GPU: window context now presents with swap interval" << swapInterval;
    return createWindowContext(swapInterval);
}

GlSwapChain::~GlSwapChain()
{
    if (!QCoreApplication::instance())
        return;
    // The read framebuffer belongs to the window context and dies with it.
    std::unique_lock<std::mutex> surface;
    if (m_context && lockSurface(&surface) && m_context->makeCurrent(m_window))
        m_context->doneCurrent();
    delete m_context;
}

// On failure the old texture and generation stay untouched, which lets resizeBuffers() recover by
// restoring the description alone.
Result GlSwapChain::createBackBuffer()
{
    TextureDesc desc;
    desc.width = m_desc.width;
    desc.height = m_desc.height;
    desc.format = m_desc.format;
    desc.bindFlags = BindRenderTarget | BindShaderResource;
    TexturePtr texture;
    const Result result = m_device->createTexture2D(desc, &texture);
    if (result.failed())
        return result;
    m_backBuffer = std::static_pointer_cast<GlTexture>(texture);
    ++m_backBufferGeneration;
    return Result::Ok;
}

// Index 0 is the only buffer. After a resize, pointers obtained earlier still refer to the old
// texture, so callers have to fetch it again.
Result GlSwapChain::getBuffer(int index, TexturePtr *buffer)
{
    if (index != 0 || !buffer)
        return Result::InvalidArg;
    *buffer = m_backBuffer;
    return Result::Ok;
}

Result GlSwapChain::resizeBuffers(int bufferCount, int width, int height, Format format)
{
    if (bufferCount < 0 || width < 0 || height < 0
        || (format != Format::Unknown && format != Format::R8G8B8A8_UNorm))
        return Result::InvalidArg;
    // Zero takes the window's size, as on other platforms.
    const QSize windowSize = m_window ? m_window->size() * m_window->devicePixelRatio() : QSize();
    SwapChainDesc desc = m_desc;
    if (bufferCount > 0)
        desc.bufferCount = bufferCount;
    // A window of 800 by 600 at ratio 1.5 gives 1200 by 900. If the window is gone, a zero
    // dimension ends up negative here and is rejected below.
    desc.width = width > 0 ? width : windowSize.width();
    desc.height = height > 0 ? height : windowSize.height();
    if (desc.width <= 0 || desc.height <= 0)
        return Result::InvalidArg;
    const SwapChainDesc previous = m_desc;
    // createBackBuffer() takes its size from m_desc, so the new values go in first and are rolled
    // back on failure.
    m_desc = desc;
    const Result result = createBackBuffer();
    if (result.failed())
        m_desc = previous;
    return result;
}

// Framebuffer objects are not shared between contexts, so this one needs its own to read the
// shared texture. It attaches again only when the generations differ, as after a resize from 1 to
// 2.
bool GlSwapChain::prepareReadFramebuffer(QOpenGLFunctions_3_3_Core *gl)
{
    if (!m_readFramebuffer)
        gl->glGenFramebuffers(1, &m_readFramebuffer);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    if (m_attachedGeneration != m_backBufferGeneration) {
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->name(), 0);
        m_attachedGeneration = m_backBufferGeneration;
    }
    return gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The caller must hold the surface lock. The device's work is flushed before the switch to the
// window context and waited for after it, so that the blit sees the finished back buffer. On
// success the window context stays current for the caller.
Result GlSwapChain::blitToWindow(QOpenGLFunctions_3_3_Core **glOut, QSize *targetOut)
{
    const GlCorePtr &core = m_device->core();
    core->flushForSharing();
    // A render window keeps its state for presenting from another thread.
    const auto *renderWindow = qobject_cast<const RenderWindow *>(m_window.data());
    const bool exposed = renderWindow ? renderWindow->exposedForRendering() : m_window && m_window->isExposed();
    if (!m_window || !exposed)
        return Result::Occluded;
    if (!m_context->makeCurrent(m_window))
        return Result::DeviceRemoved;
    auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(m_context);
    if (!gl)
        return Result::Unsupported;
    if (!core->waitForSharedWork(gl))
        return Result::Fail;
    if (!prepareReadFramebuffer(gl))
        return Result::Fail;
    const QSize target =
        renderWindow ? renderWindow->pixelSizeForRendering() : m_window->size() * m_window->devicePixelRatio();
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_context->defaultFramebufferObject());
    // A scissor rectangle would clip the blit. The target's vertical coordinates are swapped below
    // to flip the image, and linear filtering covers a window whose size differs from the back
    // buffer's.
    gl->glDisable(GL_SCISSOR_TEST);
    // The back buffer stores its top row first, the window its bottom row.
    gl->glBlitFramebuffer(0, 0, m_desc.width, m_desc.height, 0, target.height(), target.width(), 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    *glOut = gl;
    *targetOut = target;
    return Result::Ok;
}

Result GlSwapChain::present(int syncInterval, unsigned)
{
    if (syncInterval < 0 || syncInterval > 4)
        return Result::InvalidArg;
    // Has to come before the lock below: it may lock the same mutex itself, and std::mutex cannot
    // be locked twice by one thread.
    const Result interval = useSwapInterval(syncInterval);
    if (interval.failed())
        return interval;
    std::unique_lock<std::mutex> surface;
    if (!lockSurface(&surface))
        return Result::Occluded;
    QOpenGLFunctions_3_3_Core *gl = nullptr;
    QSize target;
    const Result result = blitToWindow(&gl, &target);
    if (result != Result::Ok)
        return result;
    m_context->swapBuffers(m_window);
    // Nothing stays current on a surface the GUI thread may destroy next.
    m_context->doneCurrent();
    return Result::Ok;
}

Result GlSwapChain::readPresented(QByteArray *pixels, QSize *size)
{
    if (!pixels || !size)
        return Result::InvalidArg;
    std::unique_lock<std::mutex> surface;
    if (!lockSurface(&surface))
        return Result::Fail;
    QOpenGLFunctions_3_3_Core *gl = nullptr;
    QSize target;
    const Result result = blitToWindow(&gl, &target);
    // A status that is neither Ok nor a failure becomes Fail, since no pixels were read.
    if (result != Result::Ok)
        return result.failed() ? result : Result(Result::Fail);
    // Clears old error flags so the check after glReadPixels reports on the read alone.
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    QByteArray rows(qsizetype(target.width()) * target.height() * 4, '\0');
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_context->defaultFramebufferObject());
    gl->glReadBuffer(GL_BACK);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(0, 0, target.width(), target.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (gl->glGetError() != GL_NO_ERROR)
        return Result::Fail;
    // GL reads the bottom row first.
    const qsizetype stride = qsizetype(target.width()) * 4;
    pixels->resize(rows.size());
    // Copies rows in reverse order: with height 3, output row 0 comes from row 2 and output row 2
    // from row 0.
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(pixels->data() + y * stride, rows.constData() + (target.height() - 1 - y) * stride, size_t(stride));
    *size = target;
    return Result::Ok;
}

} // namespace gpu::opengl
