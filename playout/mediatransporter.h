#pragma once

#include "gpu/types.h"
#include "media/decodedframe.h"
#include "playout/gpuvideoframe.h"
#include "playout/waitingframes.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DecodedFrameUpload;
class QImage;

// Turns the decoded frames of one deck, or a still picture, into an RGBA
// texture on the GPU and emits it as a GpuVideoFrame. Frames are uploaded as
// planes in their own format and converted by a pixel shader (see
// DecodedFrameUpload). The first transporter creates the graphics device of the process; the
// others are given it.
class MediaTransporter : public QObject
{
    Q_OBJECT

public:
    // Uses externalDevice and externalContext when both are set, otherwise
    // creates a device (which fails without a GPU; the transporter then never
    // emits).
    explicit MediaTransporter(QObject *parent = nullptr, gpu::DevicePtr externalDevice = {},
                              gpu::DeviceContextPtr externalContext = {});
    ~MediaTransporter() override;

    // Uploads the picture file and emits it before returning.
    bool loadImage(const QString &path);
    // A picture file as RGBA, or a null image; any thread.
    static QImage readImage(const QString &path);
    // Uploads a picture read by readImage and emits it before returning.
    bool showImage(const QImage &image);
    // Uploads the planes of an engine frame in their own format, converts them
    // with the frame's matrix and range and emits the result before returning.
    bool deliverDecodedFrame(const DecodedFrame &p_frame);
    // Where an engine hands its frames over, on its own thread: the newest
    // one waits (pulled) or is delivered queued.
    // Stays usable after the transporter is gone; it then drops them.
    std::function<void(const DecodedFrame &)> decodedFrameInlet() const;
    // The same for a frame of source p_source (see beginSource) only: it is
    // dropped once the deck has moved on to another source.
    std::function<void(const DecodedFrame &)> decodedFrameInletFor(quint64 p_source) const;
    // A clock takes the frames: a frame handed over only waits until
    // takePendingFrame() converts and emits it (see WaitingFrames).
    void setFramesPulled(bool pulled);
    // Decoded frames are handed on as their uploaded planes (see
    // GpuVideoFrame), for a receiver that converts them straight into its
    // output, instead of being converted into the transporter's texture.
    void setPlanesHandedOn(bool p_handedOn);
    // Converts and emits the frame a refresh of p_periodNs shows, if any
    // waits. Returns whether one did. p_refreshNs is when the refresh was
    // due (DecodedFrame::steadyNowNs()); 0 means now.
    bool takePendingFrame(qint64 p_periodNs = 0, qint64 p_refreshNs = 0);
    // The deck's source changes here and now, on any thread: what waits is
    // dropped, with logLine in the debug log, and the new source's number is returned.
    quint64 beginSource(const char *logLine);
    quint64 currentSource() const;
    // Refused frames of the next source are reported again.
    void forgetRefusal();
    // Frames replaced while waiting since the last call.
    int takeReplacedFrames();
    // Compiles the conversion pipeline's program with one small draw, so the
    // first real frame pays no shader set-up.
    bool warmUp();
    // Releases the frame textures; device, shaders and sampler stay. A frame
    // waiting stays: it came after the source began (see beginSource).
    void clean();

    gpu::DevicePtr gpuDevice() const;
    gpu::DeviceContextPtr gpuContext() const;

    // Whether the conversion pipeline exists.
    bool hasConversionPipeline() const;
    // For diagnostics: the output texture.
    gpu::TexturePtr outputTexture() const;

signals:
    void gpuVideoFrameReady(GpuVideoFrame frame);
    // Once per source: its frames come in a form the upload cannot show.
    void framesRefused(QString reason);

private:
    void createDevice(gpu::DevicePtr externalDevice, gpu::DeviceContextPtr externalContext);
    bool createConversionPipeline();
    bool compileShaders();
    struct HandOver;
    static constexpr quint64 AnySource = ~quint64(0);
    static void receiveDecodedFrame(const std::shared_ptr<HandOver> &handOver, const DecodedFrame &frame,
                                    quint64 source);
    // Under the hand-over's lock: counts a waiting frame replaced, and
    // queues one delivery unless a clock pulls the frames.
    static void queueDelivery(HandOver &handOver);
    // Under the hand-over's lock.
    static bool dropWaiting(HandOver &handOver, const char *logLine);
    void deliverPendingFrame();
    void refuseFrames(const QString &reason);
    bool ensureGpuTexture(const QSize &size);
    void releaseTextures();
    void emitFrame(const QSize &size);
    bool handOnPlanes(const DecodedFrame &p_frame);

    // Frames handed over on a media thread wait here (see WaitingFrames); a
    // busy receiver never builds a queue. Shared with the inlets, since a
    // media thread may still be handing a frame over while the transporter
    // is destroyed.
    struct HandOver
    {
        QMutex mutex;
        MediaTransporter *owner = nullptr; // null once the transporter goes
        WaitingFrames waiting;
        bool deliveryQueued = false;
        bool pulled = false;
        int replacedFrames = 0;
        quint64 source = 0; // counts the deck's sources, see beginSource
    };
    std::shared_ptr<HandOver> m_handOver;
    // Declared in creation order; destroyed in reverse.
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    gpu::TexturePtr m_outputTexture;
    qint64 m_frameTimeUs = -1;
    gpu::RenderTargetViewPtr m_outputTarget;
    gpu::VertexShaderPtr m_vertexShader;
    gpu::SamplerStatePtr m_sampler;
    std::shared_ptr<DecodedFrameUpload> m_decodedUpload;
    bool m_refusalReported = false;
    bool m_planesHandedOn = false;

    QSize m_outputSize;
};
