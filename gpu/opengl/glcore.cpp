/*
 * Owns an OpenGL 3.3 core context with an offscreen surface to make it current on, and ties its
 * use to the thread the context lives on. create() hands out a core only once it is fully set up,
 * and GL work then goes through makeCurrent(), which refuses other threads. Those threads reach
 * the context through runOnOwnerThread(), which waits, or release(), which does not. For readers
 * in other contexts, flushForSharing() leaves a fence that waitForSharedWork() waits on. The
 * remaining functions translate GL errors, surface formats and pixel formats.
 */
#include "gpu/opengl/glcore.h"

#include "base/threadrole.h"
#include "gpu/format.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWindow>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <QThread>

namespace gpu::opengl {

// The output is written only on success. After a failure the half-built object is destroyed here,
// which the destructor allows for by testing its members for null.
Result GlCore::create(std::shared_ptr<GlCore> *core)
{
    std::shared_ptr<GlCore> created(new GlCore);
    const Result result = created->initialise();
    if (result.succeeded())
        *core = std::move(created);
    return result;
}

static QSurfaceFormat requestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    return format;
}

Result GlCore::initialise()
{
    // The cast fails both without an application object and with one that has no GUI.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qWarning() << "GPU: no GUI application, no OpenGL device";
        return Result::Unsupported;
    }
    m_context = new QOpenGLContext;
    m_context->setFormat(requestedFormat());
    // Sharing has to be set before create(); it lets textures made here be used by contexts in the
    // same share group.
    if (QOpenGLContext *global = QOpenGLContext::globalShareContext())
        m_context->setShareContext(global);
    if (!m_context->create()) {
        qWarning() << "GPU: OpenGL context creation failed";
        return Result::Unsupported;
    }
    // The driver may return another version than requested, so the format actually obtained is
    // tested. The pair compares the major number first: 3.2 is refused, 4.0 passes.
    const QSurfaceFormat actual = m_context->format();
    if (m_context->isOpenGLES() || actual.version() < qMakePair(3, 3)) {
        qWarning() << "GPU: OpenGL 3.3 core is not available, got" << actual.majorVersion() << actual.minorVersion();
        return Result::Unsupported;
    }
    // A context needs a surface to become current, and this one serves when no window is involved.
    // It takes the context's own format so that the two are compatible.
    m_surface = new QOffscreenSurface;
    m_surface->setFormat(actual);
    m_surface->create();
    if (!m_surface->isValid() || !m_context->makeCurrent(m_surface)) {
        qWarning() << "GPU: cannot make the OpenGL context current";
        return Result::Unsupported;
    }
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(m_context);
    if (!m_gl || !m_gl->initializeOpenGLFunctions()) {
        qWarning() << "GPU: OpenGL 3.3 core functions unavailable";
        // A null function table makes makeCurrent() return false and the destructor skip its GL
        // calls.
        m_gl = nullptr;
        return Result::Unsupported;
    }
    // The core profile does not draw without a vertex array object, even when a shader uses only
    // the vertex index.
    m_gl->glGenVertexArrays(1, &m_vertexArray);
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    // Rows are tightly packed in memory. With GL's default alignment of 4, a row of three one-byte
    // pixels would be taken as 4 bytes long and the following rows would shift.
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glDisable(GL_BLEND);
    m_gl->glDisable(GL_CULL_FACE);
    m_gl->glDisable(GL_SCISSOR_TEST);
    return Result::Ok;
}

GlCore::~GlCore()
{
    // Past the application object the platform is gone: leave the rest to
    // process exit.
    if (!QCoreApplication::instance())
        return;
    // A context can be made current only on the thread it belongs to, so GL objects cannot be
    // deleted from here.
    if (m_context && !isOwnerThread()) {
        qWarning() << "GPU: device released off its thread; its context is left to process exit";
        return;
    }
    // The fence and the vertex array need a current context to be deleted, so they go before the
    // context itself.
    if (m_gl && makeCurrent()) {
        if (m_sharedWork)
            m_gl->glDeleteSync(m_sharedWork);
        m_gl->glDeleteVertexArrays(1, &m_vertexArray);
    }
    if (m_context)
        m_context->doneCurrent();
    delete m_context;
    delete m_surface;
}

// Gate for GL calls on this context: false before setup is complete, on a foreign thread, or when
// the platform refuses.
bool GlCore::makeCurrent()
{
    if (!m_context || !m_gl)
        return false;
    if (!isOwnerThread()) {
        qWarning() << "GPU: device called off its thread" << QThread::currentThread() << "owner =" << m_context->thread();
        return false;
    }
    // Being current is enough, whichever surface is bound, so a needless switch is avoided.
    if (QOpenGLContext::currentContext() == m_context)
        return true;
    return m_context->makeCurrent(m_surface);
}

// Also false when there is no context, which is why callers that must tell the two cases apart
// test the context themselves.
bool GlCore::isOwnerThread() const
{
    return m_context && m_context->thread() == QThread::currentThread();
}

// Must be called by the present owner, since a QObject can be pushed to another thread but not
// pulled from it. Ownership follows the context's thread affinity, so isOwnerThread() changes its
// answer as soon as the move is done.
Result GlCore::moveToThread(QThread *thread)
{
    if (!m_context || !thread || !isOwnerThread())
        return Result::InvalidArg;
    if (thread == m_context->thread())
        return Result::Ok;
    if (QOpenGLContext::currentContext() == m_context) {
        // Work queued here must be complete before another thread draws on.
        m_gl->glFinish();
        // Qt requires that a context is not current anywhere when it changes threads.
        m_context->doneCurrent();
    }
    m_context->moveToThread(thread);
    qDebug() << "GPU: device context moved to thread" << thread;
    return Result::Ok;
}

void GlCore::runOnOwnerThread(const std::function<void()> &task)
{
    // On the owner thread the task runs directly; posting it there and waiting would block the
    // thread that has to run it.
    if (!m_context || isOwnerThread()) {
        task();
        return;
    }
    ThreadRole::postAndWait(m_context, task);
}

// Deletes GL objects on behalf of a caller on any thread. On the owner thread the deleter runs at
// once; from elsewhere it is queued and the caller goes on, so it must not refer to the caller's
// locals. Without an application object nothing is deleted.
void GlCore::release(const std::shared_ptr<GlCore> &core, std::function<void(QOpenGLFunctions_3_3_Core *)> deleter)
{
    if (!core || !QCoreApplication::instance())
        return;
    if (core->isOwnerThread()) {
        if (core->makeCurrent())
            deleter(core->gl());
        return;
    }
    if (!core->m_context)
        return;
    // The captured core keeps the context alive until the queued deleter has run.
    ThreadRole::post(core->m_context, [core, deleter = std::move(deleter)] {
        if (core->makeCurrent())
            deleter(core->gl());
    });
}

// Does nothing unless work was marked dirty. Otherwise a new fence replaces the last one, so
// readers wait for the newest work.
void GlCore::flushForSharing()
{
    if (!m_dirty || !makeCurrent())
        return;
    // A flush only submits: another context may read before the work is done.
    if (m_sharedWork)
        m_gl->glDeleteSync(m_sharedWork);
    // The fence comes before the flush so that it is submitted too; a fence still sitting in this
    // context's queue might never signal to a waiting reader.
    m_sharedWork = m_gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_gl->glFlush();
    m_dirty = false;
}

// Called with the functions of the reader's own current context. With no fence yet, or no reader
// functions, it reports success without waiting.
bool GlCore::waitForSharedWork(QOpenGLFunctions_3_3_Core *readerGl)
{
    if (!m_sharedWork || !readerGl)
        return true;
    // A client wait, as some drivers do not honour server waits across contexts.
    const GLuint64 timeoutNs = 2000000000;
    // Blocks the reader for at most 2 seconds (2,000,000,000 ns). No flush flag is passed, as
    // flushForSharing() has already flushed the fence.
    const GLenum status = readerGl->glClientWaitSync(m_sharedWork, 0, timeoutNs);
    if (status == GL_TIMEOUT_EXPIRED || status == GL_WAIT_FAILED) {
        qWarning() << "GPU: shared work did not complete:" << Qt::hex << status;
        return false;
    }
    return true;
}

static const char *glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error";
    }
}

// GL_INVALID_OPERATION and framebuffer errors have no closer match and become Fail, while a bad
// enum or value becomes InvalidArg.
static Result resultOf(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR: return Result::Ok;
    case GL_OUT_OF_MEMORY: return Result::OutOfMemory;
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE: return Result::InvalidArg;
    default: return Result::Fail;
    }
}

// Empties the error queue ahead of a call, so that takeError() afterwards does not blame that call
// for older errors.
void GlCore::discardEarlierErrors(const char *where)
{
    // Bounded: a lost context may report an error for ever.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = m_gl->glGetError();
        if (error == GL_NO_ERROR)
            return;
        qWarning().nospace() << "GPU: earlier " << glErrorName(error) << " (0x" << Qt::hex << error
                             << ") still pending before " << where;
    }
}

// The first error decides the result. Up to 16 more are read and dropped, so they do not surface
// at a later check. The context must be current.
Result GlCore::takeError(const char *where)
{
    const GLenum first = m_gl->glGetError();
    if (first == GL_NO_ERROR)
        return Result::Ok;
    for (int i = 0; i < 16 && m_gl->glGetError() != GL_NO_ERROR; ++i) {
    }
    const Result result = resultOf(first);
    qWarning().nospace() << "GPU: " << where << " failed with " << glErrorName(first) << " (0x" << Qt::hex << first
                         << "): " << result;
    return result;
}

QSurfaceFormat GlCore::format() const
{
    // Before the context exists, the requested format stands in for the real one.
    return m_context ? m_context->format() : requestedFormat();
}

// Only the swap interval comes from the window, so each window can keep its own; everything else
// matches the device's context.
QSurfaceFormat windowFormat(const QSurfaceFormat &deviceFormat, const QWindow *window)
{
    QSurfaceFormat format = deviceFormat;
    if (window)
        format.setSwapInterval(window->requestedFormat().swapInterval());
    return format;
}

unsigned GlCore::featureLevel() const
{
    const QSurfaceFormat f = format();
    // Each number gets four bits: 4.6 gives 4 << 12 | 6 << 8 = 0x4600.
    return unsigned(f.majorVersion() & 0xf) << 12 | unsigned(f.minorVersion() & 0xf) << 8;
}

// Maps a Format value to the three arguments a GL texture upload needs. The outputs are written
// only when it returns true.
bool glPixelFormat(int format, GLenum *internalFormat, GLenum *pixelFormat, GLenum *type)
{
    switch (Format(format)) {
    case Format::R8_UNorm:
        *internalFormat = GL_R8;
        *pixelFormat = GL_RED;
        *type = GL_UNSIGNED_BYTE;
        return true;
    case Format::R16_UNorm:
        *internalFormat = GL_R16;
        *pixelFormat = GL_RED;
        *type = GL_UNSIGNED_SHORT;
        return true;
    case Format::R8G8_UNorm:
        *internalFormat = GL_RG8;
        *pixelFormat = GL_RG;
        *type = GL_UNSIGNED_BYTE;
        return true;
    case Format::R16G16_UNorm:
        *internalFormat = GL_RG16;
        *pixelFormat = GL_RG;
        *type = GL_UNSIGNED_SHORT;
        return true;
    case Format::R8G8B8A8_UNorm:
        *internalFormat = GL_RGBA8;
        *pixelFormat = GL_RGBA;
        *type = GL_UNSIGNED_BYTE;
        return true;
    // Unknown and R32G32_Float end up here; the latter has no texture mapping.
    default:
        return false;
    }
}

} // namespace gpu::opengl
