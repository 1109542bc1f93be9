/*
 * Keeps the newest accepted picture and announces it twice in a row, once for each receiver, while
 * the device and context are merely logged and held.
 */
#include "gpuoutput.h"

#include "log/framelog.h"

#include <QDebug>

GpuOutput::GpuOutput(QObject *parent, gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context)
    : QObject(parent)
    , m_device(std::move(p_device))
    , m_context(std::move(p_context))
{
    qDebug() << "GPUOUTPUT: NEW CONSTRUCTOR";
    qDebug() << "GPUOUTPUT: shared GPU device =" << static_cast<const void *>(m_device.get());
    qDebug() << "GPUOUTPUT: shared GPU context =" << static_cast<const void *>(m_context.get());
}

GpuOutput::~GpuOutput()
{
    // Released in the reverse order of taking.
    m_context.reset();
    m_device.reset();
    m_lastTexture.reset();
    m_currentFrame = GpuVideoFrame();
}

void GpuOutput::setScreenWindow(QObject *p_window)
{
    // The QPointer turns null by itself when the window is destroyed.
    m_screenWindow = p_window;
    qDebug() << "GPUOUTPUT: screen window =" << static_cast<const void *>(p_window);
}

void GpuOutput::setInput(GpuVideoFrame frame)
{
    // A frame with only planes has no texture and ends here: the previous picture stays current
    // and no signal goes out.
    if (!frame.texture || !frame.size.isValid())
        return;
    // Assigning takes the new reference before the old one goes, so the same
    // texture again is safe.
    m_currentFrame = frame;
    if (m_screenWindow)
        qCDebug(frameLog) << "GPUOUTPUT: screen window ready for GPU frame";
    m_lastTexture = m_currentFrame.texture;
    qCDebug(frameLog) << "GPUOUTPUT: frame received" << m_currentFrame.size;
    // With direct connections the screen's slots have finished before the PGM signal is sent.
    emit screenFrameReady(m_currentFrame);
    emit pgmFrameReady(m_currentFrame);
    qCDebug(frameLog) << "GPUOUTPUT: screen output" << m_currentFrame.size;
    qCDebug(frameLog) << "GPUOUTPUT: PGM output" << m_currentFrame.size;
}
