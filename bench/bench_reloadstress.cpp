// One round of "play an HD clip 1.2 s, clean, load deck A again, play": the
// sequence that once crashed in the allocator while the media backend set its
// source. Not a test: run it many times (bench/run-reload-stress.sh) and count
// the rounds that do not exit 0.
//
//   bench_reloadstress FILE [--rounds N]
//
// Needs a display with OpenGL (Xvfb will do). Debug lines are dropped.
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

void dropDebugLines(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg)
        std::fprintf(stderr, "stress: %s\n", qPrintable(p_message));
}

void waitMs(int p_ms)
{
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2 || !QFileInfo::exists(arguments.at(1))) {
        std::fprintf(stderr, "usage: bench_reloadstress FILE [--rounds N]\n");
        return 2;
    }
    const QString clip = arguments.at(1);
    const int roundsAt = int(arguments.indexOf(QStringLiteral("--rounds")));
    const int rounds = roundsAt > 0 && roundsAt + 1 < arguments.size() ? arguments.at(roundsAt + 1).toInt() : 1;
    qInstallMessageHandler(dropDebugLines);

    UniversalComponents components;
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    for (int round = 0; round < rounds; ++round) {
        crossfader.loadDeckA(clip, 0);
        crossfader.play();
        waitMs(1200);
        crossfader.clean();
        crossfader.loadDeckA(clip, 0);
        crossfader.play();
        waitMs(600);
        crossfader.stop();
    }
    std::printf("stress: %d round(s) done\n", rounds);
    return 0;
}
