#include "base/datafolder.h"
#include "project/projectmanagerdialog.h"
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
    QString m_text;
    bool m_textOk = true;
    QString m_exportPath;
    QString m_importPath;
    bool m_confirm = true;

protected:
    QString askText(const QString &, const QString &, const QString &, bool *p_ok) override
    {
        *p_ok = m_textOk;
        return m_text;
    }
    QString askExportPath(const QString &) override { return m_exportPath; }
    QString askImportPath() override { return m_importPath; }
    bool confirmDelete() override { return m_confirm; }
};

QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &p_path, const QByteArray &p_bytes)
{
    QFile file(p_path);
    if (file.open(QIODevice::WriteOnly))
        file.write(p_bytes);
}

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

private:
    QString presets() const { return DataFolder::filePath(QStringLiteral("presets")); }
    void select(ProjectManagerDialog &p_dialog, const QString &p_name);

    std::unique_ptr<TestEnvironment> m_env;
};

void TestProjectManagerDialog::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    QVERIFY(QDir().mkpath(presets()));
    writeFile(QDir(presets()).filePath(QStringLiteral("_BlankProject.vcw")), "<Preset Name=\"_BlankProject\"/>\n");
    writeFile(QDir(presets()).filePath(QStringLiteral("Show.vcw")), "<Preset Name=\"Show\"><Board Name=\"S\"/></Preset>\n");
}

void TestProjectManagerDialog::cleanup()
{
    m_env.reset();
}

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
    QTest::newRow("new name") << " Evening " << false << "Evening.vcw" << "";
    QTest::newRow("existing name") << "Show" << false << "" << "This project already exists.";
    QTest::newRow("blank template missing") << "Other" << true << "" << "The blank project template is missing:\n\n";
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
    if (!warning.isEmpty())
        answerNextMessageBox(QMessageBox::Ok, &box);
    const int before = QDir(presets()).entryList(QDir::Files).size();
    dialog.addProject();
    QCOMPARE(box.seen, !warning.isEmpty());
    if (!warning.isEmpty()) {
        QCOMPARE(box.title, QStringLiteral("Add Project"));
        QVERIFY(box.text.startsWith(warning));
    }
    QCOMPARE(dialog.selectedProjectName(), created);
    if (created.isEmpty()) {
        QCOMPARE(QDir(presets()).entryList(QDir::Files).size(), before);
        return;
    }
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
    QTest::newRow("extension kept") << "Final.VCW" << "Final.VCW" << false;
    QTest::newRow("only spaces refused") << "    " << "" << true;
    QTest::newRow("empty answer") << "" << "" << false;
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
    QVERIFY(!QFileInfo::exists(QDir(presets()).filePath(QStringLiteral(".vcw"))));
    QCOMPARE(dialog.selectedProjectName(), renamed);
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
    dialog.duplicateProject();
    QCOMPARE(listed(dialog).count(QStringLiteral("Copy_Show.vcw")), 1);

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
    writeFile(target, "older content");
    ScriptedManager dialog;
    select(dialog, QStringLiteral("Show.vcw"));
    dialog.m_exportPath = target;
    dialog.exportProject();
    QCOMPARE(readAll(target), readAll(QDir(presets()).filePath(QStringLiteral("Show.vcw"))));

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

    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    dialog.importProject();
    QCOMPARE(box.title, QStringLiteral("Import Project"));
    QCOMPARE(box.text, QStringLiteral("This project already exists."));
}

OTVP_TEST_MAIN(TestProjectManagerDialog)
#include "tst_projectmanagerdialog.moc"
