#include "app/darktheme.h"
#include "app/debuglog.h"
#include "app/mainwindow.h"
#include "app/processexit.h"

#include <QApplication>
#include <QDebug>

namespace {

void prepareEnvironment()
{
    // Qt then reports its plug-in loading, which lands in the debug log.
    qputenv("QT_DEBUG_PLUGINS", "1");
    // The ffmpeg backend starts much faster and delivers the pixel formats the
    // transporters upload; an explicit choice by the user wins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The monitors and the output window draw with one shared GPU device.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int run(int argc, char *argv[])
{
    prepareEnvironment();
    const bool logOpen = DebugLog::initDebugLog();
    if (logOpen)
        qInstallMessageHandler(DebugLog::debugMessageHandler);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel-Group"));
    QCoreApplication::setApplicationName(QStringLiteral("OrinexTaliverCOVideoPlayer"));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    qDebug() << "[OTVP SYSTEM] Debug log:" << (logOpen ? DebugLog::currentFilePath() : QStringLiteral("none"));
    qDebug() << "[OTVP SYSTEM] Media backend:" << qEnvironmentVariable("QT_MEDIA_BACKEND");
    DarkTheme::applyDarkTheme();

    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        qDebug() << ">>> MAIN WINDOW SHOWN" << "window id:" << Qt::hex << Qt::showbase
                 << quintptr(window.winId());
        exitCode = app.exec();
        qDebug() << ">>> EVENT LOOP ENDED" << "exit code:" << exitCode;
        DebugLog::closeDebugLog();
    }
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window, the log and the application object are gone when run returns.
    ProcessExit::leave(run(argc, argv));
}
