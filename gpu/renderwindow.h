#pragma once

#include <QSize>
#include <QSurface>
#include <QWindow>

#include <atomic>
#include <memory>
#include <mutex>

namespace gpu {

// Shared between a window and the thread presenting into it. The presenting
// thread holds the mutex while it uses the native surface; the GUI thread takes
// it and clears `usable` before that surface is destroyed. It outlives the
// window, so a late present finds it unusable instead of touching freed state.
struct SurfaceGuard
{
    std::mutex mutex;
    bool usable = false;
};

// A native window for a swap chain. Put it inside a widget with
// QWidget::createWindowContainer; exposeChanged tells when presenting shows
// something.
class RenderWindow : public QWindow
{
    Q_OBJECT

public:
    explicit RenderWindow(QSurface::SurfaceType surfaceType = QSurface::OpenGLSurface, QWindow *parent = nullptr);
    ~RenderWindow() override;

    // Whether presenting into this window waits for the display's vertical
    // blank. Off by default, so that no window shown from the GUI thread ever
    // waits; the program output turns it on. Takes effect when the native
    // window is created.
    void setWaitsForVerticalBlank(bool waits);
    bool waitsForVerticalBlank() const;

    // For a thread that presents into the window: its exposure and size in
    // device pixels as the GUI thread last saw them.
    bool exposedForRendering() const { return m_exposed.load(); }
    QSize pixelSizeForRendering() const { return QSize(m_pixelWidth.load(), m_pixelHeight.load()); }
    std::shared_ptr<SurfaceGuard> surfaceGuard() const { return m_surfaceGuard; }

signals:
    void exposeChanged(bool exposed);

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void storeRenderingState();
    void setSurfaceUsable(bool usable);

    std::shared_ptr<SurfaceGuard> m_surfaceGuard = std::make_shared<SurfaceGuard>();

    std::atomic<bool> m_exposed{false};
    std::atomic<int> m_pixelWidth{0};
    std::atomic<int> m_pixelHeight{0};
};

} // namespace gpu
