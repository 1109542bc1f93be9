/*
 * Drives the fallback content and video editor dialogs inside the test process, clicking their
 * buttons and comparing the shown texts with what ends up in QSettings. One environment, created
 * before the first test, redirects the settings for the whole run, and the store is emptied before
 * each test. A test first stores a value through AppSettings and then builds the dialog, which
 * picks it up on construction. The dialogs differ in one rule: a fallback reset waits for OK,
 * while an editor reset takes effect at once and survives Cancel.
 */
#include "base/appsettings.h"
#include "app/audioeditordialog.h"
#include "app/fallbackcontentdialog.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

class TestSettingsDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void fallbackDisplay_data();
    void fallbackDisplay();
    void fallbackResetThenOkStoresDefault();
    void fallbackCancelStoresNothing();
    void editorDisplay_data();
    void editorDisplay();
    void editorResetStandsAfterCancel();
    void editorOkWithoutEditorStoresEmpty();
    void editorStartsWithoutShell();

private:
    // A new object on each call; QSettings objects for the same file in one process share their
    // data, so changes made through another one are seen. QSettings cannot be copied, and
    // returning it like this relies on C++17 constructing it directly in the caller.
    static QSettings store() { return QSettings(AppSettings::organizationName(), AppSettings::applicationName()); }
    // Looks up by type and object name, so renaming a widget in a dialog breaks these tests. Gives
    // null when nothing fits.
    template<typename T>
    static T *child(QWidget &p_dialog, const char *p_name)
    {
        return p_dialog.findChild<T *>(QLatin1String(p_name));
    }

    TestEnvironment *m_env = nullptr;
};

void TestSettingsDialogs::initTestCase()
{
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    // Keep the operator's real settings untouched.
    m_env->redirectSettings();
    // Guards init(), which clears this store: if the redirection did not work, the run stops here
    // before real settings are erased.
    QVERIFY(store().fileName().startsWith(m_env->settingsPath()));
}

void TestSettingsDialogs::cleanupTestCase()
{
    delete m_env;
}

void TestSettingsDialogs::init()
{
    // Removes all keys, so "nothing stored" really means a missing key and not a value left by the
    // test before.
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    settings.clear();
    settings.sync();
}

void TestSettingsDialogs::fallbackDisplay_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shownPath");
    QTest::addColumn<QString>("status");

    // "<emergency>" stands for a path inside the run's own data folder, which fallbackDisplay()
    // fills in. A missing key and a stored empty string are different cases: the first shows the
    // default content, the second says that none is configured.
    QTest::newRow("nothing stored") << false << QString() << QStringLiteral("<emergency>")
                                    << QStringLiteral("Default fallback content");
    QTest::newRow("default stored") << true << QStringLiteral(":/content/emergency")
                                    << QStringLiteral("<emergency>") << QStringLiteral("Default fallback content");
    QTest::newRow("video") << true << QStringLiteral("/media/show/fallback loop.mp4")
                           << QStringLiteral("/media/show/fallback loop.mp4") << QStringLiteral("fallback loop.mp4");
    QTest::newRow("empty") << true << QString() << QStringLiteral("No fallback content configured") << QString();
}

void TestSettingsDialogs::fallbackDisplay()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(QString, shownPath);
    QFETCH(QString, status);

    if (stored)
        AppSettings::setFallbackContent(value);
    if (shownPath == QLatin1String("<emergency>"))
        shownPath = QDir(m_env->dataFolderPath()).filePath(QStringLiteral("OTVP_Emergency.jpg"));

    FallbackContentDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("FallbackContentDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fallback Content"));
    QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("Current fallback content"));
    QLineEdit *path = child<QLineEdit>(dialog, "contentPathEdit");
    QVERIFY(path);
    QVERIFY(path->isReadOnly());
    // Both sides are cleaned so that a doubled or trailing separator does not count as a
    // difference.
    QCOMPARE(QDir::cleanPath(path->text()), QDir::cleanPath(shownPath));
    QCOMPARE(child<QLabel>(dialog, "statusLabel")->text(), status);
}

void TestSettingsDialogs::fallbackResetThenOkStoresDefault()
{
    AppSettings::setFallbackContent(QStringLiteral("/media/show/fallback.mp4"));

    FallbackContentDialog dialog;
    QSignalSpy applied(&dialog, &FallbackContentDialog::fallbackContentApplied);
    QTest::mouseClick(child<QPushButton>(dialog, "resetButton"), Qt::LeftButton);
    // Reset alone stores nothing.
    QCOMPARE(store().value("PGM/fallbackContent").toString(), QStringLiteral("/media/show/fallback.mp4"));

    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    // What is stored is the resource path, not the path of the file on disk that the dialog
    // displays for it. The signal must carry the same value, once.
    QCOMPARE(store().value("PGM/fallbackContent").toString(), QStringLiteral(":/content/emergency"));
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.first().first().toString(), QStringLiteral(":/content/emergency"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestSettingsDialogs::fallbackCancelStoresNothing()
{
    // Differs from the default on purpose: had the reset been stored in spite of Cancel, the last
    // comparison would show it.
    AppSettings::setFallbackContent(QStringLiteral("/media/show/fallback.png"));

    FallbackContentDialog dialog;
    QSignalSpy applied(&dialog, &FallbackContentDialog::fallbackContentApplied);
    QTest::mouseClick(child<QPushButton>(dialog, "resetButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(applied.count(), 0);
    QCOMPARE(AppSettings::fallbackContent(), QStringLiteral("/media/show/fallback.png"));
}

void TestSettingsDialogs::editorDisplay_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shownPath");
    QTest::addColumn<QString>("status");

    QTest::newRow("none") << QString() << QStringLiteral("No editor configured") << QString();
    QTest::newRow("editor") << QStringLiteral("/opt/editor/bin/cutter") << QStringLiteral("/opt/editor/bin/cutter")
                            << QStringLiteral("cutter");
}

void TestSettingsDialogs::editorDisplay()
{
    QFETCH(QString, value);
    QFETCH(QString, shownPath);
    QFETCH(QString, status);

    // For the "none" row the key stays missing, which is the state of a fresh installation.
    if (!value.isEmpty())
        AppSettings::setVideoEditor(value);
    // Despite its class name, this dialog manages the video editor, as its title and the
    // "Video/editor" key show.
    AudioEditorDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AudioEditorDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Manage Video Editor"));
    QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("Current Video Editor"));
    QCOMPARE(child<QLineEdit>(dialog, "editorPathEdit")->text(), shownPath);
    QCOMPARE(child<QLabel>(dialog, "statusLabel")->text(), status);
}

void TestSettingsDialogs::editorResetStandsAfterCancel()
{
    AppSettings::setVideoEditor(QStringLiteral("/opt/editor/bin/cutter"));

    AudioEditorDialog dialog;
    MessageBoxRecord record;
    // Arranged before the click, because the reset opens a modal message box and mouseClick()
    // returns only after it has been answered.
    answerNextMessageBox(QStringLiteral("OK"), &record);
    QTest::mouseClick(child<QPushButton>(dialog, "resetButton"), Qt::LeftButton);

    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Video Editor"));
    QCOMPARE(record.text, QStringLiteral("Video editor reset done!"));
    // Reset removes the key instead of storing an empty value, and it does so before OK or Cancel
    // is pressed.
    QVERIFY(!store().contains("Video/editor"));
    QCOMPARE(child<QLineEdit>(dialog, "editorPathEdit")->text(), QStringLiteral("No editor configured"));

    QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    QVERIFY(!store().contains("Video/editor"));
    QVERIFY(AppSettings::videoEditor().isEmpty());
}

void TestSettingsDialogs::editorOkWithoutEditorStoresEmpty()
{
    AudioEditorDialog dialog;
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Unlike a reset, OK creates the key, but with an empty value: the "No editor configured" text
    // in the path field must not be stored as if it were a program. Starting an editor then
    // reports false.
    QVERIFY(store().contains("Video/editor"));
    QVERIFY(store().value("Video/editor").toString().isEmpty());
    QVERIFY(!AppSettings::startVideoEditor(QStringLiteral("/tmp/whatever.mp4")));
}

void TestSettingsDialogs::editorStartsWithoutShell()
{
    // touch serves as the editor because it creates a file named exactly like the argument it
    // receives, which makes the argument visible on disk.
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty())
        QSKIP("no touch program");
    AppSettings::setVideoEditor(touch);

    // A file name a shell would split and run: it must arrive as one argument.
    const QString target = QDir(m_env->appDataPath()).filePath(QStringLiteral("clip; touch injected.mp4"));
    QVERIFY(AppSettings::startVideoEditor(target));
    // The editor runs as a process of its own, so the file may appear some time after the start
    // has been reported.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 20000);
    // A shell would have cut the name at the semicolon and run "touch injected.mp4" as a second
    // command. That file would land in the working folder, so both it and the target's folder are
    // checked.
    QVERIFY(!QFile::exists(QDir(m_env->appDataPath()).filePath(QStringLiteral("injected.mp4"))));
    QVERIFY(!QFile::exists(QStringLiteral("injected.mp4")));
}

OTVP_TEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
