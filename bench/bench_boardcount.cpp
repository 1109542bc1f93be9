// Board count against the time a project takes to open, under the program's
// own style sheet, until the window answers again.
//   bench_boardcount [--bare] [COUNT...]   (default: 10 20 40 80 160 250)
// Each count is measured twice: boards as a name only (the default grid) and
// boards of 5 x 10 pads (not with --bare); then 30 boards of 5 x 10 pads,
// the common show.
#include "cartwall/boardselector.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

ProjectDocument showOf(int p_boards, int p_rows, int p_columns)
{
    ProjectDocument document;
    document.name = QStringLiteral("Bench");
    for (int b = 0; b < p_boards; ++b) {
        ProjectBoard board{QStringLiteral("Board %1").arg(b + 1), p_rows, p_columns, QColor(b % 256, 90, 120), {}, {}};
        document.boards << board;
    }
    return document;
}

void quietDebug(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg && p_type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(p_message));
}

// Milliseconds from the read until the first idle turn of the event loop.
qint64 openOnce(const QString &p_path)
{
    BoardSelector selector;
    selector.resize(1600, 900);
    selector.show();
    ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    if (!lifecycle.readProjectFile(p_path))
        std::fprintf(stderr, "refused: %s\n", qPrintable(lifecycle.lastError()));
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toLocal8Bit());
    QFile style(QStringLiteral(":/style/style.css"));
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    ProjectLifecycle::preparePictures();
    QList<int> counts;
    bool bareOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--bare")
            bareOnly = true;
        else
            counts << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (counts.isEmpty())
        counts = {10, 20, 40, 80, 160, 250};

    const QString path = appData.filePath(QStringLiteral("Bench.vcw"));
    std::printf("| boards | default grid | 5 x 10 pads |\n|---|---|---|\n");
    for (int count : counts) {
        ProjectFileWriter::writeFile(path, showOf(count, 0, 0));
        const qint64 bare = openOnce(path);
        qint64 full = -1;
        if (!bareOnly) {
            ProjectFileWriter::writeFile(path, showOf(count, 5, 10));
            full = openOnce(path);
        }
        std::printf("| %d | %lld ms | %lld ms |\n", count, bare, full);
        std::fflush(stdout);
    }
    ProjectFileWriter::writeFile(path, showOf(30, 5, 10));
    std::printf("30 boards of 5 x 10 pads: %lld ms\n", openOnce(path));
    return 0;
}
