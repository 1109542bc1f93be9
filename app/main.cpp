#include "app/commandline.h"
#include "app/darktheme.h"
#include "app/debuglog.h"
#include "app/mainwindow.h"
#include "app/processexit.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <malloc.h>

namespace {

void prepareEnvironment()
{
    // glibc gives every allocating thread an arena of its own; with the decoder,
    // program and sound threads their idle pages kept the resident size growing
    // for hours. Two arenas keep it flat at the same CPU cost.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // Qt then reports its plug-in loading, which lands in the debug log.
    qputenv("QT_DEBUG_PLUGINS", "1");
    // The ffmpeg backend starts much faster and delivers the pixel formats the
    // transporters upload; an explicit choice by the user wins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The monitors and the output window draw with one shared GPU device.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// --help and --version answer before anything else starts, without a display.
bool answersAlone(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = CommandLine::parse(arguments, false);
    if (early.action() != CommandLine::Action::Help && early.action() != CommandLine::Action::Version)
        return false;
    std::fputs(early.text().toLocal8Bit().constData(), stdout);
    return true;
}

int run(int argc, char *argv[])
{
    if (answersAlone(argc, argv))
        return 0;
    prepareEnvironment();
    const bool logOpen = DebugLog::initDebugLog();
    if (logOpen)
        qInstallMessageHandler(DebugLog::debugMessageHandler);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel-Group"));
    QCoreApplication::setApplicationName(QStringLiteral("OrinexTaliverCOVideoPlayer"));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    qDebug() << "[OTVP SYSTEM] Debug log:" << (logOpen ? DebugLog::currentFilePath() : QStringLiteral("none"));
    qDebug() << "[OTVP SYSTEM] Allocator arenas:"
             << qEnvironmentVariable("MALLOC_ARENA_MAX", QStringLiteral("2"));
    qDebug() << "[OTVP SYSTEM] Media backend:" << qEnvironmentVariable("QT_MEDIA_BACKEND");
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments(), true);
    if (commandLine.action() == CommandLine::Action::Error) {
        qWarning().noquote() << "[OTVP SYSTEM] command line refused:" << commandLine.text();
        std::fputs(commandLine.text().toLocal8Bit().constData(), stderr);
        return 2;
    }
    DarkTheme::applyDarkTheme();

    int exitCode = 0;
    {
        StartOptions start;
        start.session = true;
        start.projectFile = commandLine.projectFile();
        MainWindow window(start);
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
