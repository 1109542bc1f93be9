#include "gpu/renderwindow.h"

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
    const QSize pixels = size() * devicePixelRatio();
    m_pixelWidth = pixels.width();
    m_pixelHeight = pixels.height();
    m_exposed = isExposed();
}

} // namespace gpu
