// Time per program frame through upload and the one draw that converts,
// places and scales it into a 1920x1080 output buffer, as the program draws a
// deck outside a transition, at 1080p and 2160p for each layout the engine's
// decoders give. Run under a display with OpenGL.
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "media/decodedframe.h"
#include "playout/deckpicture.h"
#include "playout/gpumixer.h"
#include "playout/mediatransporter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

static void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// CPU of the whole process (llvmpipe's threads included): on a shared machine
// the wall time follows the load, the CPU a frame costs much less so.
static double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

static DecodedFrame makeDecodedFrame(const QSize &size, AVPixelFormat format)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    av_frame_get_buffer(frame, 0);
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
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
    if (!transporter.gpuDevice()) {
        std::fprintf(stderr, "no GPU device\n");
        return 1;
    }
    GpuMixer mixer(transporter.gpuDevice(), transporter.gpuContext());
    transporter.setPlanesHandedOn(true);
    const QSize outputSize(1920, 1080);
    DeckPicture output;
    GpuVideoFrame last;
    QObject::connect(&transporter, &MediaTransporter::gpuVideoFrameReady, &transporter,
                     [&](const GpuVideoFrame &frame) {
                         last = output.draw(transporter.gpuDevice(), mixer, frame, outputSize) ? output.frame()
                                                                                              : GpuVideoFrame();
                     });

    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    // Two frames alternate, as a decoder hands out different buffers.
    const auto measure = [&](const char *name, const QSize &size, const std::function<void(int)> &deliver) {
        deliver(0); // warm-up: textures and programs
        QByteArray pixels;
        transporter.gpuContext()->readTexture(last.texture, &pixels);
        QElapsedTimer timer;
        const double cpuBefore = processCpuSeconds();
        timer.start();
        for (int i = 0; i < frames; ++i)
            deliver(i);
        const qint64 queued = timer.nsecsElapsed();
        transporter.gpuContext()->readTexture(last.texture, &pixels); // waits for the GPU
        const qint64 total = timer.nsecsElapsed();
        const double cpu = processCpuSeconds() - cpuBefore;
        std::printf("%-13s %4dx%-4d  %6.2f ms/frame submitted, %6.2f ms/frame until done, %6.2f CPU ms/frame\n",
                    name, size.width(), size.height(), queued / 1e6 / frames, total / 1e6 / frames,
                    cpu * 1e3 / frames);
    };
    const AVPixelFormat decodedFormats[] = {AV_PIX_FMT_YUV420P,      AV_PIX_FMT_NV12,    AV_PIX_FMT_YUV420P10LE,
                                            AV_PIX_FMT_P010LE,       AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE,
                                            AV_PIX_FMT_YUVA444P12LE, AV_PIX_FMT_GBRP10LE};
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        for (const AVPixelFormat format : decodedFormats) {
            const DecodedFrame a = makeDecodedFrame(size, format), b = makeDecodedFrame(size, format);
            measure(av_get_pix_fmt_name(format), size,
                    [&](int i) { transporter.deliverDecodedFrame(i % 2 ? a : b); });
        }
    }
    return 0;
}
