// The program's session across runs, on the real program (bin/otvp) in a
// private home: the command line, the project file argument, the last show,
// and recovery after kill -9. The desk that is killed is this test binary
// run again as a child that builds the program's main window with its session
// start, makes an unsaved change (a new board, as the New Board dialog adds
// it) and waits for the autosave; the next start is the real program.
#include "app/mainwindow.h"
#include "app/sessionsettings.h"
#include "cartwall/boardselector.h"
#include "project/projectrecovery.h"
#include "support/modalanswer.h"
#include "support/projectfiles.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

using ProjectFiles::boardNamesIn;
using ProjectFiles::readAll;

// An upper bound, not a delay: the waits below return as soon as their condition holds, so the
// full minute is spent just when something fails.
constexpr int StartTimeoutMs = 60000;

// waitForFinished() is false for a process that has already ended, which a
// child that quits quickly may have done while the test waited for its file.
bool hasEnded(QProcess *p_process)
{
    return p_process->state() == QProcess::NotRunning || p_process->waitForFinished(StartTimeoutMs);
}
// Environment variable that turns this binary into the child. Its value is the role: "quit" leaves
// through the quit question, any other value waits to be killed. Home::environment() removes it,
// so a started program never inherits it by accident.
const char *const ChildRole = "OTVP_SESSION_CHILD";
const QString ChangedBoard = QStringLiteral("Changed before the end");

// A minimal show with one board, so a test can tell which file was loaded from the board name
// alone. The name goes in unescaped and must therefore hold no XML special characters.
QByteArray showBytes(const QString &p_board)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Preset Name=\"Show\" SoundBoards=\"1\">\n"
                          "    <Board Name=\"%1\" Rows=\"2\" Columns=\"2\" Color=\"#205080\"/>\n"
                          "</Preset>\n")
        .arg(p_board)
        .toUtf8();
}

// Creates the missing parent folders first, because the presets folder does not exist in a new
// Home. False on a failed open or a short write. The file is closed on return, so a process
// started afterwards reads the whole content.
bool writeAll(const QString &p_path, const QByteArray &p_bytes)
{
    QDir().mkpath(QFileInfo(p_path).absolutePath());
    QFile file(p_path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(p_bytes) == p_bytes.size();
}

// Gives an empty list when the window has no BoardSelector: the loop condition tests the pointer
// before it asks for the count.
QStringList boardNamesOf(const MainWindow &p_window)
{
    QStringList names;
    const BoardSelector *boards = p_window.findChild<BoardSelector *>();
    for (int i = 0; boards && i < boards->boardCount(); ++i)
        names << boards->boardName(i);
    return names;
}

// A private home for one run of the program: settings, data folder, log.
class Home
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    // Has to agree with the APPDATA value set in environment(), as the started program finds its
    // data folder through that variable.
    QString presets() const { return root() + QStringLiteral("/appdata/OrinexTaliverCoVideoPlayer/presets"); }
    QString preset(const QString &p_name) const { return QDir(presets()).filePath(p_name); }
    QString logFolder() const { return root() + QStringLiteral("/appdata/OrinexTaliverCoVideoPlayer/log"); }

    // Starts from the system environment and redirects the places where the program keeps its
    // files, creating the folders on the way. Safe to call repeatedly on one Home: two runs then
    // share the same settings and shows, which the reopen and recovery tests depend on.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *sub : {"home", "config", "data", "cache", "appdata"})
            QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(sub));
        env.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("APPDATA"), root() + QStringLiteral("/appdata"));
        // A platform plugin chosen for the test process must not carry over to the real program.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QLatin1String(ChildRole));
        return env;
    }

    // Writes straight into the INI file that QSettings uses under XDG_CONFIG_HOME for this
    // organization and application. The local QSettings flushes when it is destroyed, so the value
    // is on disk before the next process starts. Call it while no program is running in this home.
    void setSetting(const QString &p_key, const QVariant &p_value) const
    {
        QSettings settings(root() + QStringLiteral("/config/Vantrel-Group/OrinexTaliverCoVideoPlayer.conf"),
                           QSettings::IniFormat);
        settings.setValue(p_key, p_value);
    }

    // The debug log of the newest run.
    QString log() const
    {
        // QDir::Time puts the newest file first. Without any log the result is an empty string,
        // which lets waitForLog() start polling before the program has created its file.
        const QStringList names =
            QDir(logFolder()).entryList({QStringLiteral("OTVP_debug_*.log")}, QDir::Files, QDir::Time);
        return names.isEmpty() ? QString() : QString::fromUtf8(readAll(QDir(logFolder()).filePath(names.first())));
    }

private:
    QTemporaryDir m_dir;
};

QString programPath()
{
    // OTVP_BINARY_DIR must be a string literal, since it is joined with the rest of the path at
    // compile time.
    return QStringLiteral(OTVP_BINARY_DIR "/bin/otvp");
}

// The child: the program's main window with its session, one unsaved change,
// then killed by the parent ("crash") or quit through the quit question ("quit").
int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray role = qgetenv(ChildRole);
    StartOptions start;
    start.session = true;
    auto *window = new MainWindow(start);
    window->show();
    auto *recovery = window->findChild<ProjectRecovery *>();
    // Ending early is noticed by the parent: runChildUntilWritten() stops waiting when the process
    // is gone, misses its marker and shows this output as the reason.
    if (!recovery) {
        std::fprintf(stdout, "NO RECOVERY\n");
        return 3;
    }
    // Filled in later through a reference from the event loop, so it has to live until app.exec()
    // returns.
    MessageBoxRecord quit;
    // Connected before the change is made below, so the first autosave cannot be missed.
    QObject::connect(recovery, &ProjectRecovery::recoveryWritten, &app, [&](const QString &p_path) {
        std::fprintf(stdout, "RECOVERY WRITTEN %s\n", qPrintable(p_path));
        // Standard output to a pipe is buffered. Without the flush the parent would wait in vain
        // for the line, and a kill would lose it.
        std::fflush(stdout);
        // In the "crash" role the event loop simply keeps running, with the change still unsaved,
        // until the parent kills the process.
        if (role != "quit")
            return;
        // Deferred to the event loop because the recovery object, which is emitting this signal,
        // is a child of the window deleted here. It must have returned from the emission first.
        QTimer::singleShot(0, &app, [&] {
            // The answer is arranged before close(), since close() blocks in the modal question
            // and nothing after it would run until somebody answers.
            answerNextMessageBox(QStringLiteral("Exit without saving"), &quit);
            window->close();
            // The window is destroyed before the loop ends, so its cleanup has happened by the
            // time the parent looks for leftover recovery files.
            delete window;
            app.quit();
        });
    });
    window->addSoundBoardAs(ChangedBoard);
    return app.exec();
}

} // namespace

// The slots that start the program make a Home of their own, so no settings or shows pass from one
// to another; recoveryAnswers() uses a TestEnvironment instead. The helpers return void because
// QVERIFY leaves a function with a bare return.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void unknownOptionIsRefused();
    void projectFileArgument_data();
    void projectFileArgument();
    void refusedProjectFileIsNamed();
    void lastShowReopens_data();
    void lastShowReopens();
    void killAfterUnsavedChangeOffersItAtNextStart();
    void cleanQuitLeavesNoOffer();
    void recoveryAnswers_data();
    void recoveryAnswers();

private:
    void startProgram(QProcess *p_program, const Home &p_home, const QStringList &p_arguments);
    void waitForLog(QProcess *p_program, const Home &p_home, const QRegularExpression &p_line,
                    QRegularExpressionMatch *p_match = nullptr);
    static void stop(QProcess *p_program);
    void runChildUntilWritten(const Home &p_home, const QString &p_role, QProcess *p_child);
};

// When this fails, Qt Test skips the test functions, so a missing program gives one clear message
// instead of a timeout or start error per test.
void TestSession::initTestCase()
{
    QVERIFY2(QFileInfo(programPath()).isExecutable(), qPrintable(programPath()));
}

// Returns once the process is running, which waitForLog() takes for granted. The working folder is
// the home's root, so relative project paths resolve there. The channels are merged so that a
// failure message can show error output too.
void TestSession::startProgram(QProcess *p_program, const Home &p_home, const QStringList &p_arguments)
{
    p_program->setProcessEnvironment(p_home.environment());
    p_program->setWorkingDirectory(p_home.root());
    p_program->setProcessChannelMode(QProcess::MergedChannels);
    p_program->start(programPath(), p_arguments);
    QVERIFY2(p_program->waitForStarted(StartTimeoutMs), qPrintable(p_program->errorString()));
}

// Polls the log until the line appears or the process is no longer running. The second check tells
// the two apart: a program that ended early fails at once with its own output, instead of using up
// the timeout. The successful match is kept for p_match, whose captures the caller may read.
void TestSession::waitForLog(QProcess *p_program, const Home &p_home, const QRegularExpression &p_line,
                             QRegularExpressionMatch *p_match)
{
    QRegularExpressionMatch match;
    QTRY_VERIFY2_WITH_TIMEOUT(p_program->state() != QProcess::Running
                                  || (match = p_line.match(p_home.log())).hasMatch(),
                              qPrintable(p_line.pattern()), StartTimeoutMs);
    QVERIFY2(match.hasMatch(), qPrintable(QStringLiteral("the program ended before \"%1\":\n%2")
                                              .arg(p_line.pattern(), QString::fromLocal8Bit(p_program->readAll()))));
    if (p_match)
        *p_match = match;
}

void TestSession::stop(QProcess *p_program)
{
    // Killed rather than closed, so no quit question can hold up the test. Waiting for the end
    // means the files and the log are no longer changing when the caller reads them.
    p_program->kill();
    p_program->waitForFinished(StartTimeoutMs);
}

void TestSession::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("^Usage: otvp \\[options\\] \\[project.vcw\\]\n");
    QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("--version  Show the version");
    // Anchored at both ends, so the output must be this one line: a version like 1.2.3 passes,
    // while 1.2 or a further line of text does not. The short options are checked more loosely.
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("^Orinex Taliver Co Video Player \\d+\\.\\d+\\.\\d+\n$");
    QTest::newRow("-v") << QStringLiteral("-v") << QStringLiteral("^Orinex Taliver Co Video Player \\d");
}

void TestSession::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    Home home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = home.environment();
    // With no display to connect to, and QT_QPA_PLATFORM already removed by environment(), a
    // program that created its GUI before handling the option would fail here.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(programPath(), {option});
    QVERIFY(program.waitForFinished(StartTimeoutMs));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(QRegularExpression(expected).match(output).hasMatch(), qPrintable(output));
    // Nothing was started: no data folder, no log.
    QVERIFY(!QFileInfo::exists(home.logFolder()));
}

void TestSession::unknownOptionIsRefused()
{
    Home home;
    QVERIFY(home.isValid());
    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.start(programPath(), {QStringLiteral("--no-such-option")});
    QVERIFY(program.waitForFinished(StartTimeoutMs));
    QCOMPARE(program.exitCode(), 2);
    // The channels are separate here, so this proves that the message goes to standard error. It
    // has to name the rejected option and point to --help.
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("no-such-option")) && error.contains(QStringLiteral("--help")),
             qPrintable(error));
}

void TestSession::projectFileArgument_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("loadedName");
    // The name expected in the log is that of the file inside the projects folder. It differs from
    // the argument's name just in the clash row, where Show.vcw is taken by other content and the
    // copy becomes "Show (2).vcw".
    QTest::newRow("in the projects folder") << QStringLiteral("presets") << QStringLiteral("Show.vcw");
    QTest::newRow("outside: copied in") << QStringLiteral("outside") << QStringLiteral("Show.vcw");
    QTest::newRow("outside, a different Show.vcw in the folder") << QStringLiteral("clash")
                                                                  << QStringLiteral("Show (2).vcw");
}

void TestSession::projectFileArgument()
{
    QFETCH(QString, where);
    QFETCH(QString, loadedName);
    Home home;
    QVERIFY(home.isValid());
    const QByteArray bytes = showBytes(QStringLiteral("From the command line"));
    // For "outside" and "clash" the argument becomes "shows/Show.vcw" relative to the home. For
    // "presets" the file already lies in the projects folder and is loaded in place.
    QString file = home.root() + QStringLiteral("/shows/Show.vcw");
    if (where == QLatin1String("presets"))
        file = home.preset(QStringLiteral("Show.vcw"));
    if (where == QLatin1String("clash"))
        QVERIFY(writeAll(home.preset(QStringLiteral("Show.vcw")), showBytes(QStringLiteral("Already here"))));
    QVERIFY(writeAll(file, bytes));

    QProcess program;
    // Relative to the working folder, as a shell gives it.
    startProgram(&program, home, {QDir(home.root()).relativeFilePath(file)});
    // The name is escaped because "Show (2).vcw" would otherwise read as a group, and the pattern
    // would look for "Show 2.vcw".
    waitForLog(&program, home,
               QRegularExpression(QStringLiteral("\\[LOAD PROJECT\\] loaded: \"%1\"")
                                      .arg(QRegularExpression::escape(loadedName))));
    waitForLog(&program, home, QRegularExpression(QStringLiteral(">>> MAIN WINDOW SHOWN")));
    stop(&program);
    // Compared byte for byte: the copy must be exact, and neither loading nor being killed may
    // rewrite the show or the file it came from.
    QCOMPARE(readAll(home.preset(loadedName)), bytes);
    QCOMPARE(readAll(file), bytes);
    if (where == QLatin1String("clash"))
        QCOMPARE(boardNamesIn(home.preset(QStringLiteral("Show.vcw"))), QStringList{"Already here"});
}

void TestSession::refusedProjectFileIsNamed()
{
    Home home;
    QVERIFY(home.isValid());
    const QString folder = home.root() + QStringLiteral("/Folder.vcw");
    // A folder with a project file's name, so the extension alone cannot get it accepted.
    QVERIFY(QDir().mkpath(folder));
    QProcess program;
    startProgram(&program, home, {folder});
    waitForLog(&program, home,
               QRegularExpression(QStringLiteral("\\[SESSION\\] project file refused: \"%1\" \"It is not a regular file.\"")
                                      .arg(QRegularExpression::escape(folder))));
    stop(&program);
}

void TestSession::lastShowReopens_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<QString>("loadedName");
    // The "on" row writes no setting at all and so covers the default. With reopening off the
    // program is expected to load its blank project, although a last show is on record.
    QTest::newRow("on (the default)") << true << QStringLiteral("Show.vcw");
    QTest::newRow("off") << false << QStringLiteral("_BlankProject.vcw");
}

void TestSession::lastShowReopens()
{
    QFETCH(bool, reopen);
    QFETCH(QString, loadedName);
    Home home;
    QVERIFY(home.isValid());
    QVERIFY(writeAll(home.preset(QStringLiteral("Show.vcw")), showBytes(QStringLiteral("Last night"))));

    // The first run opens the show from the command line and records it.
    QProcess first;
    startProgram(&first, home, {home.preset(QStringLiteral("Show.vcw"))});
    waitForLog(&first, home, QRegularExpression(QStringLiteral(">>> MAIN WINDOW SHOWN")));
    // The program gets no chance to write anything at exit, so the show must have been recorded by
    // the time the main window was shown.
    stop(&first);
    if (!reopen)
        home.setSetting(QStringLiteral("Session/reopenLastProject"), false);

    QProcess second;
    startProgram(&second, home, {});
    waitForLog(&second, home,
               QRegularExpression(QStringLiteral("\\[LOAD PROJECT\\] loaded: \"%1\"")
                                      .arg(QRegularExpression::escape(loadedName))));
    stop(&second);
}

// Prepares a home whose last show has the single board "Opening", then runs the child until its
// autosave has reported a recovery file. On return the "crash" child is still running and the
// caller must kill it; the "quit" child is about to end or has ended already.
void TestSession::runChildUntilWritten(const Home &p_home, const QString &p_role, QProcess *p_child)
{
    QVERIFY(writeAll(p_home.preset(QStringLiteral("Show.vcw")), showBytes(QStringLiteral("Opening"))));
    p_home.setSetting(QStringLiteral("Session/lastProject"), QStringLiteral("Show.vcw"));
    // The shortest whole number of seconds keeps the test quick. The settings must be in place
    // before the child starts its session.
    p_home.setSetting(QStringLiteral("Session/autosaveSeconds"), 1);
    QProcessEnvironment env = p_home.environment();
    // Inserted after environment(), which strips this variable.
    env.insert(QLatin1String(ChildRole), p_role);
    p_child->setProcessEnvironment(env);
    // Keeps the child's error output out of the stream that is searched for the marker.
    p_child->setProcessChannelMode(QProcess::SeparateChannels);
    p_child->start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(p_child->waitForStarted(StartTimeoutMs), qPrintable(p_child->errorString()));
    QByteArray output;
    // The output is collected, not just tested, because each read removes what has arrived: the
    // marker may come in two pieces, and the macro can evaluate its condition again after it was
    // met.
    QTRY_VERIFY2_WITH_TIMEOUT((output += p_child->readAllStandardOutput()).contains("RECOVERY WRITTEN")
                                  || p_child->state() != QProcess::Running,
                              "autosave of the child", StartTimeoutMs);
    QVERIFY2(output.contains("RECOVERY WRITTEN"), output.constData());
}

void TestSession::killAfterUnsavedChangeOffersItAtNextStart()
{
    Home home;
    QVERIFY(home.isValid());
    QProcess child;
    runChildUntilWritten(home, QStringLiteral("crash"), &child);
    child.kill();   // SIGKILL: nothing of the child runs any more
    QVERIFY(hasEnded(&child));
    const QString recovery = ProjectRecovery::recoveryPathOf(home.preset(QStringLiteral("Show.vcw")));
    QVERIFY(QFileInfo::exists(recovery));
    // The recovery file is a complete show, the old board followed by the new one, while Show.vcw
    // keeps its bytes because the autosave writes beside it.
    QCOMPARE(boardNamesIn(recovery), QStringList({"Opening", ChangedBoard}));
    QCOMPARE(readAll(home.preset(QStringLiteral("Show.vcw"))), showBytes(QStringLiteral("Opening")));

    QProcess program;
    startProgram(&program, home, {});
    QRegularExpressionMatch offer;
    // The offer is logged while the program waits for an answer, so this test does not wait for
    // the main window line. The captured time must be the one recoveryTime() gives for the file.
    waitForLog(&program, home,
               QRegularExpression(QStringLiteral("\\[RECOVERY\\] offered: \"Show.vcw\" changes of \"([^\"]+)\"")), &offer);
    QCOMPARE(offer.captured(1),
             ProjectRecovery::recoveryTime(recovery).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Undecided: the program is stopped while it asks, and the recovery stays.
    stop(&program);
    QVERIFY(QFileInfo::exists(recovery));
    QCOMPARE(boardNamesIn(recovery), QStringList({"Opening", ChangedBoard}));
}

void TestSession::cleanQuitLeavesNoOffer()
{
    Home home;
    QVERIFY(home.isValid());
    QProcess child;
    runChildUntilWritten(home, QStringLiteral("quit"), &child);
    QVERIFY(hasEnded(&child));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(ProjectRecovery::pendingProjects(home.presets()).isEmpty());

    QProcess program;
    startProgram(&program, home, {});
    // The offer comes up while the window is being constructed, as recoveryAnswers() shows, so
    // once the window is reported as shown, a missing offer line is final.
    waitForLog(&program, home, QRegularExpression(QStringLiteral(">>> MAIN WINDOW SHOWN")));
    stop(&program);
    const QString log = home.log();
    QVERIFY2(log.contains(QStringLiteral("[LOAD PROJECT] loaded: \"Show.vcw\"")), "the last show reopened");
    QVERIFY(!log.contains(QStringLiteral("[RECOVERY] offered")));
}

void TestSession::recoveryAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("boards");
    QTest::addColumn<bool>("keptWhileOpen");
    QTest::addColumn<bool>("keptAfterEnd");
    // An opened recovery stays on disk while the window lives, since the recovered boards are not
    // yet saved to Show.vcw, and goes when the window ends. "Discard" removes it at once, and
    // "later" leaves it for the next start.
    QTest::newRow("open") << QStringLiteral("Open Recovered Show") << QStringList{"Recovered"} << true << false;
    QTest::newRow("discard") << QStringLiteral("Discard Changes") << QStringList{"Saved"} << false << false;
    QTest::newRow("later") << QStringLiteral("Decide Later") << QStringList{"Saved"} << true << true;
}

// In this process: the offer's three answers, read from the window's boards.
void TestSession::recoveryAnswers()
{
    QFETCH(QString, button);
    QFETCH(QStringList, boards);
    QFETCH(bool, keptWhileOpen);
    QFETCH(bool, keptAfterEnd);
    TestEnvironment env;
    QVERIFY(env.isValid());
    // Must precede setLastProject(), which would otherwise write to the settings of whoever runs
    // the test.
    env.redirectSettings();
    const QString presets = env.dataFolderPath() + QStringLiteral("/presets");
    const QString show = presets + QStringLiteral("/Show.vcw");
    const QString recovery = ProjectRecovery::recoveryPathOf(show);
    QVERIFY(writeAll(show, showBytes(QStringLiteral("Saved"))));
    // Written by hand with another board name than the saved show, so the window's boards tell
    // which of the two files was loaded.
    QVERIFY(writeAll(recovery, showBytes(QStringLiteral("Recovered"))));
    SessionSettings::setLastProject(QStringLiteral("Show.vcw"));

    MessageBoxRecord offer;
    // Arranged before the window exists, because the constructor itself asks the question and does
    // not return until it is answered.
    answerNextMessageBox(button, &offer);
    StartOptions start;
    start.session = true;
    auto window = std::make_unique<MainWindow>(start);
    QVERIFY(offer.seen);
    QCOMPARE(offer.title, QStringLiteral("Recover Show"));
    QVERIFY2(offer.text.contains(QStringLiteral("\"Show\""))
                 && offer.text.contains(
                     ProjectRecovery::recoveryTime(recovery).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
             qPrintable(offer.text));
    QCOMPARE(offer.defaultButton, QStringLiteral("Open Recovered Show"));
    QCOMPARE(boardNamesOf(*window), boards);
    QCOMPARE(QFileInfo::exists(recovery), keptWhileOpen);
    QCOMPARE(readAll(show), showBytes(QStringLiteral("Saved")));
    // Destroying the window stands for the end of the session; the last two checks then see what
    // remains on disk.
    window.reset();
    QCOMPARE(QFileInfo::exists(recovery), keptAfterEnd);
    QCOMPARE(readAll(show), showBytes(QStringLiteral("Saved")));
}

// The role is tested before anything else: the child makes its own QApplication in runChild(), and
// Qt allows one per process, so it must return before the setup for the tests runs.
OTVP_TEST_MAIN_WITH(TestSession,
                    if (qEnvironmentVariableIsSet(ChildRole)) return runChild(argc, argv);
                    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestSession>();
                    QTEST_MAIN_SETUP())
#include "tst_session.moc"
