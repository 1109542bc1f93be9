/*
 * Turns decoded frames and still images into GPU pictures and announces them through
 * gpuVideoFrameReady. Decoded frames enter through an inlet, wait in the mutex-guarded HandOver
 * and are taken out either by a delivery posted to the owner or, in pulled mode, by
 * takePendingFrame(). Both ways lead to deliverDecodedFrame(), which converts into one reused
 * output texture or hands the planes on. A source number, raised by beginSource(), keeps frames of
 * an earlier load from being shown after a new one. The lock covers only the hand-over; GPU work
 * runs outside it, in the thread that takes the frame.
 */
#include "playout/mediatransporter.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "log/framelog.h"
#include "media/decodedframe.h"
#include "playout/decodedframeupload.h"
#include "playout/fullscreentriangle.h"
#include "base/threadrole.h"

#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Shared by every transporter of the process; the log numbers frames from 1.
quint64 s_frameCounter = 0;

} // namespace

MediaTransporter::MediaTransporter(QObject *parent, gpu::DevicePtr externalDevice,
                                   gpu::DeviceContextPtr externalContext)
    : QObject(parent), m_handOver(std::make_shared<HandOver>())
{
    // Inlets share the HandOver and can outlive this object; owner tells them whether it is still
    // there.
    m_handOver->owner = this;
    // Qt needs the type registered by name to carry it through queued connections.
    qRegisterMetaType<GpuVideoFrame>("GpuVideoFrame");
    createDevice(std::move(externalDevice), std::move(externalContext));
}

MediaTransporter::~MediaTransporter()
{
    {
        // Waits for a hand-over running on a media thread; later ones find no owner.
        QMutexLocker lock(&m_handOver->mutex);
        m_handOver->owner = nullptr;
        // An inlet still held elsewhere keeps the HandOver alive, so the waiting frames are
        // released here and not with it.
        m_handOver->waiting.clear();
    }
    // The context keeps what is bound; the members then release in reverse
    // order of declaration.
    if (m_context) {
        for (int slot = 0; slot < 3; ++slot)
            m_context->setPixelShaderResource(slot, nullptr);
        m_context->setRenderTarget(nullptr);
    }
}

// The outside handles are used only as a pair; if one is null, a new device and context are
// created. When that fails both stay null, and the calls that show a picture return false.
void MediaTransporter::createDevice(gpu::DevicePtr externalDevice, gpu::DeviceContextPtr externalContext)
{
    if (externalDevice && externalContext) {
        m_device = std::move(externalDevice);
        m_context = std::move(externalContext);
    } else {
        unsigned featureLevel = 0;
        const gpu::Result result = gpu::createDevice(&m_device, &m_context, &featureLevel);
        if (result.failed()) {
            qWarning() << "MEDIATRANSPORTER: GPU device creation failed:" << result;
            m_device.reset();
            m_context.reset();
            return;
        }
    }
    qDebug() << "MEDIATRANSPORTER: GPU device =" << static_cast<const void *>(m_device.get());
    qDebug() << "MEDIATRANSPORTER: GPU context =" << static_cast<const void *>(m_context.get());
    qDebug().noquote() << "MEDIATRANSPORTER: D3D feature level ="
                       << QStringLiteral("0x%1").arg(m_device->featureLevel(), 0, 16);
    // Without the pipeline only decoded frames are lost: showImage() gets by with the device and
    // context.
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
    // Created last because it is given the vertex shader and the sampler. It is shared, since
    // handOnPlanes() puts it into the frames it emits.
    m_decodedUpload = std::make_shared<DecodedFrameUpload>(m_device, m_context, m_vertexShader, m_sampler);
    return m_decodedUpload->isReady();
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
    return true;
}

// Creation can stop after any of these parts, so each one is tested.
bool MediaTransporter::hasConversionPipeline() const
{
    return m_vertexShader && m_sampler && m_decodedUpload && m_decodedUpload->isReady();
}

// Null until a picture has needed it and again after releaseTextures().
gpu::TexturePtr MediaTransporter::outputTexture() const
{
    return m_outputTexture;
}

gpu::DevicePtr MediaTransporter::gpuDevice() const
{
    return m_device;
}

gpu::DeviceContextPtr MediaTransporter::gpuContext() const
{
    return m_context;
}

// Frames from this inlet skip the source check and are accepted whatever source is current.
std::function<void(const DecodedFrame &)> MediaTransporter::decodedFrameInlet() const
{
    return decodedFrameInletFor(AnySource);
}

// The function captures the shared HandOver and not this, so a media thread may still call it
// after the transporter is gone. The number is fixed when the inlet is made: frames from an inlet
// for source 3 are dropped once beginSource() has gone on to 4.
std::function<void(const DecodedFrame &)> MediaTransporter::decodedFrameInletFor(quint64 p_source) const
{
    ThreadRole::handOver(m_handOver.get());
    return [handOver = m_handOver, p_source](const DecodedFrame &p_frame) {
        receiveDecodedFrame(handOver, p_frame, p_source);
    };
}

void MediaTransporter::receiveDecodedFrame(const std::shared_ptr<HandOver> &handOver, const DecodedFrame &frame,
                                           quint64 source)
{
    ThreadRole::takeOver(handOver.get());
    QMutexLocker lock(&handOver->mutex);
    // The lock is held until the delivery is posted, so the destructor cannot run between this
    // test and the use of owner.
    if (!handOver->owner)
        return;
    if (source != AnySource && source != handOver->source) {
        qDebug() << "MEDIATRANSPORTER: frame of an earlier source dropped";
        return;
    }
    // The count adds up over several pushes until a delivery, takeReplacedFrames() or
    // dropWaiting() sets it back to 0.
    handOver->replacedFrames += handOver->waiting.push(frame, DecodedFrame::steadyNowNs());
    queueDelivery(*handOver);
}

// The caller holds the mutex. At most one delivery is under way: if five frames arrive before it
// runs, the first posts it and the other four just join the queue. In pulled mode nothing is
// posted, as the clock fetches the frames.
void MediaTransporter::queueDelivery(HandOver &handOver)
{
    if (handOver.deliveryQueued || handOver.pulled)
        return;
    handOver.deliveryQueued = true;
    MediaTransporter *owner = handOver.owner;
    ThreadRole::post(owner, [owner] { owner->deliverPendingFrame(); });
}

// The caller holds the mutex. deliveryQueued is left as it is, because a delivery already posted
// still runs and then takes what the new source has brought, or nothing.
bool MediaTransporter::dropWaiting(HandOver &handOver, const char *logLine)
{
    const bool dropped = !handOver.waiting.isEmpty();
    if (dropped)
        qDebug() << logLine;
    handOver.waiting.clear();
    handOver.replacedFrames = 0;
    return dropped;
}

// Emptying the queue and raising the number share one lock; otherwise a late frame of the old
// source could enter in between and be shown as the new one's. The number returned is the one to
// pass to decodedFrameInletFor().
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

void MediaTransporter::forgetRefusal()
{
    m_refusalReported = false;
}

// A clip that cannot be converted would fail again at each frame, so one warning and one signal
// stand for them all until forgetRefusal() or clean() clears the flag. A different reason in the
// meantime is not reported. The flag is set before the signal, so a slot that leads back here
// stops at once.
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
    DecodedFrame decoded;
    int replaced = 0;
    {
        // The frame is taken under the lock but converted after it, so a media thread handing over
        // the next frame does not wait for GPU work.
        QMutexLocker lock(&m_handOver->mutex);
        decoded = m_handOver->waiting.takeNewest(&m_handOver->replacedFrames);
        replaced = m_handOver->replacedFrames;
        m_handOver->replacedFrames = 0;
        // Cleared under the same lock as the take: a frame pushed after this posts a new delivery
        // and is not left waiting.
        m_handOver->deliveryQueued = false;
    }
    if (replaced > 0)
        qCDebug(frameLog) << "MEDIATRANSPORTER: newer frame replaced" << replaced << "waiting frame(s)";
    if (decoded.isValid())
        deliverDecodedFrame(decoded);
}

// Applies to frames that arrive from now on; a delivery already posted still runs.
void MediaTransporter::setFramesPulled(bool pulled)
{
    QMutexLocker lock(&m_handOver->mutex);
    m_handOver->pulled = pulled;
    qDebug() << "MEDIATRANSPORTER: frames pulled by a clock =" << pulled;
}

// The flag is not guarded by the mutex, so set it from the thread that delivers the frames.
void MediaTransporter::setPlanesHandedOn(bool p_handedOn)
{
    m_planesHandedOn = p_handedOn;
    qDebug() << "MEDIATRANSPORTER: decoded frames handed on as planes =" << p_handedOn;
}

// p_refreshNs is a time on the clock of DecodedFrame::steadyNowNs(); 0 or less stands for now.
// True means a picture was emitted, false that none was taken or that it could not be shown.
// Replaced frames stay counted for takeReplacedFrames().
bool MediaTransporter::takePendingFrame(qint64 p_periodNs, qint64 p_refreshNs)
{
    DecodedFrame decoded;
    {
        QMutexLocker lock(&m_handOver->mutex);
        decoded = m_handOver->waiting.take(p_refreshNs > 0 ? p_refreshNs : DecodedFrame::steadyNowNs(), p_periodNs,
                                           &m_handOver->replacedFrames);
    }
    return decoded.isValid() && deliverDecodedFrame(decoded);
}

int MediaTransporter::takeReplacedFrames()
{
    // Reading and clearing under one lock keeps a frame replaced meanwhile from being lost to the
    // count.
    QMutexLocker lock(&m_handOver->mutex);
    const int replaced = m_handOver->replacedFrames;
    m_handOver->replacedFrames = 0;
    return replaced;
}

bool MediaTransporter::warmUp()
{
    // Black 4:2:0, the commonest layout: its program is the one the first clip needs.
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 16;
    picture->height = 16;
    bool drawn = false;
    // FFmpeg needs the format, width and height set before it can allocate the planes.
    if (hasConversionPipeline() && av_frame_get_buffer(picture, 0) == 0) {
        // The brightness plane has 16 rows and the two colour planes 8 each. linesize can exceed
        // the picture's width through alignment, so whole rows are filled. 16 and 128 are black in
        // limited range.
        for (int plane = 0; plane < 3; ++plane)
            std::fill_n(picture->data[plane], size_t(picture->linesize[plane]) * (plane == 0 ? 16 : 8),
                        uint8_t(plane == 0 ? 16 : 128));
        const DecodedFrame frame(picture, 0.0, 0.0, 0.04, 0);
        QString refusal;
        drawn = ensureGpuTexture(frame.size()) && m_decodedUpload->convert(frame, m_outputTarget, &refusal);
        m_context->flush();
        // No signal was sent, and the small output goes again. An output from before is gone too,
        // so this belongs ahead of the first picture.
        releaseTextures();
    }
    av_frame_free(&picture);
    qDebug() << "MEDIATRANSPORTER: conversion pipeline warmed up =" << drawn;
    return drawn;
}

// Pictures of the same size share one texture, each overwriting the last, so a clip does not
// allocate per frame.
bool MediaTransporter::ensureGpuTexture(const QSize &size)
{
    if (!m_device || !size.isValid() || size.isEmpty())
        return false;
    if (m_outputTexture && m_outputTarget && m_outputSize == size)
        return true;
    m_outputTarget.reset();
    m_outputTexture.reset();
    // Forgotten before creation is tried, so the size never describes a texture that failed to be
    // made.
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

// m_frameTimeUs has to be set beforehand, as deliverDecodedFrame() does.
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
    // The content decides, not the file name: a PNG named .jpg still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "MEDIATRANSPORTER: cannot load image:" << path;
        return image;
    }
    // Four bytes per pixel in the order R, G, B, A match the R8G8B8A8 texture that showImage()
    // uploads to.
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
    // The bytes are uploaded unconverted, so another pixel format would be misread; readImage()
    // delivers the right one.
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
    // Not sent through emitFrame(), which would attach the media time of the last decoded frame;
    // here startTimeUs stays -1.
    emit gpuVideoFrameReady(GpuVideoFrame(m_outputTexture, size));
    qDebug() << "MEDIATRANSPORTER: image uploaded:" << size;
    return true;
}

bool MediaTransporter::deliverDecodedFrame(const DecodedFrame &p_frame)
{
    if (!p_frame.isValid() || !hasConversionPipeline())
        return false;
    const QSize size = p_frame.size();
    // The counter advances only while frameLog is enabled, because qCDebug does not evaluate its
    // arguments otherwise.
    qCDebug(frameLog) << "MEDIATRANSPORTER: FRAME #" << ++s_frameCounter << "decoded" << p_frame.pixelFormatName()
                      << size << "time =" << p_frame.time();
    if (m_planesHandedOn)
        return handOnPlanes(p_frame);
    if (!ensureGpuTexture(size)) {
        qWarning() << "MEDIATRANSPORTER: ensureGpuTexture failed" << size;
        return false;
    }
    QString refusal;
    // Only a failure that gives a reason is reported; without one the frame is dropped silently.
    if (!m_decodedUpload->convert(p_frame, m_outputTarget, &refusal)) {
        if (!refusal.isEmpty())
            refuseFrames(refusal);
        return false;
    }
    // The media time goes with the picture, for the output's present reports.
    m_frameTimeUs = qRound64(p_frame.mediaTime() * 1e6);
    // Sent only after the time is stored: a media time of 1.48 s goes out as 1480000.
    emitFrame(size);
    return true;
}

bool MediaTransporter::handOnPlanes(const DecodedFrame &p_frame)
{
    QString refusal;
    if (!m_decodedUpload->upload(p_frame, &refusal)) {
        if (!refusal.isEmpty())
            refuseFrames(refusal);
        return false;
    }
    GpuVideoFrame frame;
    // Each frame handed on refers to this same object, so the next upload replaces the planes that
    // earlier frames point to. Receivers have to draw before then.
    frame.planes = m_decodedUpload;
    frame.size = p_frame.size();
    frame.startTimeUs = qRound64(p_frame.mediaTime() * 1e6);
    emit gpuVideoFrameReady(frame);
    qCDebug(frameLog) << "MEDIATRANSPORTER: planes handed on" << frame.size;
    return true;
}

// The device, the pipeline and the source number stay, so inlets already given out go on working.
void MediaTransporter::clean()
{
    qDebug() << ">>> MEDIATRANSPORTER CLEAN";
    // Nothing waiting is dropped here: this runs after the clean was asked
    // for, and a load since then may already have handed its first picture.
    m_refusalReported = false;
    releaseTextures();
    qDebug() << "MEDIATRANSPORTER CLEAN: GPU content released";
}

// Unbinds first, since the context holds on to what is bound. Pictures already emitted keep the
// output texture through their own reference.
void MediaTransporter::releaseTextures()
{
    if (m_context) {
        for (int slot = 0; slot < 3; ++slot)
            m_context->setPixelShaderResource(slot, nullptr);
        m_context->setRenderTarget(nullptr);
    }
    if (m_decodedUpload)
        m_decodedUpload->release();
    m_outputTarget.reset();
    m_outputTexture.reset();
    m_outputSize = QSize();
}
