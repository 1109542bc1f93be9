/*
 * Tests the debug log from file naming to the lines on disk: the run number a new file gets, its
 * header, the layout of a line, and what the message handler writes, also from several threads and
 * when the process aborts. Most tests open a log in a temporary folder, write to it, close it and
 * read the file back. The open log, the handler, the frame line limit and the filter rules are
 * process-wide, so tests that change them put them back. The executable also plays the child of
 * the fatal test, chosen by an environment variable before any test runs.
 */
#include "app/debuglog.h"
#include "log/framelog.h"
#include "support/testenvironment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>

// A category other than the default one, so that a test can see its name in the brackets of a
// line.
Q_LOGGING_CATEGORY(lcTestPlayout, "otvp.test.playout")

namespace {

// A fixed day makes the file names predictable; kDayText has to spell the same day.
const QDate kDay(2024, 3, 9);
const QString kDayText = QStringLiteral("20240309");
// The matched text is 23 characters long, 10 for the date, a space and 12 for the time, which is
// why the tests below skip it with mid(23).
const QRegularExpression kTimestamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));

void touch(const QString &p_path)
{
    QFile file(p_path);
    // QVERIFY returns from this helper only: the test is marked as failed, but its caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QStringList readLines(const QString &p_path)
{
    QFile file(p_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Text that ends in a newline yields one empty entry at the end, so two written lines count as
    // three. The line counts in the tests include it.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

class TestDebugLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, failed ones too, so a log left open
    // by an early return does not reach the next test.
    void cleanup() { DebugLog::closeDebugLog(); }

    void fileName_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // Two digits are a minimum, not a fixed width: 1 is padded to 01, while 100 and 999999 are
        // written in full.
        QTest::newRow("first") << 1 << "OTVP_debug_20240309_01.log";
        QTest::newRow("two digits") << 42 << "OTVP_debug_20240309_42.log";
        QTest::newRow("three digits") << 100 << "OTVP_debug_20240309_100.log";
        QTest::newRow("largest") << 999999 << "OTVP_debug_20240309_999999.log";
    }
    void fileName()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        QCOMPARE(DebugLog::fileName(kDay, index), expected);
    }

    void nextRunIndex_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        const QString d = kDayText;
        QTest::newRow("first of the day") << QStringList() << "OTVP_debug_20240309_01.log";
        // The next index is the highest of the day plus one: 01 and 07 lead to 08, and the free 02
        // stays unused.
        QTest::newRow("gaps are not filled")
            << QStringList{"OTVP_debug_" + d + "_01.log", "OTVP_debug_" + d + "_07.log"}
            << "OTVP_debug_20240309_08.log";
        QTest::newRow("other days ignored")
            << QStringList{"OTVP_debug_20240308_05.log", "OTVP_debug_20240310_09.log"}
            << "OTVP_debug_20240309_01.log";
        // The index must be digits only. A plain integer conversion would accept -4, so that name
        // is in the list as well.
        QTest::newRow("non-digit index ignored")
            << QStringList{"OTVP_debug_" + d + "_ab.log", "OTVP_debug_" + d + "_1a.log",
                           "OTVP_debug_" + d + "_.log", "OTVP_debug_" + d + "_-4.log"}
            << "OTVP_debug_20240309_01.log";
        // The name has to end right after .log: 05 and 09 do not count here, so 02 leads to 03.
        QTest::newRow("further extension ignored")
            << QStringList{"OTVP_debug_" + d + "_05.log.bak", "OTVP_debug_" + d + "_09.log.old",
                           "OTVP_debug_" + d + "_02.log"}
            << "OTVP_debug_20240309_03.log";
        QTest::newRow("after 99 comes 100")
            << QStringList{"OTVP_debug_" + d + "_99.log"} << "OTVP_debug_20240309_100.log";
        // Sorted as text, 99 comes after 100 and would lead to 100, a file that already exists;
        // compared as numbers, the result is 101.
        QTest::newRow("numeric not alphabetical")
            << QStringList{"OTVP_debug_" + d + "_100.log", "OTVP_debug_" + d + "_99.log"}
            << "OTVP_debug_20240309_101.log";
        // 99999999999 exceeds the largest 32-bit int, 2147483647, so the name is skipped and 04
        // leads to 05.
        QTest::newRow("index too large for an int ignored")
            << QStringList{"OTVP_debug_" + d + "_99999999999.log", "OTVP_debug_" + d + "_04.log"}
            << "OTVP_debug_20240309_05.log";
    }
    void nextRunIndex()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : existing)
            touch(dir.filePath(name));

        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        QCOMPARE(QFileInfo(created).fileName(), expected);
        QCOMPARE(DebugLog::currentFilePath(), created);
        // The older files are left untouched.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), existing.size() + 1);
    }

    void directoryWithLogNameIsIgnored()
    {
        QTemporaryDir dir;
        // The folder's name matches the pattern with index 30, yet only files count, so 02 leads
        // to 03.
        QVERIFY(QDir(dir.path()).mkdir("OTVP_debug_" + kDayText + "_30.log"));
        touch(dir.filePath("OTVP_debug_" + kDayText + "_02.log"));
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        QCOMPARE(QFileInfo(created).fileName(), QStringLiteral("OTVP_debug_20240309_03.log"));
    }

    void createsMissingFolders()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("a/b/log");
        QString created;
        QVERIFY(DebugLog::initDebugLog(folder, kDay, &created));
        QVERIFY(QFile::exists(created));
    }

    void folderThatCannotBeCreated()
    {
        QTemporaryDir dir;
        // A plain file where a parent folder is needed blocks the creation whatever rights the
        // user has, which a read-only folder would not do for an administrator.
        touch(dir.filePath("plainfile"));
        QVERIFY(!DebugLog::initDebugLog(dir.filePath("plainfile/log"), kDay));
        QVERIFY(DebugLog::currentFilePath().isEmpty());
    }

    void headerTemplateIs181Characters()
    {
        // Two rules of 60 characters, the fixed text and line ends, and two placeholders of two
        // characters each. newFileStartsWithHeader() calculates with this number.
        QCOMPARE(DebugLog::headerTemplate().size(), 181);
    }

    void headerText()
    {
        // Single-digit parts and 42 ms show the zero padding: 07:05:03.042.
        const QDateTime start(QDate(2024, 3, 9), QTime(7, 5, 3, 42));
        const QString rule(60, QLatin1Char('='));
        const QString expected = rule + "\nOTVP TECHNICAL DEBUG LOG\nSession started: 2024-03-09 07:05:03.042\n"
                                 "Log file: /data/log/OTVP_debug_20240309_01.log\n" + rule + "\n\n";
        QCOMPARE(DebugLog::header(start, "/data/log/OTVP_debug_20240309_01.log"), expected);
        // A '%' in the path is kept literally.
        QVERIFY(DebugLog::header(start, "/data/100%1/x.log").contains("Log file: /data/100%1/x.log\n"));
    }

    void newFileStartsWithHeader()
    {
        QTemporaryDir dir;
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        DebugLog::closeDebugLog();

        QFile file(created);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split('\n');
        // Six header lines, the last of them empty, plus the empty entry after the final newline.
        QCOMPARE(lines.size(), 7);
        // The start time is known only to the log, so it is read back from the third line, past
        // the 17 characters of "Session started: ", and used to rebuild the expected header.
        const QDateTime started =
            QDateTime::fromString(lines.at(2).mid(17), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY2(started.isValid(), qPrintable(lines.at(2)));
        QCOMPARE(text, DebugLog::header(started, created));
        // The two placeholders, 4 characters, give way to a 23-character timestamp and the path.
        // Native separators change characters of the path but not its length.
        QCOMPARE(text.size(), 181 - 4 + 23 + QDir::toNativeSeparators(created).size());
    }

    void levelName_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARNING";
        QTest::newRow("critical") << int(QtCriticalMsg) << "CRITICAL";
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO";
        // A value outside QtMsgType must still give a name.
        QTest::newRow("other") << 42 << "UNKNOWN";
    }
    void levelName()
    {
        QFETCH(int, type);
        QFETCH(QString, expected);
        QCOMPARE(DebugLog::levelName(QtMsgType(type)), expected);
    }

    void formatLine_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("expected");
        // A null QByteArray stands for a null pointer in the context.
        QTest::newRow("message only, null fields")
            << QByteArray() << QByteArray() << 0 << QByteArray() << "hello"
            << QByteArray(" [WARNING] hello\n");
        QTest::newRow("message only, empty fields")
            << QByteArray("") << QByteArray("") << 12 << QByteArray("") << "hello"
            << QByteArray(" [WARNING] hello\n");
        QTest::newRow("file with line 0 has no colon")
            << QByteArray() << QByteArray("pad.cpp") << 0 << QByteArray() << "x"
            << QByteArray(" [WARNING] x | File: pad.cpp\n");
        QTest::newRow("everything")
            << QByteArray("default") << QByteArray("app/pad.cpp") << 120
            << QByteArray("void pad::play()") << ">>> PLAYING"
            << QByteArray(" [WARNING] [default] >>> PLAYING | File: app/pad.cpp:120 | Function: void pad::play()\n");
        QTest::newRow("function without file")
            << QByteArray("qt.multimedia") << QByteArray() << 5 << QByteArray("f()") << "m"
            << QByteArray(" [WARNING] [qt.multimedia] m | Function: f()\n");
        // The expected bytes are split after \xa9 because a hex escape takes in every hex digit
        // that follows, and the e of "Durée" is one.
        QTest::newRow("utf-8 message") << QByteArray() << QByteArray() << 0 << QByteArray()
                                       << QString::fromUtf8("Durée \"Ä\"")
                                       << QByteArray(" [WARNING] Dur\xc3\xa9" "e \"\xc3\x84\"\n");
    }
    void formatLine()
    {
        QFETCH(QByteArray, category);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, message);
        QFETCH(QByteArray, expected);
        // constData() of a null QByteArray points to an empty string, so the null pointer has to
        // be made explicitly for the rows that need it.
        const auto pointer = [](const QByteArray &p_bytes) {
            return p_bytes.isNull() ? nullptr : p_bytes.constData();
        };
        // The context stores bare pointers, so the byte arrays have to live until formatLine() has
        // returned.
        const QMessageLogContext context(pointer(file), line, pointer(function), pointer(category));
        const QDateTime time(QDate(2024, 3, 9), QTime(23, 59, 58, 7));
        QCOMPARE(DebugLog::formatLine(time, QtWarningMsg, context, message),
                 QByteArray("2024-03-09 23:59:58.007") + expected);
    }

    void handlerWritesFlushedLines()
    {
        QTemporaryDir dir;
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        const QtMessageHandler previous = qInstallMessageHandler(DebugLog::debugMessageHandler);
        qDebug() << ">>> FIRST" << 3;
        qCWarning(lcTestPlayout) << "second";
        // Read while still open: each line is on disk at once.
        const QStringList open = readLines(created);
        // Closed and restored before the checks, since a failing check leaves the function and
        // would keep this handler installed.
        DebugLog::closeDebugLog();
        qInstallMessageHandler(previous);

        // Six header lines, two messages and the empty entry at the end, so the messages are at
        // indexes 6 and 7.
        QCOMPARE(open.size(), 9);
        const QString first = open.at(6);
        const QString second = open.at(7);
        QVERIFY2(kTimestamp.match(first).hasMatch(), qPrintable(first));
        // Only the start is compared: file and function may follow, depending on whether the build
        // records them in the message context.
        QVERIFY2(first.mid(23).startsWith(" [DEBUG] [default] >>> FIRST 3"), qPrintable(first));
        QVERIFY2(second.mid(23).startsWith(" [WARNING] [otvp.test.playout] second"), qPrintable(second));
        QVERIFY(open.at(8).isEmpty());
    }

    // Steady play writes no line a frame: the per-frame category is off until
    // turned on, and the decisions around it are still written.
    void frameLinesAreOffByDefault()
    {
        // Holds only without a filter rule for the category, so the test that sets one clears it
        // again.
        QVERIFY(!frameLog().isDebugEnabled());
        QTemporaryDir dir;
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        const QtMessageHandler previous = qInstallMessageHandler(DebugLog::debugMessageHandler);
        for (int frame = 1; frame <= 50; ++frame)
            qCDebug(frameLog) << "MEDIATRANSPORTER: FRAME #" << frame;
        qDebug() << ">>> DECISION after the frames";
        DebugLog::closeDebugLog();
        qInstallMessageHandler(previous);
        const QStringList lines = readLines(created);
        QVERIFY(!lines.isEmpty());
        QVERIFY(std::none_of(lines.begin(), lines.end(),
                             [](const QString &p_line) { return p_line.contains(QLatin1String("FRAME #")); }));
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &p_line) {
            return p_line.contains(QLatin1String(">>> DECISION after the frames"));
        }));
    }

    // Past the limit, per-frame lines are summed up once a second; every
    // other line is still written, and no per-frame line goes uncounted.
    void frameLinesAreSummedUpPastTheLimit()
    {
        // Turned on, as for tracing.
        QLoggingCategory::setFilterRules(QStringLiteral("otvp.frame.debug=true"));
        QVERIFY(frameLog().isDebugEnabled());
        QTemporaryDir dir;
        QString created;
        // Compared with the file's size, so counted in bytes; small enough to be reached within a
        // few dozen frames.
        const qint64 limit = 4000;
        DebugLog::setFrameLineLimit(limit);
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        const QtMessageHandler previous = qInstallMessageHandler(DebugLog::debugMessageHandler);
        int frames = 0;
        // qCDebug evaluates its arguments only while the category is enabled, so frames counts
        // exactly the lines handed to the log. With the category off it would stay 0 and the
        // second loop below would never end, hence the check above.
        auto writeFrame = [&frames] {
            qCDebug(frameLog) << "MEDIATRANSPORTER: FRAME #" << ++frames;
            if (frames % 10 == 0)
                qDebug() << ">>> DECISION" << frames;
            QThread::msleep(5);
        };
        // Counted, not timed, so a loaded machine changes how long this takes,
        // never what it writes: up to the limit, then more than a second and
        // 200 frames past it.
        while (QFileInfo(created).size() < limit && frames < 100000)
            writeFrame();
        const int framesAtLimit = frames;
        QElapsedTimer sinceLimit;
        sinceLimit.start();
        // Both conditions must be met: the time lets a one-second summary fall due before the
        // close, and the count gives the summaries enough frames to outweigh the full lines.
        while (sinceLimit.elapsed() < 1300 || frames - framesAtLimit < 200)
            writeFrame();
        // Taken before the close, which still writes the summary of the remaining frames.
        const qint64 sizeWhileOpen = QFileInfo(created).size();
        DebugLog::closeDebugLog();
        qInstallMessageHandler(previous);
        // Limit and filter rules would otherwise carry over to later tests; they are reset before
        // the first check that could return early.
        DebugLog::setFrameLineLimit(DebugLog::kDefaultFrameLineLimit);
        QLoggingCategory::setFilterRules(QString());

        const QStringList lines = readLines(created);
        int full = 0, summed = 0, switches = 0, summaries = 0, decisions = 0;
        bool summedBeforeSwitch = false;
        const QRegularExpression summary(QStringLiteral("DEBUGLOG: (\\d+) per-frame line\\(s\\) in the last second"));
        for (const QString &line : lines) {
            if (line.contains(QLatin1String("[otvp.frame] MEDIATRANSPORTER: FRAME #")))
                ++full;
            if (line.contains(QLatin1String("per-frame lines are now summed up")))
                ++switches;
            if (line.contains(QLatin1String(">>> DECISION")))
                ++decisions;
            const QRegularExpressionMatch match = summary.match(line);
            if (match.hasMatch()) {
                // Lines are read in file order, so a summary met while switches is still 0 came
                // before the notice that announces it.
                summedBeforeSwitch = summedBeforeSwitch || switches == 0;
                ++summaries;
                summed += match.captured(1).toInt();
            }
        }
        QVERIFY2(frames > 100, qPrintable(QString::number(frames)));
        QCOMPARE(switches, 1);
        QVERIFY(!summedBeforeSwitch);
        QVERIFY(summaries >= 2); // at least one full second, and the rest at close
        // Each frame appears either as its own line or in one summary's number; a lost or doubled
        // one breaks the sum.
        QCOMPARE(full + summed, frames);
        // A full frame line takes more than 70 characters, so fewer than 60 fit below 4000, while
        // frames has passed 200 by now.
        QVERIFY2(full < frames / 2, qPrintable(QString::number(full)));
        // One decision for every ten frames, whether or not the limit is passed: 243 frames give
        // 24 by integer division.
        QCOMPARE(decisions, frames / 10);
        // Past the limit the file may grow by 200 bytes for each decision, plus 2000 for the
        // notice and summaries. With 250 frames that allows 11000 bytes.
        QVERIFY(sizeWhileOpen < limit + 200 * (frames / 10) + 2000);
    }

    void nothingWrittenAfterClose()
    {
        QTemporaryDir dir;
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        const QtMessageHandler previous = qInstallMessageHandler(DebugLog::debugMessageHandler);
        DebugLog::closeDebugLog();
        // closeDebugLog restored Qt's default handler; call ours directly too.
        DebugLog::debugMessageHandler(QtDebugMsg, QMessageLogContext(), "late");
        qInstallMessageHandler(previous);
        // Seven entries are the header alone, so the late message left nothing in the file.
        QCOMPARE(readLines(created).size(), 7);
        QVERIFY(DebugLog::currentFilePath().isEmpty());
    }

    void linesFromThreadsDoNotInterleave()
    {
        QTemporaryDir dir;
        QString created;
        QVERIFY(DebugLog::initDebugLog(dir.path(), kDay, &created));
        const QtMessageHandler previous = qInstallMessageHandler(DebugLog::debugMessageHandler);
        constexpr int kThreads = 4;
        constexpr int kLines = 300;
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while earlier threads are still
            // running.
            threads << QThread::create([t] {
                for (int i = 0; i < kLines; ++i)
                    qDebug().noquote() << QStringLiteral("thread %1 line %2 ").arg(t).arg(i)
                                       << QString(40, QLatin1Char('a' + t));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // Every thread has to end before the log is closed, or its last lines would be missing
            // from the count.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        DebugLog::closeDebugLog();
        qInstallMessageHandler(previous);

        const QStringList lines = readLines(created).mid(6);
        // With the header's six lines cut off, 4 threads of 300 lines leave 1200, plus the empty
        // entry at the end.
        QCOMPARE(lines.size(), kThreads * kLines + 1);
        // One letter and 39 repeats of it make the 40 that a thread writes, so a line mixed with
        // another thread's text breaks the run. The two spaces before it are the one in the text
        // and the one qDebug() inserts.
        const QRegularExpression pattern(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[DEBUG\\] \\[default\\] "
            "thread (\\d) line \\d+  ([a-d])\\2{39}( \\| .*)?$"));
        for (int i = 0; i < kThreads * kLines; ++i)
            QVERIFY2(pattern.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }

    void usesDataFolderLog()
    {
        TestEnvironment env;
        QVERIFY(env.isValid());
        QVERIFY(DebugLog::initDebugLog());
        const QString path = DebugLog::currentFilePath();
        DebugLog::closeDebugLog();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(env.dataFolderPath()).filePath("log"));
        // Index 1 presumes that the environment's log folder held no file of the day before.
        QCOMPARE(QFileInfo(path).fileName(), DebugLog::fileName(QDate::currentDate(), 1));
    }

    void fatalAbortsAfterTheLineIsWritten()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main() of the same executable take the child branch, so the abort
        // ends that process and not the test run.
        env.insert(QStringLiteral("OTVP_TEST_FATAL_LOG_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // qFatal() aborts, which QProcess reports as a crash. A child that failed to open its log
        // returns 3, a normal exit, and is caught here.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList names = QDir(dir.path()).entryList({"OTVP_debug_*.log"}, QDir::Files);
        QCOMPARE(names.size(), 1);
        const QStringList lines = readLines(dir.filePath(names.first()));
        // Six header lines, the two messages and the empty entry: the fatal line reached the file
        // although the process never closed the log.
        QCOMPARE(lines.size(), 9);
        QVERIFY2(lines.at(6).mid(23).startsWith(" [DEBUG] [default] before"), qPrintable(lines.at(6)));
        QVERIFY2(lines.at(7).mid(23).startsWith(" [FATAL] [default] going down"), qPrintable(lines.at(7)));
    }

    void defaultFallbackContent()
    {
        QCOMPARE(kDefaultFallbackContent, QStringLiteral(":/content/emergency"));
    }
};

// Child mode for the fatal test: log two lines, the second one fatal.
static int runFatalChild(const QString &p_logFolder)
{
    if (!DebugLog::initDebugLog(p_logFolder, kDay))
        return 3;
    qInstallMessageHandler(DebugLog::debugMessageHandler);
    qDebug() << "before";
    // Does not return, so the line below is never reached.
    qFatal("going down");
    return 0;
}

int main(int argc, char *argv[])
{
    // Tested before anything else, so the child never runs the tests and cannot start children of
    // its own.
    if (qEnvironmentVariableIsSet("OTVP_TEST_FATAL_LOG_DIR"))
        return runFatalChild(qEnvironmentVariable("OTVP_TEST_FATAL_LOG_DIR"));
    // applicationFilePath(), which the fatal test uses to find this executable, needs an
    // application object.
    QCoreApplication app(argc, argv);
    TestDebugLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_debuglog.moc"
