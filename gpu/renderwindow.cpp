#include "gpu/renderwindow.h"

namespace gpu {

RenderWindow::RenderWindow(QSurface::SurfaceType surfaceType, QWindow *parent)
    : QWindow(parent)
{
    setSurfaceType(surfaceType);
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
