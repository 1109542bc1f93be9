#pragma once

#include <QSurface>
#include <QWindow>

namespace gpu {

// A native window for a swap chain. Put it inside a widget with
// QWidget::createWindowContainer; exposeChanged tells when presenting shows
// something.
class RenderWindow : public QWindow
{
    Q_OBJECT

public:
    explicit RenderWindow(QSurface::SurfaceType surfaceType = QSurface::OpenGLSurface, QWindow *parent = nullptr);

signals:
    void exposeChanged(bool exposed);

protected:
    void exposeEvent(QExposeEvent *event) override;
};

} // namespace gpu
