#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

#include <QPointer>
#include <QSize>

#include <atomic>

class GpuMixer;
class QWindow;

// The PGM monitor's small copy of the program picture, drawn on the program
// thread right after each program frame into the monitor's own swap chain.
// Its present never waits for vertical blank: the output's present already
// paces the program thread, and a second wait would cost it frames.
class PgmMonitorPresenter
{
public:
    static constexpr int Width = 160;
    static constexpr int Height = 90;

    PgmMonitorPresenter() = default;
    PgmMonitorPresenter(const PgmMonitorPresenter &) = delete;
    PgmMonitorPresenter &operator=(const PgmMonitorPresenter &) = delete;

    void setDevice(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context);
    // The monitor's native window (created on the GUI thread), or null.
    void setWindow(QWindow *p_window);
    bool hasWindow() const { return !m_window.isNull(); }
    // Scales p_frame into the monitor and presents it; false when nothing was shown.
    bool present(GpuMixer &p_mixer, const GpuVideoFrame &p_frame);
    // Presents black: the output went black.
    bool presentBlack();
    // Presents the picture shown last once more: the window was uncovered
    // and nothing new may come while a still or nothing is on air.
    bool presentAgain();
    void release();

    gpu::SwapChainPtr swapChain() const { return m_swapChain; }
    quint64 presents() const { return m_presents.load(); }

private:
    bool ensureSwapChain();
    bool presentTarget();

    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    QPointer<QWindow> m_window;
    gpu::SwapChainPtr m_swapChain;
    gpu::TexturePtr m_backBuffer;
    gpu::RenderTargetViewPtr m_target;
    QSize m_size;
    bool m_failed = false;
    std::atomic<quint64> m_presents{0};
};
