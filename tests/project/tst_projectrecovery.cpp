// Autosave for recovery: what is written beside the project and when, and
// that the project file itself is never written.
#include "cartwall/boardselector.h"
#include "project/projectlifecycle.h"
#include "project/projectrecovery.h"
#include "support/modalanswer.h"
#include "support/projectfiles.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using ProjectFiles::boardNamesIn;
using ProjectFiles::readAll;

const QByteArray ShowBytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Preset Name=\"Show\" SoundBoards=\"1\">\n"
                             "    <Board Name=\"Opening\" Rows=\"2\" Columns=\"2\" Color=\"#205080\"/>\n"
                             "</Preset>\n";

} // namespace

class TestProjectRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unchangedShowWritesNothing();
    void changeIsWrittenBesideTheProject();
    void endingCleanlyRemovesTheRecovery_data();
    void endingCleanlyRemovesTheRecovery();
    void undoneChangeRemovesTheRecovery();
    void heldRecoveryIsNeitherWrittenNorRemoved();
    void pendingProjectsListsLeftRecoveries();

private:
    QString presets() const { return m_lifecycle->presetsDir(); }
    QString showPath() const { return m_lifecycle->presetPath(QStringLiteral("Show.vcw")); }
    QString recoveryPath() const { return ProjectRecovery::recoveryPathOf(showPath()); }

    // Destruction runs in reverse order of declaration, so even without cleanup() the recovery
    // goes before the lifecycle and the boards whose raw pointers it was given, and the
    // environment goes last.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<BoardSelector> m_boards;
    std::unique_ptr<QComboBox> m_combo;
    std::unique_ptr<ProjectLifecycle> m_lifecycle;
    std::unique_ptr<ProjectRecovery> m_recovery;
};

void TestProjectRecovery::init()
{
    // The environment and its redirected settings come first, so that every object built below
    // starts with them already in place.
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    ProjectLifecycle::preparePictures();
    m_boards = std::make_unique<BoardSelector>();
    m_combo = std::make_unique<QComboBox>();
    m_lifecycle = std::make_unique<ProjectLifecycle>(m_boards.get(), m_combo.get(), nullptr);
    m_recovery = std::make_unique<ProjectRecovery>(m_lifecycle.get(), m_boards.get());
    QVERIFY(QDir().mkpath(presets()));
    // The project has to be on disk before loadInitialProject() names it. Closing the file flushes
    // the bytes, so the load reads the whole text and not a part still held in the buffer.
    QFile show(showPath());
    QVERIFY(show.open(QIODevice::WriteOnly));
    QVERIFY(show.write(ShowBytes) == ShowBytes.size());
    show.close();
    m_lifecycle->loadInitialProject(QStringLiteral("Show.vcw"));
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("Show.vcw"));
}

void TestProjectRecovery::cleanup()
{
    // Reverse order of init(): the recovery holds pointers to the lifecycle and the boards, and
    // the lifecycle to the combo and the boards. After the "program ends" row the recovery is
    // already null, and resetting an empty pointer does nothing.
    m_recovery.reset();
    m_lifecycle.reset();
    m_combo.reset();
    m_boards.reset();
    m_env.reset();
}

void TestProjectRecovery::unchangedShowWritesNothing()
{
    QSignalSpy written(m_recovery.get(), &ProjectRecovery::recoveryWritten);
    // No timer is waited for: calling autosave() directly fixes the moment, so a count of zero
    // means the call had nothing to write, not that it had yet to run.
    m_recovery->autosave();
    QCOMPARE(written.count(), 0);
    QVERIFY(!QFileInfo::exists(recoveryPath()));
}

void TestProjectRecovery::changeIsWrittenBesideTheProject()
{
    QSignalSpy written(m_recovery.get(), &ProjectRecovery::recoveryWritten);
    m_boards->addBoard(QStringLiteral("Added on air"));
    m_recovery->autosave();
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.first().first().toString(), recoveryPath());
    QCOMPARE(boardNamesIn(recoveryPath()), QStringList({"Opening", "Added on air"}));
    // Compared byte for byte rather than by board names, so even a rewrite with the same content
    // but other formatting would fail.
    QCOMPARE(readAll(showPath()), ShowBytes);
    // The same state again is not written again.
    m_recovery->autosave();
    QCOMPARE(written.count(), 1);
    QVERIFY(ProjectRecovery::pendingProjects(presets()).contains(QStringLiteral("Show.vcw")));
}

void TestProjectRecovery::endingCleanlyRemovesTheRecovery_data()
{
    QTest::addColumn<QString>("ending");
    // The label is for the report; the value picks the branch in the test. A value other than
    // "save" or "load" falls through to the last branch, which ends the program's part.
    QTest::newRow("save") << QStringLiteral("save");
    QTest::newRow("another show loaded") << QStringLiteral("load");
    QTest::newRow("program ends") << QStringLiteral("end");
}

void TestProjectRecovery::endingCleanlyRemovesTheRecovery()
{
    QFETCH(QString, ending);
    m_boards->addBoard(QStringLiteral("Added on air"));
    m_recovery->autosave();
    QVERIFY(QFileInfo::exists(recoveryPath()));
    if (ending == QLatin1String("save")) {
        MessageBoxRecord saved;
        // The answer is prepared before savePreset(), because the box opens inside that call and
        // would otherwise wait for an operator.
        answerNextMessageBox(QMessageBox::Ok, &saved);
        QVERIFY(m_lifecycle->savePreset());
        QVERIFY(saved.seen);
        QCOMPARE(boardNamesIn(showPath()), QStringList({"Opening", "Added on air"}));
    } else if (ending == QLatin1String("load")) {
        MessageBoxRecord question;
        // No declines to save, so the added board is given up: the project keeps its original
        // bytes and the recovery goes as well.
        answerNextMessageBox(QMessageBox::No, &question);
        QVERIFY(m_lifecycle->loadPreset(QString::fromLatin1(ProjectLifecycle::BlankProjectName)));
        QVERIFY(question.seen);
        QCOMPARE(readAll(showPath()), ShowBytes);
    } else {
        // Destroying the recovery object stands in for the program's end.
        m_recovery.reset();
    }
    QVERIFY(!QFileInfo::exists(recoveryPath()));
}

void TestProjectRecovery::undoneChangeRemovesTheRecovery()
{
    m_boards->addBoard(QStringLiteral("Added on air"));
    m_recovery->autosave();
    QVERIFY(QFileInfo::exists(recoveryPath()));
    m_boards->removeBoardWithoutConfirmation(2); // the second board's tab: boards start at tab 1
    // The boards now match the loaded project again, so this call has to delete the earlier file,
    // not merely skip writing.
    m_recovery->autosave();
    QVERIFY(!QFileInfo::exists(recoveryPath()));
}

void TestProjectRecovery::heldRecoveryIsNeitherWrittenNorRemoved()
{
    const QByteArray left = ShowBytes;
    QFile file(recoveryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(left) == left.size());
    file.close();
    // hold() takes the project's file name, not the path of the recovery, and is called before the
    // change so that no autosave comes first.
    m_recovery->hold(QStringLiteral("Show.vcw"));
    m_boards->addBoard(QStringLiteral("Added on air"));
    // Both ways of touching the file are tried: a changed show would make autosave() write it, and
    // destroying the object would remove it, as the "program ends" row shows. Only the hold keeps
    // its bytes.
    m_recovery->autosave();
    m_recovery.reset();
    QCOMPARE(readAll(recoveryPath()), left);
}

void TestProjectRecovery::pendingProjectsListsLeftRecoveries()
{
    // C.vcw lacks the suffix and must not be listed, nor may the Show.vcw that init() wrote. The
    // files are left empty, so a recovery has to be listed whatever it contains.
    for (const char *name : {"A.vcw.recovery", "B.vcw.recovery", "C.vcw"}) {
        QFile file(QDir(presets()).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList pending = ProjectRecovery::pendingProjects(presets());
    // Sorted so that the comparison doesn't depend on the order in which the folder is listed.
    pending.sort();
    QCOMPARE(pending, QStringList({"A.vcw", "B.vcw"}));
}

OTVP_TEST_MAIN(TestProjectRecovery)
#include "tst_projectrecovery.moc"
