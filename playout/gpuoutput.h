#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

#include <QObject>
#include <QPointer>


// The single exit of the program picture: passes every mixed frame on,
// unchanged, first to the screen output and then to the PGM monitor. It draws
// nothing itself.
class GpuOutput : public QObject
{
    Q_OBJECT

public:
    GpuOutput(QObject *parent, gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context);
    ~GpuOutput() override;

    // The output window; only named in diagnostics.
    void setScreenWindow(QObject *p_window);

    GpuVideoFrame currentFrame() const { return m_currentFrame; }

signals:
    void screenFrameReady(GpuVideoFrame frame);
    void pgmFrameReady(GpuVideoFrame frame);

public slots:
    void setInput(GpuVideoFrame frame);

private:
    GpuVideoFrame m_currentFrame;
    QPointer<QObject> m_screenWindow;
    gpu::TexturePtr m_lastTexture;
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
};
