/*
 * Draws a picture or plain black into a small back buffer and shows it at once. The swap chain is
 * made lazily: present and presentBlack go through ensureSwapChain, while presentAgain only reuses
 * a chain that exists. All three end in presentTarget, and a new device or window drops everything
 * built so far.
 */
#include "pgmmonitorpresenter.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/swapchain.h"
#include "playout/gpumixer.h"

#include <QDebug>
#include <QWindow>

void PgmMonitorPresenter::setDevice(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context)
{
    // Released while the old context is still held, since release needs it to unbind the target.
    release();
    m_device = std::move(p_device);
    m_context = std::move(p_context);
}

void PgmMonitorPresenter::setWindow(QWindow *p_window)
{
    release();
    m_window = p_window;
    // Only a new surface clears the failure; setDevice leaves it set.
    m_failed = false;
    qDebug() << "PGMMONITOR: monitor surface =" << static_cast<const void *>(p_window);
}

void PgmMonitorPresenter::release()
{
    if (m_context && m_target)
        m_context->setRenderTarget(nullptr);
    m_target.reset();
    m_backBuffer.reset();
    m_swapChain.reset();
    m_size = QSize();
}

bool PgmMonitorPresenter::ensureSwapChain()
{
    if (m_swapChain)
        return true;
    // A failure is reported once; the next surface tries again.
    if (m_failed || !m_device || !m_window)
        return false;
    gpu::SwapChainDesc desc;
    desc.width = Width;
    desc.height = Height;
    gpu::Result result = m_device->createSwapChain(desc, m_window, &m_swapChain);
    if (result.succeeded())
        result = m_swapChain->getBuffer(0, &m_backBuffer);
    if (result.succeeded())
        result = m_device->createRenderTargetView(m_backBuffer, &m_target);
    if (result.failed()) {
        qWarning() << "PGMMONITOR: monitor swap chain unavailable:" << result;
        m_failed = true;
        // The chain may exist although its buffer or view failed; left in place, it would make the
        // next call return true without a target.
        release();
        return false;
    }
    m_size = QSize(Width, Height);
    qDebug() << "PGMMONITOR: swap chain created" << m_size;
    return true;
}

bool PgmMonitorPresenter::present(GpuMixer &p_mixer, const GpuVideoFrame &p_frame)
{
    // The frame is checked first, so an invalid one never creates a swap chain.
    if (!p_frame.isValid() || !m_window || !ensureSwapChain())
        return false;
    if (!p_mixer.copyInto(m_target, m_size, p_frame))
        return false;
    return presentTarget();
}

bool PgmMonitorPresenter::presentBlack()
{
    if (!m_window || !ensureSwapChain())
        return false;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_context->clearRenderTargetView(m_target, black);
    return presentTarget();
}

bool PgmMonitorPresenter::presentAgain()
{
    // The back buffer still holds the last picture; without one nothing was shown yet.
    if (!m_window || !m_swapChain)
        return false;
    return presentTarget();
}

bool PgmMonitorPresenter::presentTarget()
{
    m_context->setRenderTarget(nullptr);
    const gpu::Result result = m_swapChain->present(0);
    if (result.failed()) {
        qWarning() << "PGMMONITOR: present failed:" << result;
        return false;
    }
    // A result that neither failed nor is Ok counts as not shown, without a warning.
    if (result != gpu::Result::Ok)
        return false;
    ++m_presents;
    return true;
}
