/*
 * Drives the project manager dialog against a presets folder that holds two small project files,
 * with a new environment built before each test function or data row. Operator input comes from a
 * scripted subclass, while message boxes are answered by helpers that must be armed before the
 * call that opens the box, because a modal box holds that call until it is answered. The tests
 * then compare what the dialog reports (its list, selectedProjectName() and the projectRenamed
 * signal) with the files really on disk. Data functions pair inputs with the expected warning,
 * where an empty warning or false flag means that no box is expected.
 */
#include "base/datafolder.h"
#include "project/projectmanagerdialog.h"
#include "support/fifoguard.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Gives the operator's answers from the test instead of real dialogs.
class ScriptedManager : public ProjectManagerDialog
{
public:
    // Reply of askText(), so the add and rename tests both take the typed name from here.
    QString m_text;
    bool m_textOk = true;
    QString m_exportPath;
    QString m_importPath;
    bool m_confirm = true;
    // When true, deletion goes through the base class's own confirmation box and m_confirm is
    // ignored; otherwise m_confirm decides without any box.
    bool m_askForReal = false;

protected:
    // Title, label and proposed text are ignored: the answer is the same whatever the dialog asks.
    // The flag written to p_ok is separate from the text, so an accepted but empty answer can be
    // told from a cancelled one.
    QString askText(const QString &, const QString &, const QString &, bool *p_ok) override
    {
        *p_ok = m_textOk;
        return m_text;
    }
    QString askExportPath(const QString &) override { return m_exportPath; }
    QString askImportPath() override { return m_importPath; }
    bool confirmDelete(const QString &p_name) override
    {
        return m_askForReal ? ProjectManagerDialog::confirmDelete(p_name) : m_confirm;
    }
};

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so existing content is replaced. The parent folder must
// already exist, since QFile does not create directories, and a failed open writes nothing and
// reports nothing.
void writeFile(const QString &p_path, const QByteArray &p_bytes)
{
    QFile file(p_path);
    if (file.open(QIODevice::WriteOnly))
        file.write(p_bytes);
}

// Keeps the order of the list widget, so comparing the result with a QStringList checks the
// sorting as well as the names.
QStringList listed(const ProjectManagerDialog &p_dialog)
{
    QStringList names;
    for (int i = 0; i < p_dialog.projectList()->count(); ++i)
        names << p_dialog.projectList()->item(i)->text();
    return names;
}

} // namespace

class TestProjectManagerDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formHasItsButtons();
    void addProject_data();
    void addProject();
    void renameProject_data();
    void renameProject();
    void duplicateAndDelete();
    void exportReplacesAfterConfirmationAndReportsFailure();
    void importProject();
    void namesOutsideTheFolderAreRefused_data();
    void namesOutsideTheFolderAreRefused();
    void deleteNamesTheProjectAndDefaultsToNo_data();
    void deleteNamesTheProjectAndDefaultsToNo();
    void importRefusesWhatIsNoProject_data();
    void importRefusesWhatIsNoProject();
    void renameTellsTheLoadedProject();

private:
    QString presets() const { return DataFolder::filePath(QStringLiteral("presets")); }
    void select(ProjectManagerDialog &p_dialog, const QString &p_name);

    // Held by pointer so that init() can build a new environment and cleanup() can destroy it at a
    // fixed moment, between two data rows as well as between two tests.
    std::unique_ptr<TestEnvironment> m_env;
};

// Qt Test calls this before each test function and again for each data row, so a file added,
// renamed or deleted by one row is not carried into the next. The folder is made before the files
// because writeFile() cannot create it.
void TestProjectManagerDialog::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    QVERIFY(QDir().mkpath(presets()));
    writeFile(QDir(presets()).filePath(QStringLiteral("_BlankProject.vcw")), "<Preset Name=\"_BlankProject\"/>\n");
    // The content differs from the blank template on purpose of comparison: a byte-for-byte match
    // tells which of the two files a new one was copied from.
    writeFile(QDir(presets()).filePath(QStringLiteral("Show.vcw")), "<Preset Name=\"Show\"><Board Name=\"S\"/></Preset>\n");
}

void TestProjectManagerDialog::cleanup()
{
    m_env.reset();
}

// Makes the row current as a click would, using the full name with its extension. The check on the
// search result comes first because first() must not be called on an empty list.
void TestProjectManagerDialog::select(ProjectManagerDialog &p_dialog, const QString &p_name)
{
    const auto items = p_dialog.projectList()->findItems(p_name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    p_dialog.projectList()->setCurrentItem(items.first());
}

void TestProjectManagerDialog::formHasItsButtons()
{
    ProjectManagerDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Project Manager"));
    QCOMPARE(listed(dialog), (QStringList{"_BlankProject.vcw", "Show.vcw"}));
    for (const char *name : {"addProjectButton", "renameProjectButton", "duplicateProjectButton",
                             "deleteProjectButton", "exportProjectButton", "importProjectButton", "closeButton"})
        QVERIFY2(dialog.findChild<QPushButton *>(QLatin1String(name)), name);
    // The close button is expected to accept the dialog, not reject it. With no action taken
    // before, selectedProjectName() stays empty even though the list has entries.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog.selectedProjectName().isEmpty());
}

void TestProjectManagerDialog::addProject_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("removeBlank");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("warning");
    // Surrounding spaces are dropped and the extension is added: " Evening " becomes
    // "Evening.vcw".
    QTest::newRow("new name") << " Evening " << false << "Evening.vcw" << "";
    QTest::newRow("existing name") << "Show" << false << "" << "This project already exists.";
    // Only the start of this message is given, because the test compares with startsWith() and the
    // text after the blank line is left open.
    QTest::newRow("blank template missing") << "Other" << true << "" << "The blank project template is missing:\n\n";
    // Trimmed to nothing, this counts as no answer: no box and no file. Renaming treats the same
    // input differently and does warn.
    QTest::newRow("only spaces") << "   " << false << "" << "";
}

void TestProjectManagerDialog::addProject()
{
    QFETCH(QString, typed);
    QFETCH(bool, removeBlank);
    QFETCH(QString, created);
    QFETCH(QString, warning);
    if (removeBlank)
        QVERIFY(QFile::remove(QDir(presets()).filePath(QStringLiteral("_BlankProject.vcw"))));
    ScriptedManager dialog;
    dialog.m_text = typed;
    MessageBoxRecord box;
    // Armed before addProject(), which does not return while its message box is open.
    if (!warning.isEmpty())
        answerNextMessageBox(QMessageBox::Ok, &box);
    // Counted after the template may have been removed, so the "Other" row compares one file with
    // one file, and the other refused rows compare two with two.
    const int before = QDir(presets()).entryList(QDir::Files).size();
    dialog.addProject();
    QCOMPARE(box.seen, !warning.isEmpty());
    if (!warning.isEmpty()) {
        QCOMPARE(box.title, QStringLiteral("Add Project"));
        QVERIFY(box.text.startsWith(warning));
    }
    QCOMPARE(dialog.selectedProjectName(), created);
    // An empty expected name marks a refused or ignored input: the folder must hold as many files
    // as before, and there is no new file to compare.
    if (created.isEmpty()) {
        QCOMPARE(QDir(presets()).entryList(QDir::Files).size(), before);
        return;
    }
    // A new project is expected to be an exact copy of the template, including the Name attribute
    // inside it, which is not adapted to the new file name.
    QCOMPARE(readAll(QDir(presets()).filePath(created)),
             readAll(QDir(presets()).filePath(QStringLiteral("_BlankProject.vcw"))));
    QCOMPARE(dialog.projectList()->currentItem()->text(), created);
}

void TestProjectManagerDialog::renameProject_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<bool>("warned");
    QTest::newRow("new name") << "Late show" << "Late show.vcw" << false;
    // The extension is recognised whatever its case, so the result is "Final.VCW" and not
    // "Final.VCW.vcw".
    QTest::newRow("extension kept") << "Final.VCW" << "Final.VCW" << false;
    // Four spaces bring a warning, while the empty answer in the next row is passed over silently;
    // neither changes the file.
    QTest::newRow("only spaces refused") << "    " << "" << true;
    QTest::newRow("empty answer") << "" << "" << false;
    // With the extension added this names the template, which already exists. The rename is
    // refused without a box, and Show.vcw stays.
    QTest::newRow("onto an existing file") << "_BlankProject" << "" << false;
}

void TestProjectManagerDialog::renameProject()
{
    QFETCH(QString, answer);
    QFETCH(QString, renamed);
    QFETCH(bool, warned);
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.m_text = answer;
    MessageBoxRecord box;
    if (warned)
        answerNextMessageBox(QMessageBox::Ok, &box);
    dialog.renameProject();
    QCOMPARE(box.seen, warned);
    if (warned)
        QCOMPARE(box.text, QStringLiteral("Please enter a preset name."));
    // A blank name with only the extension added would give a file called ".vcw", so its absence
    // is checked for all rows.
    QVERIFY(!QFileInfo::exists(QDir(presets()).filePath(QStringLiteral(".vcw"))));
    QCOMPARE(dialog.selectedProjectName(), renamed);
    // The old file must be gone exactly when a new name is expected. In the refused rows it must
    // still be there, although selectedProjectName() is empty: highlighting a row does not set
    // that name.
    QCOMPARE(QFileInfo::exists(QDir(presets()).filePath(QStringLiteral("Show.vcw"))), renamed.isEmpty());
    if (!renamed.isEmpty())
        QVERIFY(listed(dialog).contains(renamed));
}

void TestProjectManagerDialog::duplicateAndDelete()
{
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.duplicateProject();
    QCOMPARE(dialog.selectedProjectName(), QStringLiteral("Copy_Show.vcw"));
    QCOMPARE(readAll(QDir(presets()).filePath(QStringLiteral("Copy_Show.vcw"))),
             readAll(QDir(presets()).filePath(QStringLiteral("Show.vcw"))));
    // A second copy would overwrite the first: refused, the selection stays.
    select(dialog, QStringLiteral("Show.vcw"));
    // The copy's name is derived from the source, so duplicating Show.vcw again leads to
    // Copy_Show.vcw once more instead of a numbered name.
    dialog.duplicateProject();
    QCOMPARE(listed(dialog).count(QStringLiteral("Copy_Show.vcw")), 1);

    // The same deletion is run twice, first declined and then confirmed, so the file's survival
    // and its later removal both depend on the answer alone.
    dialog.m_confirm = false;
    select(dialog, QStringLiteral("Copy_Show.vcw"));
    dialog.deleteProject();
    QVERIFY(listed(dialog).contains(QStringLiteral("Copy_Show.vcw")));
    dialog.m_confirm = true;
    select(dialog, QStringLiteral("Copy_Show.vcw"));
    dialog.deleteProject();
    QCOMPARE(listed(dialog), (QStringList{"_BlankProject.vcw", "Show.vcw"}));
}

void TestProjectManagerDialog::exportReplacesAfterConfirmationAndReportsFailure()
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("Shared.vcw"));
    // The target exists beforehand with other bytes, so the comparison after the export shows that
    // the old content was replaced and not merely left alone.
    writeFile(target, "older content");
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.m_exportPath = target;
    dialog.exportProject();
    QCOMPARE(readAll(target), readAll(QDir(presets()).filePath(QStringLiteral("Show.vcw"))));

    // The parent directories of this path do not exist, so the file cannot be created there and
    // the export has to report it in a box.
    dialog.m_exportPath = outside.filePath(QStringLiteral("missing/dir/Shared.vcw"));
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    dialog.exportProject();
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Export Project"));
}

void TestProjectManagerDialog::importProject()
{
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("Guest.vcw"));
    writeFile(source, "<Preset Name=\"Guest\"/>");
    ScriptedManager dialog;
    dialog.m_importPath = source;
    dialog.importProject();
    QCOMPARE(dialog.selectedProjectName(), QStringLiteral("Guest.vcw"));
    QVERIFY(listed(dialog).contains(QStringLiteral("Guest.vcw")));

    // The second import uses the same source. Guest.vcw is in the presets folder by now, so the
    // name collides and the import must be refused.
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    dialog.importProject();
    QCOMPARE(box.title, QStringLiteral("Import Project"));
    QCOMPARE(box.text, QStringLiteral("This project already exists."));
}

// The warnings quote the name after the extension was added, as in "../../Added" giving
// "../../Added.vcw". A slash is refused wherever it stands, so a date such as "News 18/06" fails
// like a path does.
void TestProjectManagerDialog::namesOutsideTheFolderAreRefused_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::newRow("add into the data folder") << false << "../../Added"
                                              << "A project name cannot contain \"/\" or \"\\\": \"../../Added.vcw\".";
    QTest::newRow("add an absolute path") << false << "/tmp/Abs"
                                          << "A project name cannot contain \"/\" or \"\\\": \"/tmp/Abs.vcw\".";
    QTest::newRow("add a date") << false << "News 18/06"
                                << "A project name cannot contain \"/\" or \"\\\": \"News 18/06.vcw\".";
    // This name starts with a dot and also contains a slash. The slash warning is expected, so the
    // separator rule has to be tested before the dot rule; "..Moved" has no separator and reaches
    // the second one.
    QTest::newRow("rename out of the list") << true << "../Moved"
                                            << "A project name cannot contain \"/\" or \"\\\": \"../Moved.vcw\".";
    QTest::newRow("rename to a hidden file") << true << "..Moved"
                                             << "A project name cannot start with a dot: \"..Moved.vcw\".";
}

void TestProjectManagerDialog::namesOutsideTheFolderAreRefused()
{
    QFETCH(bool, rename);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.m_text = typed;
    QSignalSpy renamed(&dialog, &ProjectManagerDialog::projectRenamed);
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    if (rename)
        dialog.renameProject();
    else
        dialog.addProject();
    QCOMPARE(box.title, rename ? QStringLiteral("Rename Project") : QStringLiteral("Add Project"));
    QCOMPARE(box.text, warning);
    QCOMPARE(renamed.count(), 0);
    QVERIFY(dialog.selectedProjectName().isEmpty());
    // Hidden entries are included because a file named "..Moved.vcw" would be missing from an
    // ordinary listing on Unix.
    QCOMPARE(QDir(presets()).entryList(QDir::Files | QDir::Hidden), (QStringList{"_BlankProject.vcw", "Show.vcw"}));
    // A rename to "../Moved.vcw" would land here, one level above the presets folder, so no plain
    // file may appear.
    QCOMPARE(QDir(DataFolder::path()).entryList(QDir::Files), QStringList());
}

void TestProjectManagerDialog::deleteNamesTheProjectAndDefaultsToNo_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("no") << QMessageBox::No << false;
    QTest::newRow("yes") << QMessageBox::Yes << true;
}

void TestProjectManagerDialog::deleteNamesTheProjectAndDefaultsToNo()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, deleted);
    ScriptedManager dialog;
    // Routes the question to the base class, so the real box with its text and default button is
    // what gets examined.
    dialog.m_askForReal = true;
    select(dialog, QStringLiteral("Show.vcw"));
    MessageBoxRecord box;
    answerNextMessageBox(answer, &box);
    dialog.deleteProject();
    QCOMPARE(box.title, QStringLiteral("Delete Project"));
    QVERIFY2(box.text.contains(QStringLiteral("Show.vcw")), qPrintable(box.text));
    // The ampersand is the keyboard mnemonic in the button's text. With No as default, pressing
    // Enter by reflex keeps the project.
    QCOMPARE(box.defaultButton, QStringLiteral("&No"));
    QCOMPARE(QFileInfo::exists(QDir(presets()).filePath(QStringLiteral("Show.vcw"))), !deleted);
}

void TestProjectManagerDialog::importRefusesWhatIsNoProject_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // The rows separate the checks: right content under a wrong extension, right extension with
    // wrong or no content, something that is not a regular file, and a good project whose name
    // begins with a dot.
    QTest::newRow("text file") << "notes.txt" << QByteArray("shopping list") << "A project file ends in \".vcw\".";
    QTest::newRow("project named as text")
        << "show.txt" << QByteArray("<Preset Name=\"S\"/>") << "A project file ends in \".vcw\".";
    QTest::newRow("web page") << "Page.vcw" << QByteArray("<html><body/></html>") << "It is not a project";
    QTest::newRow("empty") << "Empty.vcw" << QByteArray() << "It is not a project";
    QTest::newRow("named pipe") << "Pipe.vcw" << QByteArray() << "It is not a regular file.";
    QTest::newRow("hidden name") << ".Guest.vcw" << QByteArray("<Preset Name=\"G\"/>")
                                 << "A project name cannot start with a dot";
}

// A pipe is refused without ever being opened for a blocking read, and the
// desk keeps answering while the import runs.
void TestProjectManagerDialog::importRefusesWhatIsNoProject()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir outside;
    const QString source = outside.filePath(fileName);
    std::unique_ptr<FifoGuard> fifo;
    // The pipe replaces the regular file for this row, and its content column is unused. Calling
    // writeFile() on a pipe would block, as opening one for writing waits for a reader.
    if (fileName == QLatin1String("Pipe.vcw")) {
        fifo = std::make_unique<FifoGuard>(source);
        QVERIFY(fifo->isCreated());
    } else {
        writeFile(source, content);
    }
    ScriptedManager dialog;
    dialog.m_importPath = source;
    bool pinged = false;
    // A zero timer fires only when the event loop runs. Its flag is copied at the moment the box
    // is answered, which shows that events were handled by then.
    QTimer::singleShot(0, &dialog, [&pinged] { pinged = true; });
    bool pingedBeforeAnswer = false;
    MessageBoxRecord box;
    answerNextMessageBoxWith(
        [&pinged, &pingedBeforeAnswer](QMessageBox *p_box) {
            pingedBeforeAnswer = pinged;
            return p_box->button(QMessageBox::Ok);
        },
        &box);
    dialog.importProject();
    QVERIFY(box.seen);
    QVERIFY(pingedBeforeAnswer);
    QCOMPARE(box.title, QStringLiteral("Import Project"));
    QVERIFY2(box.text.contains(source) || box.text.contains(reason), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QVERIFY(dialog.selectedProjectName().isEmpty());
    // QDir::System makes the listing include pipes on Unix, so a pipe moved or copied into the
    // folder would be noticed too.
    QCOMPARE(QDir(presets()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"_BlankProject.vcw", "Show.vcw"}));
    if (fifo)
        QCOMPARE(fifo->readersReleased(), 0);
}

void TestProjectManagerDialog::renameTellsTheLoadedProject()
{
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.m_text = QStringLiteral("Late");
    QSignalSpy renamed(&dialog, &ProjectManagerDialog::projectRenamed);
    dialog.renameProject();
    QCOMPARE(renamed.count(), 1);
    // The signal carries the old name first and the new one second, both as file names: the typed
    // "Late" arrives as "Late.vcw".
    QCOMPARE(renamed.first().at(0).toString(), QStringLiteral("Show.vcw"));
    QCOMPARE(renamed.first().at(1).toString(), QStringLiteral("Late.vcw"));
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
OTVP_TEST_MAIN(TestProjectManagerDialog)
#include "tst_projectmanagerdialog.moc"
