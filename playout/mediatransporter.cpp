#include "playout/mediatransporter.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "log/framelog.h"
#include "media/decodedframe.h"
#include "playout/decodedframeupload.h"
#include "playout/fullscreentriangle.h"
#include "playout/threadhandover.h"
#include "playout/yuvconversionshader.h"

#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QThread>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>

namespace {

// Shared by every transporter of the process; the log numbers frames from 1.
quint64 s_frameCounter = 0;

bool isRgbFormat(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_BGRX8888:
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_RGBX8888:
    case QVideoFrameFormat::Format_RGBA8888:
        return true;
    default:
        return false;
    }
}


// Unmaps on every return path.
class MappedFrame
{
public:
    explicit MappedFrame(const QVideoFrame &frame) : m_frame(frame) { m_mapped = m_frame.map(QVideoFrame::ReadOnly); }
    ~MappedFrame()
    {
        if (m_mapped)
            m_frame.unmap();
    }
    bool isMapped() const { return m_mapped; }
    const QVideoFrame &frame() const { return m_frame; }

private:
    QVideoFrame m_frame;
    bool m_mapped = false;
};

} // namespace

MediaTransporter::MediaTransporter(QObject *parent, gpu::DevicePtr externalDevice,
                                   gpu::DeviceContextPtr externalContext)
    : QObject(parent), m_handOver(std::make_shared<HandOver>())
{
    m_handOver->owner = this;
    qRegisterMetaType<GpuVideoFrame>("GpuVideoFrame");
    createDevice(std::move(externalDevice), std::move(externalContext));
}

MediaTransporter::~MediaTransporter()
{
    {
        // Waits for a hand-over running on a media thread; later ones find no owner.
        QMutexLocker lock(&m_handOver->mutex);
        m_handOver->owner = nullptr;
        m_handOver->frame = QVideoFrame();
        m_handOver->waiting.clear();
    }
    if (m_sinkConnection)
        disconnect(m_sinkConnection);
    // The context keeps what is bound; the members then release in reverse
    // order of declaration.
    if (m_context) {
        for (int slot = 0; slot < 3; ++slot)
            m_context->setPixelShaderResource(slot, nullptr);
        m_context->setRenderTarget(nullptr);
    }
}

void MediaTransporter::createDevice(gpu::DevicePtr externalDevice, gpu::DeviceContextPtr externalContext)
{
    if (externalDevice && externalContext) {
        m_device = std::move(externalDevice);
        m_context = std::move(externalContext);
    } else {
        unsigned featureLevel = 0;
        const gpu::Result result = gpu::createDevice(&m_device, &m_context, &featureLevel);
        if (result.failed()) {
            qWarning() << "MEDIATRANSPORTER: D3D11CreateDevice failed:" << result;
            m_device.reset();
            m_context.reset();
            return;
        }
    }
    qDebug() << "MEDIATRANSPORTER: D3D11 device =" << static_cast<const void *>(m_device.get());
    qDebug() << "MEDIATRANSPORTER: D3D11 context =" << static_cast<const void *>(m_context.get());
    qDebug().noquote() << "MEDIATRANSPORTER: D3D feature level ="
                       << QStringLiteral("0x%1").arg(m_device->featureLevel(), 0, 16);
    if (!createConversionPipeline())
        qWarning() << "MEDIATRANSPORTER: GPU conversion pipeline creation failed";
}

bool MediaTransporter::createConversionPipeline()
{
    qDebug() << "MEDIATRANSPORTER: creating GPU conversion pipeline";
    if (!compileShaders())
        return false;

    gpu::SamplerDesc samplerDesc; // linear, clamped, LOD 0 to FLT_MAX, comparison never
    gpu::Result result = m_device->createSamplerState(samplerDesc, &m_sampler);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: CreateSamplerState failed:" << result;
        return false;
    }
    qDebug() << "MEDIATRANSPORTER: sampler created";

    return useMatrixFor(QVideoFrameFormat());
}

// The conversion follows each frame's colour space and range; the constant
// buffer is only rebuilt when they change.
bool MediaTransporter::useMatrixFor(const QVideoFrameFormat &format)
{
    const YuvToRgbMatrix matrix = YuvToRgbMatrix::forFormat(format);
    if (m_matrixBuffer && matrix == m_matrix)
        return true;
    const auto data = matrix.constantBufferData();
    gpu::BufferDesc bufferDesc;
    bufferDesc.byteWidth = int(sizeof(float) * data.size());
    bufferDesc.bindFlags = gpu::BindConstantBuffer;
    gpu::BufferPtr buffer;
    const gpu::Result result = m_device->createBuffer(bufferDesc, data.data(), &buffer);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: colour matrix buffer creation failed:" << result;
        return false;
    }
    m_matrixBuffer = std::move(buffer);
    m_matrix = matrix;
    const auto space = YuvToRgbMatrix::spaceFor(format.colorSpace(), format.frameHeight());
    const bool full = YuvToRgbMatrix::rangeFor(format.colorRange()) == YuvToRgbMatrix::Range::Full;
    qDebug() << "MEDIATRANSPORTER: colour matrix" << YuvToRgbMatrix::nameOf(space) << (full ? "full range" : "limited range")
             << "declared space =" << format.colorSpace() << "range =" << format.colorRange()
             << "height =" << format.frameHeight();
    return true;
}

bool MediaTransporter::compileShaders()
{
    gpu::ShaderBlobPtr blob;
    QString compilerText;
    gpu::Result result =
        m_device->compileShader(FullScreenTriangle::vertexShader, "main", gpu::ShaderStage::Vertex, &blob, &compilerText);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: vertex shader compilation failed:" << compilerText;
        return false;
    }
    result = m_device->createVertexShader(blob, &m_vertexShader);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: CreateVertexShader failed:" << result;
        return false;
    }
    qDebug() << "MEDIATRANSPORTER: vertex shader created";

    result = m_device->compileShader(YuvConversionShader::pixelShader, "main", gpu::ShaderStage::Pixel, &blob,
                                     &compilerText);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: pixel shader compilation failed:" << compilerText;
        return false;
    }
    result = m_device->createPixelShader(blob, &m_pixelShader);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: CreatePixelShader failed:" << result;
        return false;
    }
    qDebug() << "MEDIATRANSPORTER: pixel shader created";
    return true;
}

bool MediaTransporter::hasConversionPipeline() const
{
    return m_vertexShader && m_pixelShader && m_sampler && m_matrixBuffer;
}

gpu::TexturePtr MediaTransporter::outputTexture() const
{
    return m_outputTexture;
}

gpu::TexturePtr MediaTransporter::planeTexture(int plane) const
{
    switch (plane) {
    case 0: return m_y.texture;
    case 1: return m_u.texture;
    case 2: return m_v.texture;
    default: return nullptr;
    }
}

QSize MediaTransporter::chromaSize(const QSize &frameSize)
{
    return QSize((frameSize.width() + 1) / 2, (frameSize.height() + 1) / 2);
}

gpu::DevicePtr MediaTransporter::d3dDevice() const
{
    return m_device;
}

gpu::DeviceContextPtr MediaTransporter::d3dContext() const
{
    return m_context;
}

QVideoSink *MediaTransporter::videoSink() const
{
    return m_sink;
}

void MediaTransporter::setVideoSink(QVideoSink *sink)
{
    if (sink == m_sink)
        return;
    if (m_sinkConnection)
        disconnect(m_sinkConnection);
    m_sink = sink;
    if (!sink)
        return;
    // No context object: the hand-over must run on the thread that announces
    // the frame, and it checks itself whether the transporter still exists.
    // The thread announcing frames finds this connection through Qt's own lists.
    ThreadHandOver::release(m_handOver.get());
    m_sinkConnection = connect(sink, &QVideoSink::videoFrameChanged,
                               [handOver = m_handOver](const QVideoFrame &frame) { receiveFrame(handOver, frame); });
    qDebug() << "MEDIATRANSPORTER: connected";
}

void MediaTransporter::receiveFrame(const std::shared_ptr<HandOver> &handOver, const QVideoFrame &frame)
{
    ThreadHandOver::acquire(handOver.get());
    QMutexLocker lock(&handOver->mutex);
    MediaTransporter *owner = handOver->owner;
    if (!owner)
        return;
    if (!handOver->pulled && QThread::currentThread() == owner->thread()) {
        // Only this thread destroys the owner, so it stays while it handles the frame.
        lock.unlock();
        owner->handleFrame(frame);
        return;
    }
    if (handOver->frame.isValid())
        ++handOver->replacedFrames;
    handOver->frame = frame;
    queueDelivery(*handOver);
}

std::function<void(const DecodedFrame &)> MediaTransporter::decodedFrameInlet() const
{
    return decodedFrameInletFor(AnySource);
}

std::function<void(const DecodedFrame &)> MediaTransporter::decodedFrameInletFor(quint64 p_source) const
{
    ThreadHandOver::release(m_handOver.get());
    return [handOver = m_handOver, p_source](const DecodedFrame &p_frame) {
        receiveDecodedFrame(handOver, p_frame, p_source);
    };
}

void MediaTransporter::receiveDecodedFrame(const std::shared_ptr<HandOver> &handOver, const DecodedFrame &frame,
                                           quint64 source)
{
    ThreadHandOver::acquire(handOver.get());
    QMutexLocker lock(&handOver->mutex);
    if (!handOver->owner)
        return;
    if (source != AnySource && source != handOver->source) {
        qDebug() << "MEDIATRANSPORTER: frame of an earlier source dropped";
        return;
    }
    handOver->replacedFrames += handOver->waiting.push(frame, DecodedFrame::steadyNowNs());
    queueDelivery(*handOver);
}

void MediaTransporter::queueDelivery(HandOver &handOver)
{
    if (handOver.deliveryQueued || handOver.pulled)
        return;
    handOver.deliveryQueued = true;
    QMetaObject::invokeMethod(handOver.owner, &MediaTransporter::deliverPendingFrame, Qt::QueuedConnection);
}

bool MediaTransporter::dropPendingFrame(const char *logLine)
{
    QMutexLocker lock(&m_handOver->mutex);
    return dropWaiting(*m_handOver, logLine);
}

bool MediaTransporter::dropWaiting(HandOver &handOver, const char *logLine)
{
    const bool dropped = handOver.frame.isValid() || !handOver.waiting.isEmpty();
    if (dropped)
        qDebug() << logLine;
    handOver.frame = QVideoFrame();
    handOver.waiting.clear();
    handOver.replacedFrames = 0;
    return dropped;
}

quint64 MediaTransporter::beginSource(const char *logLine)
{
    QMutexLocker lock(&m_handOver->mutex);
    dropWaiting(*m_handOver, logLine);
    return ++m_handOver->source;
}

quint64 MediaTransporter::currentSource() const
{
    QMutexLocker lock(&m_handOver->mutex);
    return m_handOver->source;
}

void MediaTransporter::resetSource()
{
    dropPendingFrame("MEDIATRANSPORTER NEW SOURCE: waiting frame of the old source dropped");
    m_refusalReported = false;
}

void MediaTransporter::forgetRefusal()
{
    m_refusalReported = false;
}

void MediaTransporter::refuseFrames(const QString &reason)
{
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    qWarning().noquote() << "MEDIATRANSPORTER: frames refused:" << reason;
    emit framesRefused(reason);
}

void MediaTransporter::deliverPendingFrame()
{
    QVideoFrame frame;
    DecodedFrame decoded;
    int replaced = 0;
    {
        QMutexLocker lock(&m_handOver->mutex);
        frame = m_handOver->frame;
        m_handOver->frame = QVideoFrame();
        decoded = m_handOver->waiting.takeNewest(&m_handOver->replacedFrames);
        replaced = m_handOver->replacedFrames;
        m_handOver->replacedFrames = 0;
        m_handOver->deliveryQueued = false;
    }
    if (replaced > 0)
        qCDebug(frameLog) << "MEDIATRANSPORTER: newer frame replaced" << replaced << "waiting frame(s)";
    if (decoded.isValid())
        deliverDecodedFrame(decoded);
    else
        handleFrame(frame);
}

void MediaTransporter::setFramesPulled(bool pulled)
{
    QMutexLocker lock(&m_handOver->mutex);
    m_handOver->pulled = pulled;
    qDebug() << "MEDIATRANSPORTER: frames pulled by a clock =" << pulled;
}

bool MediaTransporter::takePendingFrame(qint64 p_periodNs, qint64 p_refreshNs)
{
    QVideoFrame frame;
    DecodedFrame decoded;
    {
        QMutexLocker lock(&m_handOver->mutex);
        frame = m_handOver->frame;
        m_handOver->frame = QVideoFrame();
        decoded = m_handOver->waiting.take(p_refreshNs > 0 ? p_refreshNs : DecodedFrame::steadyNowNs(), p_periodNs,
                                           &m_handOver->replacedFrames);
    }
    if (decoded.isValid())
        return deliverDecodedFrame(decoded);
    if (!frame.isValid())
        return false;
    return handleFrame(frame);
}

int MediaTransporter::takeReplacedFrames()
{
    QMutexLocker lock(&m_handOver->mutex);
    const int replaced = m_handOver->replacedFrames;
    m_handOver->replacedFrames = 0;
    return replaced;
}

bool MediaTransporter::warmUp()
{
    const QSize size(16, 16);
    if (!hasConversionPipeline() || !ensureGpuTexture(size) || !ensurePlaneTextures(size))
        return false;
    const bool drawn = drawConversion(size);
    m_context->flush();
    releaseTextures();
    qDebug() << "MEDIATRANSPORTER: conversion pipeline warmed up =" << drawn;
    return drawn;
}

bool MediaTransporter::handleFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return false;
    const QSize size = frame.size();
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    qCDebug(frameLog) << "MEDIATRANSPORTER: FRAME #" << ++s_frameCounter;
    qCDebug(frameLog) << "MEDIATRANSPORTER: conversion line" << size << "format =" << format
                      << "handleType =" << frame.handleType();
    qCDebug(frameLog) << "MEDIATRANSPORTER: source =" << size;

    if (!ensureGpuTexture(size)) {
        qWarning() << "MEDIATRANSPORTER: ensureGpuTexture failed" << size;
        return false;
    }
    if (!isRgbFormat(format) && !ensurePlaneTextures(size)) {
        qWarning() << "MEDIATRANSPORTER: ensurePlaneTextures failed" << size;
        return false;
    }
    if (!uploadPlanes(frame))
        return false;
    if (!isRgbFormat(format) && !(useMatrixFor(frame.surfaceFormat()) && drawConversion(size)))
        return false;
    m_frameTimeUs = frame.startTime();
    emitFrame(size);
    return true;
}

bool MediaTransporter::ensureGpuTexture(const QSize &size)
{
    if (!m_device || !size.isValid() || size.isEmpty())
        return false;
    if (m_outputTexture && m_outputTarget && m_outputSize == size)
        return true;
    m_outputTarget.reset();
    m_outputTexture.reset();
    m_outputSize = QSize();

    gpu::TextureDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.format = gpu::Format::R8G8B8A8_UNorm;
    desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
    gpu::Result result = m_device->createTexture2D(desc, &m_outputTexture);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: CreateTexture2D failed:" << result;
        return false;
    }
    result = m_device->createRenderTargetView(m_outputTexture, &m_outputTarget);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: CreateRenderTargetView failed:" << result;
        m_outputTexture.reset();
        return false;
    }
    m_outputSize = size;
    qDebug() << "MEDIATRANSPORTER: GPU render target created";
    qDebug() << "MEDIATRANSPORTER: GPU texture created" << size << "texture ="
             << static_cast<const void *>(m_outputTexture.get());
    return true;
}

bool MediaTransporter::ensurePlane(Plane &plane, const QSize &size)
{
    if (plane.texture && plane.view && plane.texture->size() == size)
        return true;
    plane = Plane();
    gpu::TextureDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.format = gpu::Format::R8_UNorm;
    desc.bindFlags = gpu::BindShaderResource;
    if (m_device->createTexture2D(desc, &plane.texture).failed())
        return false;
    if (m_device->createShaderResourceView(plane.texture, &plane.view).failed()) {
        plane = Plane();
        return false;
    }
    return true;
}

bool MediaTransporter::ensurePlaneTextures(const QSize &size)
{
    if (!m_device || !size.isValid() || size.isEmpty())
        return false;
    const QSize chroma = chromaSize(size);
    const bool unchanged = m_y.texture && m_y.texture->size() == size && m_u.texture && m_v.texture;
    // Planes stay while the frame size does: the upload replaces their contents.
    if (!ensurePlane(m_y, size) || !ensurePlane(m_u, chroma) || !ensurePlane(m_v, chroma)) {
        m_y = m_u = m_v = Plane();
        return false;
    }
    if (!unchanged)
        qDebug() << "MEDIATRANSPORTER: YUV GPU planes created" << "Y =" << size << "U =" << chroma << "V =" << chroma;
    return true;
}

bool MediaTransporter::uploadPlanes(const QVideoFrame &frame)
{
    if (!m_context)
        return false;
    MappedFrame mapped(frame);
    if (!mapped.isMapped()) {
        qWarning() << "MEDIATRANSPORTER: cannot map frame";
        return false;
    }
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    qCDebug(frameLog) << "MEDIATRANSPORTER: uploadPlanes ENTER" << "format =" << int(format)
                      << "P016 =" << int(QVideoFrameFormat::Format_P016);
    const QSize size = frame.size();
    switch (format) {
    case QVideoFrameFormat::Format_P010:
        return uploadP016(mapped.frame(), size, true);
    case QVideoFrameFormat::Format_P016:
        return uploadP016(mapped.frame(), size, false);
    case QVideoFrameFormat::Format_YUV420P:
        return uploadYuv420p(mapped.frame(), size);
    case QVideoFrameFormat::Format_YUV420P10:
        return uploadYuv420p10(mapped.frame(), size);
    case QVideoFrameFormat::Format_NV12:
        return uploadNv12(mapped.frame(), size);
    case QVideoFrameFormat::Format_BGRX8888:
    case QVideoFrameFormat::Format_BGRA8888:
        return uploadRgbx(mapped.frame(), size, true);
    case QVideoFrameFormat::Format_RGBX8888:
    case QVideoFrameFormat::Format_RGBA8888:
        return uploadRgbx(mapped.frame(), size, false);
    default:
        qWarning() << "MEDIATRANSPORTER: uploadPlanes unsupported format =" << format;
        refuseFrames(tr("Unsupported video format: %1").arg(QVideoFrameFormat::pixelFormatToString(format)));
        return false;
    }
}

bool MediaTransporter::uploadP016(const QVideoFrame &frame, const QSize &size, bool tenBit)
{
    const int w = size.width(), h = size.height();
    const QSize chroma = chromaSize(size);
    const int cw = chroma.width(), ch = chroma.height();
    const int yStride = frame.planeCount() > 0 ? frame.bytesPerLine(0) : 0;
    const int uvStride = frame.planeCount() > 1 ? frame.bytesPerLine(1) : 0;
    if (frame.planeCount() < 2 || !frame.bits(0) || !frame.bits(1) || yStride < 2 * w || uvStride < 4 * cw) {
        qWarning() << "MEDIATRANSPORTER: P016 plane data/stride invalid" << "Y stride =" << yStride
                   << "UV stride =" << uvStride << "size =" << size;
        return false;
    }
    m_scratchY.resize(size_t(w) * size_t(h));
    m_scratchU.resize(size_t(cw) * size_t(ch));
    m_scratchV.resize(size_t(cw) * size_t(ch));
    // Little-endian 16-bit samples: the high byte is the second one. P010
    // holds 10 bits at the top of each word, rounded to 8 so that 64 and 512
    // (black, neutral) stay 16 and 128 and the rest lands on the nearest code.
    const auto reduce = [tenBit](const uchar *sample) {
        if (!tenBit)
            return sample[1];
        const int code = (sample[1] << 2) | (sample[0] >> 6);
        return uchar(std::min((code + 2) >> 2, 255));
    };
    const uchar *ySource = frame.bits(0);
    for (int row = 0; row < h; ++row) {
        const uchar *src = ySource + qsizetype(row) * yStride;
        uchar *dst = m_scratchY.data() + size_t(row) * size_t(w);
        for (int x = 0; x < w; ++x)
            dst[x] = reduce(src + 2 * x);
    }
    const uchar *uvSource = frame.bits(1);
    for (int row = 0; row < ch; ++row) {
        const uchar *src = uvSource + qsizetype(row) * uvStride;
        uchar *u = m_scratchU.data() + size_t(row) * size_t(cw);
        uchar *v = m_scratchV.data() + size_t(row) * size_t(cw);
        for (int x = 0; x < cw; ++x) {
            u[x] = reduce(src + 4 * x);
            v[x] = reduce(src + 4 * x + 2);
        }
    }
    const bool uploaded = m_context->updateSubresource(m_y.texture, m_scratchY.data(), w).succeeded()
        && m_context->updateSubresource(m_u.texture, m_scratchU.data(), cw).succeeded()
        && m_context->updateSubresource(m_v.texture, m_scratchV.data(), cw).succeeded();
    if (uploaded)
        qCDebug(frameLog) << "MEDIATRANSPORTER:" << (tenBit ? "P010" : "P016") << "converted to 8-bit" << "size =" << w << "x" << h;
    return uploaded;
}

bool MediaTransporter::uploadYuv420p(const QVideoFrame &frame, const QSize &size)
{
    const QSize chroma = chromaSize(size);
    // A plane missing or shorter than the texture would be read past its end.
    if (frame.planeCount() < 3 || !frame.bits(0) || !frame.bits(1) || !frame.bits(2)
        || frame.bytesPerLine(0) < size.width() || frame.bytesPerLine(1) < chroma.width()
        || frame.bytesPerLine(2) < chroma.width()) {
        qWarning() << "MEDIATRANSPORTER: YUV420P plane data unavailable";
        return false;
    }
    const bool uploaded = m_context->updateSubresource(m_y.texture, frame.bits(0), frame.bytesPerLine(0)).succeeded()
        && m_context->updateSubresource(m_u.texture, frame.bits(1), frame.bytesPerLine(1)).succeeded()
        && m_context->updateSubresource(m_v.texture, frame.bits(2), frame.bytesPerLine(2)).succeeded();
    if (uploaded)
        qCDebug(frameLog) << "MEDIATRANSPORTER: YUV420P planes uploaded to GPU";
    return uploaded;
}

bool MediaTransporter::uploadYuv420p10(const QVideoFrame &frame, const QSize &size)
{
    const QSize chroma = chromaSize(size);
    const QSize planeSizes[3] = {size, chroma, chroma};
    std::vector<unsigned char> *scratch[3] = {&m_scratchY, &m_scratchU, &m_scratchV};
    if (frame.planeCount() < 3) {
        qWarning() << "MEDIATRANSPORTER: YUV420P10 plane data unavailable";
        return false;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int w = planeSizes[plane].width(), h = planeSizes[plane].height();
        const int stride = frame.bytesPerLine(plane);
        if (!frame.bits(plane) || stride < 2 * w) {
            qWarning() << "MEDIATRANSPORTER: YUV420P10 plane data unavailable" << "plane =" << plane;
            return false;
        }
        // 10-bit codes in the low bits of little-endian words, rounded to
        // 8 bits: 64 and 512 (black, neutral) become 16 and 128 exactly.
        scratch[plane]->resize(size_t(w) * size_t(h));
        for (int row = 0; row < h; ++row) {
            const uchar *src = frame.bits(plane) + qsizetype(row) * stride;
            uchar *dst = scratch[plane]->data() + size_t(row) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const int code = (src[2 * x] | (src[2 * x + 1] << 8)) & 0x3ff;
                dst[x] = uchar(std::min((code + 2) >> 2, 255));
            }
        }
    }
    const bool uploaded =
        m_context->updateSubresource(m_y.texture, m_scratchY.data(), size.width()).succeeded()
        && m_context->updateSubresource(m_u.texture, m_scratchU.data(), chroma.width()).succeeded()
        && m_context->updateSubresource(m_v.texture, m_scratchV.data(), chroma.width()).succeeded();
    if (uploaded)
        qDebug() << "MEDIATRANSPORTER: YUV420P10 reduced to 8-bit planes and uploaded";
    return uploaded;
}

bool MediaTransporter::uploadNv12(const QVideoFrame &frame, const QSize &size)
{
    const QSize chroma = chromaSize(size);
    const int cw = chroma.width(), ch = chroma.height();
    if (frame.planeCount() < 2 || !frame.bits(0) || !frame.bits(1) || frame.bytesPerLine(0) < size.width()
        || frame.bytesPerLine(1) < 2 * cw) {
        qWarning() << "MEDIATRANSPORTER: NV12 plane data unavailable";
        return false;
    }
    m_scratchU.resize(size_t(cw) * size_t(ch));
    m_scratchV.resize(size_t(cw) * size_t(ch));
    const uchar *uvSource = frame.bits(1);
    const int uvStride = frame.bytesPerLine(1);
    for (int row = 0; row < ch; ++row) {
        const uchar *src = uvSource + qsizetype(row) * uvStride;
        uchar *u = m_scratchU.data() + size_t(row) * size_t(cw);
        uchar *v = m_scratchV.data() + size_t(row) * size_t(cw);
        for (int x = 0; x < cw; ++x) {
            u[x] = src[2 * x];
            v[x] = src[2 * x + 1];
        }
    }
    const bool uploaded = m_context->updateSubresource(m_y.texture, frame.bits(0), frame.bytesPerLine(0)).succeeded()
        && m_context->updateSubresource(m_u.texture, m_scratchU.data(), cw).succeeded()
        && m_context->updateSubresource(m_v.texture, m_scratchV.data(), cw).succeeded();
    if (uploaded)
        qCDebug(frameLog) << "MEDIATRANSPORTER: NV12 planes uploaded to GPU";
    return uploaded;
}

bool MediaTransporter::uploadRgbx(const QVideoFrame &frame, const QSize &size, bool bgr)
{
    const int w = size.width(), h = size.height();
    if (frame.planeCount() < 1 || !frame.bits(0) || frame.bytesPerLine(0) < 4 * w) {
        qWarning() << "MEDIATRANSPORTER: BGRX/RGBX image conversion failed";
        return false;
    }
    if (!m_outputTexture) {
        qWarning() << "MEDIATRANSPORTER: BGRX/RGBX GPU texture unavailable";
        return false;
    }
    // To RGBA with opaque alpha (the X byte is undefined; nothing shows through
    // the program, so an alpha channel is dropped too), one pass.
    m_scratchY.resize(size_t(w) * size_t(h) * 4);
    const int stride = frame.bytesPerLine(0);
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    for (int row = 0; row < h; ++row) {
        const uchar *src = frame.bits(0) + qsizetype(row) * stride;
        uchar *dst = m_scratchY.data() + size_t(row) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            dst[0] = src[r];
            dst[1] = src[1];
            dst[2] = src[b];
            dst[3] = 0xff;
        }
    }
    if (m_context->updateSubresource(m_outputTexture, m_scratchY.data(), 4 * w).failed())
        return false;
    qCDebug(frameLog) << "MEDIATRANSPORTER: BGRX/RGBX frame uploaded to GPU";
    return true;
}

bool MediaTransporter::drawConversion(const QSize &size)
{
    if (!m_context || !m_outputTexture || !m_outputTarget || !hasConversionPipeline() || !m_y.view || !m_u.view
        || !m_v.view)
        return false;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_context->setRenderTarget(m_outputTarget);
    m_context->clearRenderTargetView(m_outputTarget, black);
    m_context->setViewport({0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
    m_context->setInputLayout(nullptr);
    m_context->setVertexShader(m_vertexShader);
    m_context->setPixelShader(m_pixelShader);
    m_context->setPixelShaderResource(0, m_y.view);
    m_context->setPixelShaderResource(1, m_u.view);
    m_context->setPixelShaderResource(2, m_v.view);
    m_context->setPixelShaderSampler(0, m_sampler);
    m_context->setPixelShaderConstantBuffer(0, m_matrixBuffer);
    m_context->setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    const gpu::Result result = m_context->draw(3, 0);
    for (int slot = 0; slot < 3; ++slot)
        m_context->setPixelShaderResource(slot, nullptr);
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: conversion draw failed:" << result;
        return false;
    }
    return true;
}

void MediaTransporter::emitFrame(const QSize &size)
{
    GpuVideoFrame frame(m_outputTexture, size);
    frame.startTimeUs = m_frameTimeUs;
    emit gpuVideoFrameReady(frame);
    qCDebug(frameLog) << "MEDIATRANSPORTER: GPU frame emitted" << size << static_cast<const void *>(m_outputTexture.get());
}

QImage MediaTransporter::readImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "MEDIATRANSPORTER: cannot load image:" << path;
        return image;
    }
    image.convertTo(QImage::Format_RGBA8888);
    qDebug() << "MEDIATRANSPORTER: image read:" << path << image.size();
    return image;
}

bool MediaTransporter::loadImage(const QString &path)
{
    if (!m_device || !m_context) {
        qWarning() << "MEDIATRANSPORTER: D3D device/context unavailable";
        return false;
    }
    return showImage(readImage(path));
}

bool MediaTransporter::showImage(const QImage &image)
{
    if (!m_device || !m_context || image.isNull() || image.format() != QImage::Format_RGBA8888) {
        qWarning() << "MEDIATRANSPORTER: no RGBA picture to show or no device";
        return false;
    }
    const QSize size = image.size();
    if (!ensureGpuTexture(size)) {
        qWarning() << "MEDIATRANSPORTER: cannot create image texture:" << size;
        return false;
    }
    const gpu::Result result = m_context->updateSubresource(m_outputTexture, image.constBits(), int(image.bytesPerLine()));
    if (result.failed()) {
        qWarning() << "MEDIATRANSPORTER: image upload failed:" << result;
        return false;
    }
    emit gpuVideoFrameReady(GpuVideoFrame(m_outputTexture, size));
    qDebug() << "MEDIATRANSPORTER: image uploaded:" << size;
    return true;
}

bool MediaTransporter::deliverDecodedFrame(const DecodedFrame &p_frame)
{
    if (!p_frame.isValid() || !hasConversionPipeline())
        return false;
    if (!m_decodedUpload)
        m_decodedUpload = std::make_unique<DecodedFrameUpload>(m_device, m_context, m_vertexShader, m_sampler);
    const QSize size = p_frame.size();
    qCDebug(frameLog) << "MEDIATRANSPORTER: FRAME #" << ++s_frameCounter << "decoded" << p_frame.pixelFormatName()
                      << size << "time =" << p_frame.time();
    if (!ensureGpuTexture(size)) {
        qWarning() << "MEDIATRANSPORTER: ensureGpuTexture failed" << size;
        return false;
    }
    QString refusal;
    if (!m_decodedUpload->convert(p_frame, m_outputTarget, &refusal)) {
        if (!refusal.isEmpty())
            refuseFrames(refusal);
        return false;
    }
    // The media time goes with the picture, as a Qt frame's start time does.
    m_frameTimeUs = qRound64(p_frame.mediaTime() * 1e6);
    emitFrame(size);
    return true;
}

void MediaTransporter::clean()
{
    qDebug() << ">>> MEDIATRANSPORTER CLEAN";
    // Nothing waiting is dropped here: this runs after the clean was asked
    // for, and a load since then may already have handed its first picture.
    m_refusalReported = false;
    releaseTextures();
    qDebug() << "MEDIATRANSPORTER CLEAN: GPU content released";
}

void MediaTransporter::releaseTextures()
{
    if (m_context) {
        for (int slot = 0; slot < 3; ++slot)
            m_context->setPixelShaderResource(slot, nullptr);
        m_context->setRenderTarget(nullptr);
    }
    m_v = Plane();
    m_u = Plane();
    m_y = Plane();
    if (m_decodedUpload)
        m_decodedUpload->release();
    m_outputTarget.reset();
    m_outputTexture.reset();
    m_outputSize = QSize();
}
