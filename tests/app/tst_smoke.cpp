// Starts the real program under the current display, waits for its main
// window, checks that something is drawn and that the debug log was written
// with its header. With OTVP_SCREENSHOT_DIR set, the grabs are saved there.
#include "support/testmain.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests look for the log folder below this name, so it must match the folder the program
// creates.
const QString kFolderName = QStringLiteral("OrinexTaliverCoVideoPlayer");
// Applies to each wait separately (process start, window, drawing, exit), so a slow run may take
// longer in total.
constexpr int kStartTimeoutMs = 60000;

QString binaryPath()
{
    // The build passes OTVP_BINARY_DIR as a string literal, which the compiler joins with the rest
    // of the path.
    return QStringLiteral(OTVP_BINARY_DIR "/bin/otvp");
}

// A fresh user environment below p_root, so the real home is never touched.
QProcessEnvironment isolatedEnvironment(const QString &p_root)
{
    // Starts from the full system environment because the program still needs things such as the
    // display and library paths; only the entries below are changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", p_root + "/home");
    env.insert("XDG_DATA_HOME", p_root + "/data");
    env.insert("XDG_CONFIG_HOME", p_root + "/config");
    env.insert("XDG_CACHE_HOME", p_root + "/cache");
    // Taken out so that a test decides for itself whether APPDATA exists; those that want it
    // insert it afterwards.
    env.remove("APPDATA");
    // A platform forced on the test process must not carry over to the program.
    env.remove("QT_QPA_PLATFORM");
    // The program chooses its media backend itself unless told otherwise.
    env.remove("QT_MEDIA_BACKEND");
    // These names must match the folders assigned to the variables above, so that each one exists
    // before the program starts.
    for (const char *sub : {"home", "data", "config", "cache"})
        QDir().mkpath(p_root + "/" + sub);
    return env;
}

QString findLogFile(const QString &p_logFolder)
{
    // A folder that does not exist yet gives an empty list, so this can be polled while the
    // program is starting. Sorting by name makes last() the log with the highest name.
    const QStringList names =
        QDir(p_logFolder).entryList({QStringLiteral("OTVP_debug_*_*.log")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : QDir(p_logFolder).filePath(names.last());
}

QString readText(const QString &p_path)
{
    // A file that cannot be opened reads as empty text, which a polling caller sees as no match
    // yet.
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// Not blank: many colours, and no single colour fills nearly everything.
bool looksDrawn(const QImage &p_image, QString *p_why)
{
    // Refusing tiny or null images also guarantees at least one sample for the division further
    // down.
    if (p_image.isNull() || p_image.width() < 100 || p_image.height() < 100) {
        *p_why = QStringLiteral("no picture");
        return false;
    }
    QHash<QRgb, int> counts;
    int samples = 0;
    // Steps of two in both directions look at about a quarter of the pixels, which is enough for a
    // share and keeps repeated polling cheap.
    for (int y = 0; y < p_image.height(); y += 2) {
        for (int x = 0; x < p_image.width(); x += 2) {
            // The mask removes the alpha byte, so pixels that differ only in transparency count as
            // one colour.
            ++counts[p_image.pixel(x, y) & 0xffffff];
            ++samples;
        }
    }
    int largest = 0;
    for (int count : std::as_const(counts))
        largest = std::max(largest, count);
    *p_why = QStringLiteral("%1 colours, largest share %2%").arg(counts.size()).arg(100 * largest / samples);
    // Both conditions must hold. A 200 by 100 grab gives 100 * 50 = 5000 samples, so the most
    // frequent colour must stay below 4750, and at least 16 colours must occur.
    return counts.size() >= 16 && largest < samples * 95 / 100;
}

void saveScreenshot(const QImage &p_window, const QString &p_tag)
{
    const QString dir = qEnvironmentVariable("OTVP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString windowFile = QDir(dir).filePath(QStringLiteral("otvp-%1-window.png").arg(p_tag));
    const QString screenFile = QDir(dir).filePath(QStringLiteral("otvp-%1-screen.png").arg(p_tag));
    QVERIFY(p_window.save(windowFile));
    // Window id 0 stands for the whole screen, so this picture also shows what surrounds or covers
    // the window.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(screenFile));
    qInfo() << "Screenshots:" << windowFile << screenFile;
}

} // namespace

class TestSmoke : public QObject
{
    Q_OBJECT

private:
    // Runs the program until its window is shown and drawn; returns the log path.
    void runUntilShown(const QProcessEnvironment &p_env, const QString &p_logFolder, const QString &p_tag,
                       QString *p_logFile)
    {
        // A failed check returns early from this function; the destructor of QProcess then kills
        // the program, so none is left running.
        QProcess app;
        app.setProcessEnvironment(p_env);
        // Merging error output into standard output lets a single readAll() show everything the
        // program printed before an early end.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(binaryPath(), {});
        QVERIFY2(app.waitForStarted(kStartTimeoutMs), qPrintable(app.errorString()));

        const QRegularExpression shown(QStringLiteral(">>> MAIN WINDOW SHOWN window id: (0x[0-9a-fA-F]+)"));
        QString logFile;
        QRegularExpressionMatch match;
        // Waiting stops either when the program is no longer running or when the log reports the
        // window. The file name is looked up again in each round because the log may not exist at
        // first; logFile and match keep the values of the last round.
        QTRY_VERIFY2_WITH_TIMEOUT(app.state() != QProcess::Running
                                      || (!(logFile = findLogFile(p_logFolder)).isEmpty()
                                          && (match = shown.match(readText(logFile))).hasMatch()),
                                  "main window shown", kStartTimeoutMs);
        // Tells the two ways out of the wait apart: a program that has ended fails here with its
        // output.
        QVERIFY2(app.state() == QProcess::Running,
                 qPrintable("The program ended early:\n" + QString::fromLocal8Bit(app.readAll())));

        bool ok = false;
        // Base 16 accepts the "0x" prefix that the pattern captures along with the digits.
        const WId window = WId(match.captured(1).toULongLong(&ok, 16));
        QVERIFY(ok);
        QImage grab;
        QString why;
        // A window can be reported as shown before it has painted, so it is grabbed again until
        // the picture passes looksDrawn(). The last grab is the one saved.
        QTRY_VERIFY2_WITH_TIMEOUT(
            looksDrawn(grab = QGuiApplication::primaryScreen()->grabWindow(window).toImage(), &why),
            qPrintable(why), kStartTimeoutMs);
        saveScreenshot(grab, p_tag);

        // Lines are flushed one by one, so killing loses nothing.
        app.kill();
        // Waits until the process is really gone, so the log no longer changes when the caller
        // reads it.
        QVERIFY(app.waitForFinished(kStartTimeoutMs));
        *p_logFile = logFile;
    }

    static void verifyHeader(const QString &p_logFile)
    {
        const QStringList lines = readText(p_logFile).split(QLatin1Char('\n'));
        // Seven lines that each end in a newline split into eight parts, the last one empty, so
        // this asks for the six header lines and one complete entry.
        QVERIFY(lines.size() > 7);
        const QString rule(60, QLatin1Char('='));
        QCOMPARE(lines.at(0), rule);
        QCOMPARE(lines.at(1), QStringLiteral("OTVP TECHNICAL DEBUG LOG"));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Session started: ")), qPrintable(lines.at(2)));
        // "Session started: " is 17 characters long, so mid(17) leaves just the timestamp, which
        // must parse down to the milliseconds.
        QVERIFY(QDateTime::fromString(lines.at(2).mid(17), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
        QCOMPARE(lines.at(3), QStringLiteral("Log file: ") + QDir::toNativeSeparators(p_logFile));
        QCOMPARE(lines.at(4), rule);
        QCOMPARE(lines.at(5), QString());
        // The first entry after the header must begin with a timestamp and a level in capitals,
        // for example "2024-01-31 12:00:00.000 [INFO] ".
        QVERIFY2(lines.at(6).contains(QRegularExpression(
                     QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[[A-Z]+\\] "))),
                 qPrintable(lines.at(6)));
        QVERIFY(QRegularExpression(QStringLiteral("^OTVP_debug_\\d{8}_\\d{2,}\\.log$"))
                    .match(QFileInfo(p_logFile).fileName())
                    .hasMatch());
    }

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() skips the whole class, so a build without the program does
        // not count as a failure.
        if (!QFile::exists(binaryPath()))
            QSKIP("The program is not built");
        // The test grabs a window belonging to another process by its id, which here relies on X.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X display");
    }

    void startsWithAppData()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QProcessEnvironment env = isolatedEnvironment(root.path());
        const QString appData = root.filePath("appdata");
        QVERIFY(QDir().mkpath(appData));
        env.insert("APPDATA", appData);

        const QString logFolder = QDir(appData).filePath(kFolderName + "/log");
        QString logFile;
        runUntilShown(env, logFolder, "appdata", &logFile);
        // A failed QVERIFY in the helper returns only from the helper. Without this check the test
        // would go on with an empty logFile, which is set only at the helper's end.
        if (QTest::currentTestFailed())
            return;
        verifyHeader(logFile);
        const QString text = readText(logFile);
        QVERIFY(text.contains("[OTVP SYSTEM] Media backend: \"ffmpeg\""));
        // Plug-in loading is reported because QT_DEBUG_PLUGINS is set.
        QVERIFY(text.contains("[qt.core.plugin."));
        // Nothing was written below the user's data location.
        QVERIFY(!QDir(root.filePath("data/" + kFolderName + "/log")).exists());
    }

    void startsWithoutAppData()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // APPDATA stays unset here, so the log has to appear below the XDG data folder instead.
        const QProcessEnvironment env = isolatedEnvironment(root.path());
        const QString logFolder = root.filePath("data/" + kFolderName + "/log");
        QString logFile;
        runUntilShown(env, logFolder, "userdata", &logFile);
        if (QTest::currentTestFailed())
            return;
        verifyHeader(logFile);
    }

    void userChoiceOfMediaBackendWins()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QProcessEnvironment env = isolatedEnvironment(root.path());
        // Unlike in startsWithAppData(), this folder is not created beforehand, so the program has
        // to make the whole path for its log to be found.
        env.insert("APPDATA", root.filePath("appdata"));
        // Inserted after isolatedEnvironment() has removed any inherited value, so the choice
        // comes from this test alone.
        env.insert("QT_MEDIA_BACKEND", "gstreamer");
        const QString logFolder = root.filePath("appdata/" + kFolderName + "/log");
        QString logFile;
        runUntilShown(env, logFolder, "gstreamer", &logFile);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(readText(logFile).contains("[OTVP SYSTEM] Media backend: \"gstreamer\""));
    }
};

OTVP_TEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
