// Plays 50 ms of silence on the default sound device and exits, either
// through ProcessExit (the default) or through the libraries' static teardown
// (--static-teardown). run-audio-exit.sh runs it many times and counts the
// runs that did not end cleanly.
#include "app/processexit.h"

#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <cstring>

namespace {

int playBriefly(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const QAudioFormat format = device.preferredFormat();
    QAudioSink sink(device, format);
    QByteArray silence(format.bytesForDuration(200000), 0);
    QBuffer buffer(&silence);
    buffer.open(QIODevice::ReadOnly);
    sink.start(&buffer);
    QTimer::singleShot(50, &app, [&] {
        sink.stop();
        app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const bool staticTeardown = argc > 1 && std::strcmp(argv[1], "--static-teardown") == 0;
    const int exitCode = playBriefly(argc, argv);
    if (staticTeardown)
        return exitCode;
    ProcessExit::leave(exitCode);
}
