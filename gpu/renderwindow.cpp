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
    emit exposeChanged(isExposed());
}

} // namespace gpu
