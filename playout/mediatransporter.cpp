#include "playout/mediatransporter.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"

#include <QVideoSink>

MediaTransporter::MediaTransporter(QObject *parent, gpu::DevicePtr externalDevice,
                                   gpu::DeviceContextPtr externalContext)
    : QObject(parent)
{
    qRegisterMetaType<GpuVideoFrame>("GpuVideoFrame");
    Q_UNUSED(externalDevice);
    Q_UNUSED(externalContext);
}

MediaTransporter::~MediaTransporter() = default;

void MediaTransporter::setVideoSink(QVideoSink *sink) { m_sink = sink; }
QVideoSink *MediaTransporter::videoSink() const { return m_sink; }
bool MediaTransporter::loadImage(const QString &) { return false; }
void MediaTransporter::clean() {}
gpu::DevicePtr MediaTransporter::d3dDevice() const { return m_device; }
gpu::DeviceContextPtr MediaTransporter::d3dContext() const { return m_context; }
bool MediaTransporter::hasConversionPipeline() const { return false; }

QSize MediaTransporter::chromaSize(const QSize &frameSize)
{
    return QSize((frameSize.width() + 1) / 2, (frameSize.height() + 1) / 2);
}
