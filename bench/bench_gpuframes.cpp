// Time per program frame through upload, conversion and mix, at 1080p and
// 2160p for each YUV format. Run under a display with OpenGL.
#include "gpu/devicecontext.h"
#include "playout/gpumixer.h"
#include "playout/mediatransporter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstdio>
#include <cstring>

static void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

static QVideoFrame makeFrame(const QSize &size, QVideoFrameFormat::PixelFormat format)
{
    QVideoFrame frame{QVideoFrameFormat(size, format)};
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 0x80, size_t(frame.mappedBytes(plane)));
    frame.unmap();
    return frame;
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
    QVideoSink sink;
    transporter.setVideoSink(&sink);
    GpuMixer mixer(transporter.d3dDevice(), transporter.d3dContext());
    GpuVideoFrame last;
    QObject::connect(&transporter, &MediaTransporter::gpuVideoFrameReady, &transporter,
                     [&](const GpuVideoFrame &frame) { last = mixer.render(frame, frame, 0.0f); });

    const struct
    {
        const char *name;
        QVideoFrameFormat::PixelFormat format;
    } formats[] = {{"YUV420P", QVideoFrameFormat::Format_YUV420P},
                   {"NV12", QVideoFrameFormat::Format_NV12},
                   {"P016", QVideoFrameFormat::Format_P016}};
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        for (const auto &f : formats) {
            // Two frames alternate, as a decoder hands out different buffers.
            const QVideoFrame a = makeFrame(size, f.format), b = makeFrame(size, f.format);
            sink.setVideoFrame(a); // warm-up: textures and programs
            QByteArray pixels;
            transporter.d3dContext()->readTexture(last.texture, &pixels);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < frames; ++i)
                sink.setVideoFrame(i % 2 ? a : b);
            const qint64 queued = timer.nsecsElapsed();
            transporter.d3dContext()->readTexture(last.texture, &pixels); // waits for the GPU
            const qint64 total = timer.nsecsElapsed();
            std::printf("%-8s %4dx%-4d  %6.2f ms/frame submitted, %6.2f ms/frame until done\n", f.name, size.width(),
                        size.height(), queued / 1e6 / frames, total / 1e6 / frames);
        }
    }
    return 0;
}
