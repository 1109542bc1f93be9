/*
 * Checks that running out of disk space costs the user nothing that was already saved. Each test
 * fills a small file system mounted over the projects folder, then tries a save, a quit, a first
 * start or an export, and looks at what is left on disk and in the widgets. init() sets up the
 * environment, mounts the disk and writes two shows while there is still room, and cleanup() takes
 * this down in reverse. A message box blocks the call that opens it, so its answer is armed before
 * the action that raises it.
 */
#include "base/datafolder.h"
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"
#include "project/projectmanagerdialog.h"
#include "support/modalanswer.h"
#include "support/smalldisk.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Saving onto a real full file system: a tmpfs of a few megabytes mounted over
// the projects folder and filled up.
namespace {

// The English text for ENOSPC. Finding it in a message proves that the system's own reason reached
// the user.
constexpr const char *NoSpace = "No space left on device";

QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds one 1 x 2 board without buttons, named after the show: "Show" gives "Show board", by
// which a test can tell that this project was loaded.
ProjectDocument smallShow(const QString &p_name)
{
    ProjectDocument document;
    document.name = p_name;
    ProjectBoard board;
    board.name = p_name + QStringLiteral(" board");
    board.rows = 1;
    board.columns = 2;
    document.boards << board;
    return document;
}

// The project manager with the export target given by the test.
class ExportingManager : public ProjectManagerDialog
{
public:
    // Has to be set before exportProject() runs, since askExportPath() hands it out as it is.
    QString m_target;

protected:
    QString askExportPath(const QString &) override { return m_target; }
};

} // namespace

class TestProjectDisk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writerOnFullDiskKeepsTheFile();
    void saveOnFullDiskKeepsTheProject_data();
    void saveOnFullDiskKeepsTheProject();
    void saveAndExitOnFullDiskKeepsTheWindowOpen();
    void firstStartOnFullDiskLeavesNoBrokenTemplate();
    void exportOnFullDiskKeepsTheTarget();

private:
    QString presets() const { return DataFolder::filePath(QStringLiteral("presets")); }
    QString preset(const QString &p_name) const { return QDir(presets()).filePath(p_name); }

    // Declared before the disk, so that even without cleanup() the disk would be destroyed first.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SmallDisk> m_disk;
};

void TestProjectDisk::init()
{
    // The tests close windows while the program has to go on; by default Qt quits once the last
    // one is closed.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    ProjectLifecycle::preparePictures();
    // Mounted before the shows are written, so that they lie on the small disk and a later save
    // meets its limit.
    m_disk = std::make_unique<SmallDisk>(presets());
    QVERIFY2(m_disk->isMounted(), qPrintable(QStringLiteral("a tmpfs cannot be mounted here: ") + m_disk->error()));
    QVERIFY(ProjectFileWriter::writeFile(preset(QStringLiteral("Show.vcw")), smallShow(QStringLiteral("Show"))));
    QVERIFY(ProjectFileWriter::writeFile(preset(QStringLiteral("Other.vcw")), smallShow(QStringLiteral("Other"))));
}

void TestProjectDisk::cleanup()
{
    // The disk is mounted on a folder inside the data folder, so it goes before the environment
    // does.
    m_disk.reset();
    m_env.reset();
}

void TestProjectDisk::writerOnFullDiskKeepsTheFile()
{
    const QByteArray before = readAll(preset(QStringLiteral("Show.vcw")));
    // readAll() also returns nothing for a file it cannot open, so an empty start value would let
    // the comparison below pass with the file gone.
    QVERIFY(!before.isEmpty());
    QVERIFY(m_disk->fill());
    QString error;
    QVERIFY(!ProjectFileWriter::writeFile(preset(QStringLiteral("Show.vcw")), smallShow(QStringLiteral("Changed")),
                                          &error));
    QCOMPARE(error, QString::fromLatin1(NoSpace));
    QCOMPARE(readAll(preset(QStringLiteral("Show.vcw"))), before);
    // The two shows and the file taking up the space. Hidden files are counted too, so a temporary
    // file left behind by the failed write would make it four.
    QCOMPARE(QDir(presets()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestProjectDisk::saveOnFullDiskKeepsTheProject_data()
{
    // False saves directly; true reaches the save through the question asked before another
    // project is loaded.
    QTest::addColumn<bool>("beforeLoading");
    QTest::newRow("save") << false;
    QTest::newRow("save before loading") << true;
}

void TestProjectDisk::saveOnFullDiskKeepsTheProject()
{
    QFETCH(bool, beforeLoading);
    BoardSelector boards;
    QComboBox selector;
    ProjectLifecycle lifecycle(&boards, &selector, nullptr);
    lifecycle.refreshProjectList();
    QVERIFY(lifecycle.loadPreset(QStringLiteral("Show.vcw")));
    const QByteArray before = readAll(preset(QStringLiteral("Show.vcw")));
    // Changes the project in memory, so that it differs from the file and there is something to
    // lose.
    boards.addBoard(QStringLiteral("Unsaved"));
    QVERIFY(m_disk->fill());

    MessageBoxRecord question;
    MessageBoxRecord failure;
    if (beforeLoading) {
        // Two boxes follow each other inside one loadPreset() call. The second answer is therefore
        // armed while the first box is being answered with Yes; there is no later point at which
        // the test has control.
        answerNextMessageBoxWith(
            [&failure](QMessageBox *p_box) {
                answerNextMessageBox(QMessageBox::Ok, &failure);
                return p_box->button(QMessageBox::Yes);
            },
            &question);
        QVERIFY(!lifecycle.loadPreset(QStringLiteral("Other.vcw")));
        QCOMPARE(question.text, QStringLiteral("Save current project before loading a new one?"));
        QCOMPARE(failure.title, QStringLiteral("Save Project"));
    } else {
        answerNextMessageBox(QMessageBox::Ok, &failure);
        QVERIFY(!lifecycle.savePreset());
        QCOMPARE(failure.title, QStringLiteral("Save Preset"));
    }
    QVERIFY2(failure.text.contains(QLatin1String(NoSpace)), qPrintable(failure.text));
    // This wording belongs to a successful save and must not turn up beside the error.
    QVERIFY(!failure.text.contains(QStringLiteral("recorded and updated")));
    QCOMPARE(readAll(preset(QStringLiteral("Show.vcw"))), before);
    QCOMPARE(lifecycle.currentProjectName(), QStringLiteral("Show.vcw"));
    // The added board is the last one. Finding it there shows that the failed save neither dropped
    // the change nor let the other project replace it.
    QCOMPARE(boards.boardName(boards.boardCount() - 1), QStringLiteral("Unsaved"));
    QCOMPARE(selector.currentText(), QStringLiteral("Show.vcw"));
}

void TestProjectDisk::saveAndExitOnFullDiskKeepsTheWindowOpen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    auto *boards = window.findChild<BoardSelector *>();
    QVERIFY(selector && boards);
    MessageBoxRecord question;
    // Changing the selector loads the project at once and asks about the current one; No leaves
    // that one unsaved.
    answerNextMessageBox(QMessageBox::No, &question);
    selector->setCurrentText(QStringLiteral("Show.vcw"));
    QVERIFY(question.seen);
    QCOMPARE(boards->boardName(0), QStringLiteral("Show board"));
    const QByteArray before = readAll(preset(QStringLiteral("Show.vcw")));
    boards->addBoard(QStringLiteral("Unsaved"));
    QVERIFY(m_disk->fill());

    MessageBoxRecord quit;
    MessageBoxRecord failure;
    answerNextMessageBoxWith(
        [&failure](QMessageBox *p_box) -> QAbstractButton * {
            answerNextMessageBox(QMessageBox::Ok, &failure);
            // The button is found by its raw text, in which Qt writes a literal ampersand as two.
            for (QAbstractButton *button : p_box->buttons()) {
                if (button->text() == QLatin1String("Save && Exit"))
                    return button;
            }
            return nullptr;
        },
        &quit);
    window.close();
    QCOMPARE(quit.title, QStringLiteral("Quit OTVP"));
    QVERIFY(failure.seen);
    QVERIFY2(failure.text.contains(QLatin1String(NoSpace)), qPrintable(failure.text));
    QVERIFY(window.isVisible());
    QCOMPARE(readAll(preset(QStringLiteral("Show.vcw"))), before);

    // The refused close left the project unsaved, so closing again asks again, and this time the
    // window may go.
    MessageBoxRecord leave;
    answerNextMessageBox(QStringLiteral("Exit without saving"), &leave);
    window.close();
    QVERIFY(leave.seen);
}

void TestProjectDisk::firstStartOnFullDiskLeavesNoBrokenTemplate()
{
    const QString blank = preset(QLatin1String(ProjectLifecycle::BlankProjectName));
    // Filled before the first start, so the blank project cannot be written when it is first
    // needed.
    QVERIFY(m_disk->fill());
    {
        BoardSelector boards;
        QComboBox selector;
        ProjectLifecycle lifecycle(&boards, &selector, nullptr);
        QList<pad *> emergency;
        ProjectLifecycle::Hooks hooks;
        // Collects the pads passed to the hook; the last one must hold the emergency picture.
        hooks.setEmergencyPad = [&emergency](pad *p_pad) { emergency << p_pad; };
        lifecycle.setHooks(hooks);
        MessageBoxRecord failure;
        answerNextMessageBox(QMessageBox::Ok, &failure);
        lifecycle.loadInitialProject();
        QCOMPARE(failure.title, QStringLiteral("Project Initialization"));
        QVERIFY2(failure.text.contains(blank) && failure.text.contains(QLatin1String(NoSpace)),
                 qPrintable(failure.text));
        QVERIFY(!QFileInfo::exists(blank));
        // The desk still gets its board, emergency and colour bars.
        QCOMPARE(boards.boardCount(), 1);
        QVERIFY(boards.boardAt(0)->colorBarsPad()->isImage());
        QVERIFY(!emergency.isEmpty() && emergency.last()->hasMedia());
    }
    // With room again, a fresh lifecycle must start normally. A truncated template from the first
    // attempt would be found and read here, which is why none may remain.
    QVERIFY(m_disk->free());
    BoardSelector boards;
    QComboBox selector;
    ProjectLifecycle lifecycle(&boards, &selector, nullptr);
    QSignalSpy loaded(&lifecycle, &ProjectLifecycle::projectLoaded);
    lifecycle.loadInitialProject();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(lifecycle.currentProjectName(), QLatin1String(ProjectLifecycle::BlankProjectName));
    QVERIFY(readAll(blank).contains("<Preset Name=\"_BlankProject\" SoundBoards=\"0\"/>"));
}

void TestProjectDisk::exportOnFullDiskKeepsTheTarget()
{
    // The target lies below the mounted folder, so the export runs into the same full disk.
    const QString target = QDir(presets()).filePath(QStringLiteral("out/Shared.vcw"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    {
        QFile older(target);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older content");
    }
    QVERIFY(m_disk->fill());
    ExportingManager dialog;
    dialog.m_target = target;
    const auto items = dialog.projectList()->findItems(QStringLiteral("Show.vcw"), Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // exportProject() works on the selected entry, so one has to be current.
    dialog.projectList()->setCurrentItem(items.first());
    MessageBoxRecord failure;
    answerNextMessageBox(QMessageBox::Ok, &failure);
    dialog.exportProject();
    QCOMPARE(failure.title, QStringLiteral("Export Project"));
    QVERIFY2(failure.text.contains(QLatin1String(NoSpace)), qPrintable(failure.text));
    QCOMPARE(readAll(target), QByteArray("older content"));
}

// The test class is declared in a .cpp file, so its moc output is included right below.
OTVP_TEST_MAIN(TestProjectDisk)
#include "tst_projectdisk.moc"
