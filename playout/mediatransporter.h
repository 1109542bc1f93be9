#pragma once

#include "gpu/types.h"
#include "media/decodedframe.h"
#include "playout/gpuvideoframe.h"
#include "playout/yuvtorgbmatrix.h"
#include "playout/waitingframes.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVideoFrame>
#include <functional>
#include <memory>
#include <vector>

class DecodedFrameUpload;
class QImage;
class QVideoSink;

// Turns the decoded frames of one deck, or a still picture, into an RGBA
// texture on the GPU and emits it as a GpuVideoFrame. YUV frames are uploaded
// as planes and converted by a pixel shader; RGB frames are uploaded as they
// are. The first transporter creates the graphics device of the process; the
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

    void setVideoSink(QVideoSink *sink);
    QVideoSink *videoSink() const;

    // Uploads the picture file and emits it before returning.
    bool loadImage(const QString &path);
    // A picture file as RGBA, or a null image; any thread.
    static QImage readImage(const QString &path);
    // Uploads a picture read by readImage and emits it before returning.
    bool showImage(const QImage &image);
    // Uploads the planes of an engine frame in their own format, converts them
    // with the frame's matrix and range and emits the result before returning.
    bool deliverDecodedFrame(const DecodedFrame &p_frame);
    // Where an engine hands its frames over, on its own thread: like a
    // sink's frame, the newest one waits (pulled) or is delivered queued.
    // Stays usable after the transporter is gone; it then drops them.
    std::function<void(const DecodedFrame &)> decodedFrameInlet() const;
    // The same for a frame of source p_source (see beginSource) only: it is
    // dropped once the deck has moved on to another source.
    std::function<void(const DecodedFrame &)> decodedFrameInletFor(quint64 p_source) const;
    // A clock takes the frames: a frame handed over only waits until
    // takePendingFrame() converts and emits it (see WaitingFrames).
    void setFramesPulled(bool pulled);
    // Converts and emits the frame a refresh of p_periodNs shows, if any
    // waits. Returns whether one did. p_refreshNs is when the refresh was
    // due (DecodedFrame::steadyNowNs()); 0 means now.
    bool takePendingFrame(qint64 p_periodNs = 0, qint64 p_refreshNs = 0);
    // Drops a frame still waiting; logLine goes to the log when there was one,
    // and true is returned. Any thread.
    bool dropPendingFrame(const char *logLine);
    // The deck's source changes here and now, on any thread: what waits is
    // dropped (logLine as above), and the new source's number is returned.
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
    // The deck changed its source: a frame of the old one still waiting is
    // dropped, and refused frames are reported again.
    void resetSource();

    gpu::DevicePtr d3dDevice() const;
    gpu::DeviceContextPtr d3dContext() const;

    // Whether the YUV conversion pipeline exists.
    bool hasConversionPipeline() const;
    // For diagnostics: the output texture and the Y (0), U (1), V (2) planes.
    gpu::TexturePtr outputTexture() const;
    gpu::TexturePtr planeTexture(int plane) const;

    // Chroma plane size of a 4:2:0 frame: ((w + 1) / 2, (h + 1) / 2).
    static QSize chromaSize(const QSize &frameSize);

signals:
    void gpuVideoFrameReady(GpuVideoFrame frame);
    // Once per source: its frames come in a form the upload cannot show.
    void framesRefused(QString reason);

private:
    struct Plane
    {
        gpu::TexturePtr texture;
        gpu::ShaderResourceViewPtr view;
    };

    void createDevice(gpu::DevicePtr externalDevice, gpu::DeviceContextPtr externalContext);
    bool createConversionPipeline();
    bool compileShaders();
    struct HandOver;
    static void receiveFrame(const std::shared_ptr<HandOver> &handOver, const QVideoFrame &frame);
    static constexpr quint64 AnySource = ~quint64(0);
    static void receiveDecodedFrame(const std::shared_ptr<HandOver> &handOver, const DecodedFrame &frame,
                                    quint64 source);
    // Under the hand-over's lock: counts a waiting frame replaced, and
    // queues one delivery unless a clock pulls the frames.
    static void queueDelivery(HandOver &handOver);
    // Under the hand-over's lock.
    static bool dropWaiting(HandOver &handOver, const char *logLine);
    void deliverPendingFrame();
    bool handleFrame(const QVideoFrame &frame);
    void refuseFrames(const QString &reason);
    bool useMatrixFor(const QVideoFrameFormat &format);
    bool ensureGpuTexture(const QSize &size);
    bool ensurePlaneTextures(const QSize &size);
    bool ensurePlane(Plane &plane, const QSize &size);
    bool uploadPlanes(const QVideoFrame &frame);
    bool uploadP016(const QVideoFrame &frame, const QSize &size, bool tenBit);
    bool uploadYuv420p(const QVideoFrame &frame, const QSize &size);
    bool uploadYuv420p10(const QVideoFrame &frame, const QSize &size);
    bool uploadNv12(const QVideoFrame &frame, const QSize &size);
    bool uploadRgbx(const QVideoFrame &frame, const QSize &size, bool bgr);
    bool drawConversion(const QSize &size);
    void releaseTextures();
    void emitFrame(const QSize &size);

    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_sinkConnection;
    // A frame announced by the sink waits here, a newer one replacing it; an
    // engine's frames wait two at most. A busy receiver never builds a queue.
    // Shared with the sink connection, since a media thread may still be
    // handing a frame over while the transporter is destroyed.
    struct HandOver
    {
        QMutex mutex;
        MediaTransporter *owner = nullptr; // null once the transporter goes
        QVideoFrame frame;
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
    Plane m_y;
    Plane m_u;
    Plane m_v;
    gpu::RenderTargetViewPtr m_outputTarget;
    gpu::VertexShaderPtr m_vertexShader;
    gpu::PixelShaderPtr m_pixelShader;
    gpu::SamplerStatePtr m_sampler;
    gpu::BufferPtr m_matrixBuffer;
    YuvToRgbMatrix m_matrix;
    std::unique_ptr<DecodedFrameUpload> m_decodedUpload;
    bool m_refusalReported = false;

    QSize m_outputSize;
    // Scratch memory for 16-to-8-bit reduction and chroma de-interleave,
    // kept between frames so the steady state allocates nothing.
    std::vector<unsigned char> m_scratchY;
    std::vector<unsigned char> m_scratchU;
    std::vector<unsigned char> m_scratchV;
};
