// Time per engine frame through plane upload and conversion, at 1080p and
// 2160p for each decoder layout, beside the Qt frame path of bench_gpuframes.
// Run under a display with OpenGL.
#include "gpu/devicecontext.h"
#include "media/decodedframe.h"
#include "playout/mediatransporter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

// Drops debug messages and writes the others to stderr, which keeps them apart from the result
// lines on stdout.
static void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Builds a frame of one flat value. Format, width and height are set before av_frame_get_buffer,
// which works out the size of the planes from them. The AVFrame is freed before the return, so the
// result can't lean on that pointer.
static DecodedFrame makeFrame(const QSize &size, AVPixelFormat format)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    av_frame_get_buffer(frame, 0);
    // Walks the buffers, not the picture rows, and stops at the first empty slot, so a layout with
    // fewer buffers ends early. Filling the whole buffer covers row padding too.
    for (int plane = 0; plane < 4 && frame->buf[plane]; ++plane)
        std::memset(frame->buf[plane]->data, 0x40, frame->buf[plane]->size);
    DecodedFrame decoded(frame, 0.0, 0.0, 0.04, 0);
    av_frame_free(&frame);
    return decoded;
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    MediaTransporter transporter;
    if (!transporter.d3dDevice()) {
        std::fprintf(stderr, "no GPU device\n");
        return 1;
    }
    // Holds the newest converted frame. The read-backs below use its texture straight after a
    // delivery, so the signal has to arrive before deliverDecodedFrame returns.
    GpuVideoFrame last;
    QObject::connect(&transporter, &MediaTransporter::gpuVideoFrameReady, &transporter,
                     [&](const GpuVideoFrame &frame) { last = frame; });
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_NV12,        AV_PIX_FMT_YUV420P10LE,
                                     AV_PIX_FMT_P010LE,      AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV422P10LE,
                                     AV_PIX_FMT_YUVA444P12LE, AV_PIX_FMT_GBRP10LE};
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        for (const AVPixelFormat format : formats) {
            // Two frames alternate, as a decoder hands out different buffers.
            const DecodedFrame a = makeFrame(size, format), b = makeFrame(size, format);
            transporter.deliverDecodedFrame(a); // warm-up: textures and programs
            QByteArray pixels;
            // Reading back here makes the GPU finish the warm-up frame, so its work isn't counted
            // in the timed loop.
            transporter.d3dContext()->readTexture(last.texture, &pixels);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < frames; ++i)
                transporter.deliverDecodedFrame(i % 2 ? a : b);
            // Time until the last frame was handed over, with GPU work possibly still pending.
            // With 100 frames, 250,000,000 ns prints as 2.50 ms/frame.
            const qint64 queued = timer.nsecsElapsed();
            transporter.d3dContext()->readTexture(last.texture, &pixels); // waits for the GPU
            const qint64 total = timer.nsecsElapsed();
            std::printf("%-13s %4dx%-4d  %6.2f ms/frame submitted, %6.2f ms/frame until done\n",
                        av_get_pix_fmt_name(format), size.width(), size.height(), queued / 1e6 / frames,
                        total / 1e6 / frames);
        }
    }
    return 0;
}
