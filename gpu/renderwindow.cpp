/*
 * Publishes the state of a native window to a thread that presents into it. Handlers on the GUI
 * thread copy Qt's exposure and size into atomics, and platform surface events set the flag of the
 * shared guard under its mutex. Surface events are recorded before the base class handles them,
 * expose and resize events after it.
 */
#include "gpu/renderwindow.h"

#include <QPlatformSurfaceEvent>

namespace gpu {

RenderWindow::RenderWindow(QSurface::SurfaceType surfaceType, QWindow *parent)
    : QWindow(parent)
{
    setSurfaceType(surfaceType);
    setWaitsForVerticalBlank(false);
}

void RenderWindow::setWaitsForVerticalBlank(bool waits)
{
    QSurfaceFormat wanted = requestedFormat();
    wanted.setSwapInterval(waits ? 1 : 0);
    setFormat(wanted);
}

RenderWindow::~RenderWindow()
{
    // QWindow's own destructor destroys the surface after this class is gone,
    // where event() no longer sees it.
    setSurfaceUsable(false);
}

bool RenderWindow::event(QEvent *event)
{
    if (event->type() == QEvent::PlatformSurface) {
        const auto type = static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType();
        setSurfaceUsable(type == QPlatformSurfaceEvent::SurfaceCreated);
    }
    return QWindow::event(event);
}

void RenderWindow::setSurfaceUsable(bool usable)
{
    // Waits for a present in progress on another thread.
    const std::lock_guard<std::mutex> lock(m_surfaceGuard->mutex);
    m_surfaceGuard->usable = usable;
    // A new surface does not raise this flag again; the next expose or resize event does.
    if (!usable)
        m_exposed = false;
}

bool RenderWindow::waitsForVerticalBlank() const
{
    return requestedFormat().swapInterval() > 0;
}

void RenderWindow::exposeEvent(QExposeEvent *event)
{
    QWindow::exposeEvent(event);
    storeRenderingState();
    emit exposeChanged(isExposed());
}

void RenderWindow::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    storeRenderingState();
}

void RenderWindow::storeRenderingState()
{
    // Qt sizes are device independent: 800x600 at a ratio of 1.5 is stored as 1200x900.
    const QSize pixels = size() * devicePixelRatio();
    m_pixelWidth = pixels.width();
    m_pixelHeight = pixels.height();
    m_exposed = isExposed();
}

} // namespace gpu
