/*
 * Checks that killing the program in the middle of a save leaves either the old or the new project
 * on disk, never a mixture. The executable plays both parts: the test starts it again with the
 * save loop argument, waits for its "ready", kills it after a random delay and compares the file
 * with the two possible contents. main() decides which part a process takes.
 */
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *SaveLoopArgument = "--save-loop";

// Five boards of fifty pads with long paths and playlists: large enough that a
// write takes many system calls.
ProjectDocument largeProject(const QString &p_tag)
{
    ProjectDocument document;
    document.name = p_tag;
    for (int b = 0; b < 5; ++b) {
        ProjectBoard board;
        board.name = QStringLiteral("%1 board %2").arg(p_tag).arg(b);
        board.rows = 5;
        board.columns = 10;
        BoardPlaylist playlist;
        for (int i = 0; i < 50; ++i) {
            // The 200 filler characters appear in 250 buttons and 250 playlist entries, 100000
            // characters in all, which is the size the test asks for.
            const QString path = QStringLiteral("/srv/show/%1/%2/").arg(p_tag).arg(b) + QString(200, QLatin1Char('x'))
                               + QStringLiteral("_%1.mp4").arg(i);
            // Pad 37 lands in row 3, column 7. The shortcuts repeat after twelve pads, so pads 0
            // and 12 both get F1.
            board.buttons << ProjectButton{i / 10, i % 10, path, QColor(i, b, 7), Qt::Key_F1 + i % 12, i % 3 == 0};
            playlist.entries << PlaylistEntry{path, i / 10, i % 10, i + 1, 1000 + i};
        }
        board.playlists << playlist;
        document.boards << board;
    }
    return document;
}

// Child side: save the two projects in turn until killed.
int runSaveLoop(const QString &p_path)
{
    // Both projects are built before "ready" is sent, so the parent's delay is spent on saving.
    const ProjectDocument first = largeProject(QStringLiteral("first"));
    const ProjectDocument second = largeProject(QStringLiteral("second"));
    std::fputs("ready\n", stdout);
    // Output to a pipe is buffered; without the flush the parent would wait for "ready" until its
    // timeout.
    std::fflush(stdout);
    // Starts with the second project, since the parent has put the first one on disk. The loop
    // ends by itself only when a save fails.
    for (quint64 i = 0;; ++i) {
        if (!ProjectFileWriter::writeFile(p_path, (i % 2) ? first : second))
            return 1;
    }
}

} // namespace

class TestProjectSave : public QObject
{
    Q_OBJECT

private slots:
    void killDuringSaveKeepsAWholeFile();
};

void TestProjectSave::killDuringSaveKeepsAWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Show.vcw"));
    const QByteArray first = ProjectFileWriter::toXml(largeProject(QStringLiteral("first")));
    const QByteArray second = ProjectFileWriter::toXml(largeProject(QStringLiteral("second")));
    QVERIFY(first.size() > 100000);
    // Gives the file a whole content before the first round, in case the kill comes before any
    // save has finished.
    QVERIFY(ProjectFileWriter::writeFile(path, largeProject(QStringLiteral("first"))));

    // The fixed seed gives the same series of delays in each run.
    QRandomGenerator random(1221);
    for (int round = 0; round < 100; ++round) {
        QProcess child;
        // The child's errors go to the test's own output, while its standard output stays readable
        // for "ready".
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(SaveLoopArgument), path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(30000));
        // The kill lands at an arbitrary point of a save; the check below holds for any moment.
        QThread::usleep(random.bounded(20000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        // A killed process counts as crashed. A normal exit would mean that the loop had stopped
        // on a failed save.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes == first || bytes == second,
                 qPrintable(QStringLiteral("round %1: %2 bytes on disk are neither project").arg(round).arg(bytes.size())));
        ProjectFileReader reader;
        QVERIFY(reader.readBytes(bytes));
        QCOMPARE(reader.document().boards.size(), 5);
    }
}

int main(int argc, char **argv)
{
    // Checked before Qt Test sees the arguments, as it would not know this one.
    if (argc == 3 && std::strcmp(argv[1], SaveLoopArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runSaveLoop(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestProjectSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectsave.moc"
