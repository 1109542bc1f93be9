#pragma once

#include "gpu/result.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <functional>
#include <memory>

class QOpenGLContext;
class QOffscreenSurface;
class QThread;
class QWindow;

namespace gpu::opengl {

// The device's own GL context on an offscreen surface, shared by every
// object of the device. All texture, buffer and draw work runs on it; window
// contexts share its objects and only show a finished back buffer.
class GlCore final
{
public:
    static Result create(std::shared_ptr<GlCore> *core);
    ~GlCore();

    GlCore(const GlCore &) = delete;
    GlCore &operator=(const GlCore &) = delete;

    // Makes the device context current unless it already is. False when the
    // context is gone or the caller is not on the device's thread.
    bool makeCurrent();
    // The context is only ever current on its owner thread.
    bool isOwnerThread() const;
    // Called on the owner thread: the context leaves it for thread.
    Result moveToThread(QThread *thread);
    // Runs task on the owner thread and waits for it; at once when already there.
    void runOnOwnerThread(const std::function<void()> &task);
    // Deletes a GL object of core: at once on the owner thread, otherwise
    // later on it, so that any thread may drop the last reference.
    static void release(const std::shared_ptr<GlCore> &core, std::function<void(QOpenGLFunctions_3_3_Core *)> deleter);
    // Work was queued: it must be flushed before another context reads it.
    void markDirty() { m_dirty = true; }
    // Submits queued work and fences it, so that a sharing context can wait
    // for it with waitForSharedWork() before reading what it wrote.
    void flushForSharing();
    // In the reading context (current): waits until the work submitted by the
    // last flushForSharing() has completed. False when the wait timed out.
    bool waitForSharedWork(QOpenGLFunctions_3_3_Core *readerGl);

    // Logs and clears errors left by earlier calls, so that the next check
    // blames only the call it follows. where names the call about to run.
    void discardEarlierErrors(const char *where);
    // The result of the calls since discardEarlierErrors(): Ok, or the first
    // GL error as a result (later ones are cleared).
    Result takeError(const char *where);

    QOpenGLFunctions_3_3_Core *gl() const { return m_gl; }
    QOpenGLContext *context() const { return m_context; }
    QSurfaceFormat format() const;
    GLuint vertexArray() const { return m_vertexArray; }
    int maxTextureSize() const { return m_maxTextureSize; }
    unsigned featureLevel() const;

    // A number never handed out before, to tell objects apart after free.
    quint64 nextId() { return ++m_lastId; }

private:
    GlCore() = default;
    Result initialise();

    QOpenGLContext *m_context = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    QOpenGLFunctions_3_3_Core *m_gl = nullptr;
    GLuint m_vertexArray = 0;
    int m_maxTextureSize = 0;
    bool m_dirty = false;
    GLsync m_sharedWork = nullptr;
    quint64 m_lastId = 0;
};

using GlCorePtr = std::shared_ptr<GlCore>;

// GL upload format of a texture format; false when it has none.
bool glPixelFormat(int format, GLenum *internalFormat, GLenum *pixelFormat, GLenum *type);

// The device's format for a window's surface, keeping the swap interval the
// window asked for: whether presenting into it waits for vertical blank is
// the window's choice.
QSurfaceFormat windowFormat(const QSurfaceFormat &deviceFormat, const QWindow *window);

} // namespace gpu::opengl
