/*
 * Drives a real main window through its project selector, project manager and save button. Dialogs
 * block the call that opens them, so each answer is queued before the action that needs it. Each
 * test starts from a Show.vcw written to a fresh environment before the window is built. One test
 * sends a remote command from inside the load question and expects a refusal; the other renames
 * the loaded project and follows an unsaved board into the renamed file. The exit question is
 * answered in cleanup, so that the window can close between tests.
 */
#include "base/datafolder.h"
#include "app/mainwindow.h"
#include "remote/remotecontrol.h"
#include "cartwall/boardselector.h"
#include "project/projectfilewriter.h"
#include "project/projectmanagerdialog.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QJsonObject>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The project's life in the real window: its selector, the project manager
// and the remote control while a load asks its question.
namespace {

// A file that can't be opened reads as empty, so a search for text in a missing file fails instead
// of passing.
QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Works the project manager as the operator does, then closes it.
template<typename Work>
void inNextProjectManager(Work p_work)
{
    // The work is captured by value because the dialog opens only after this function has
    // returned. Clicking the close button ends the dialog, which lets the click that opened it
    // return to the test.
    answerNextModal<ProjectManagerDialog>([p_work](ProjectManagerDialog *p_dialog) {
        p_work(p_dialog);
        p_dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    });
}

} // namespace

class TestProjectWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void remoteIsRefusedWhileTheLoadQuestionIsOpen();
    void renamingTheLoadedProjectKeepsItsEdits();

private:
    QString preset(const QString &p_name) const
    {
        return QDir(DataFolder::filePath(QStringLiteral("presets"))).filePath(p_name);
    }
    void openShow();

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainWindow> m_window;
    // Owned by the window, like the boards below: the pointers are good only until cleanup()
    // destroys it, and init() looks them up again for the next test.
    QComboBox *m_selector = nullptr;
    BoardSelector *m_boards = nullptr;
};

void TestProjectWindow::init()
{
    // Qt by default asks the application to quit when its last window closes, which cleanup() does
    // after each test.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    QVERIFY(QDir().mkpath(DataFolder::filePath(QStringLiteral("presets"))));
    ProjectDocument show;
    show.name = QStringLiteral("Show");
    show.boards << ProjectBoard{QStringLiteral("Show board"), 1, 2, QColor(), {}, {}};
    QVERIFY(ProjectFileWriter::writeFile(preset(QStringLiteral("Show.vcw")), show));
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_selector = m_window->findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    m_boards = m_window->findChild<BoardSelector *>();
    QVERIFY(m_selector && m_boards && m_window->findChild<RemoteControl *>());
}

void TestProjectWindow::cleanup()
{
    // If init() failed before building the window there is nothing to close, and an answer queued
    // anyway would wait for a box that never comes.
    if (m_window) {
        MessageBoxRecord quit;
        answerNextMessageBox(QStringLiteral("Exit without saving"), &quit);
        m_window->close();
    }
    m_window.reset();
    m_env.reset();
}

void TestProjectWindow::openShow()
{
    MessageBoxRecord question;
    answerNextMessageBox(QMessageBox::No, &question);
    // The load runs inside this call, question included, so the record and the board can be
    // checked as soon as it returns.
    m_selector->setCurrentText(QStringLiteral("Show.vcw"));
    QVERIFY(question.seen);
    QCOMPARE(m_boards->boardName(0), QStringLiteral("Show board"));
}

void TestProjectWindow::remoteIsRefusedWhileTheLoadQuestionIsOpen()
{
    RemoteControl *remote = m_window->findChild<RemoteControl *>();
    const QJsonObject fire{{QStringLiteral("command"), QStringLiteral("fire")},
                           {QStringLiteral("board"), 0},
                           {QStringLiteral("row"), 0},
                           {QStringLiteral("column"), 0}};
    RemoteApi::Reply during;
    MessageBoxRecord question;
    answerNextMessageBoxWith(
        [remote, fire, &during](QMessageBox *p_box) {
            // The command runs while the box is still open; the No button is returned, and the
            // question answered, only afterwards. The reply is written by reference into a local
            // that outlives the box.
            during = remote->execute(fire, QStringLiteral("test 127.0.0.1:9"));
            return p_box->button(QMessageBox::No);
        },
        &question);
    m_selector->setCurrentText(QStringLiteral("Show.vcw"));
    QCOMPARE(question.text, QStringLiteral("Save current project before loading a new one?"));
    // 423 is the HTTP status "Locked", the refusal expected while the question stands.
    QCOMPARE(during.status, 423);
    QCOMPARE(m_boards->boardName(0), QStringLiteral("Show board"));
    // Once the question is answered the remote is heard again.
    QVERIFY(remote->execute(fire, QStringLiteral("test 127.0.0.1:9")).status != 423);
}

void TestProjectWindow::renamingTheLoadedProjectKeepsItsEdits()
{
    openShow();
    auto *manager = m_window->findChild<QToolButton *>(QStringLiteral("presetManagerButton"));
    QVERIFY(manager);
    // Closing the manager leaves the selector on the loaded project.
    inNextProjectManager([](ProjectManagerDialog *) {});
    manager->click();
    QCOMPARE(m_selector->currentText(), QStringLiteral("Show.vcw"));

    // This board exists only in the window. The file on disk lacks it, so a reload during the
    // rename would lose it.
    m_boards->addBoard(QStringLiteral("Unsaved"));
    // A question to load would be answered Yes, as the operator did when the old
    // file came back; without one, this answers the save's box further down.
    MessageBoxRecord unexpected;
    answerNextMessageBox(QMessageBox::Yes, &unexpected);
    inNextProjectManager([](ProjectManagerDialog *p_dialog) {
        const auto items = p_dialog->projectList()->findItems(QStringLiteral("Show.vcw"), Qt::MatchExactly);
        // Without the item there is no rename: the manager is still closed and the check for
        // Late.vcw fails, instead of the test hanging on a dialog.
        if (items.isEmpty())
            return;
        p_dialog->projectList()->setCurrentItem(items.first());
        // The name is asked for inside the rename button's click, so its answer is queued first.
        // The text has no extension, yet the selector is expected to show Late.vcw.
        answerNextModal<QInputDialog>([](QInputDialog *p_input) {
            p_input->setTextValue(QStringLiteral("Late"));
            p_input->accept();
        });
        p_dialog->findChild<QPushButton *>(QStringLiteral("renameProjectButton"))->click();
    });
    manager->click();
    QCOMPARE(m_selector->currentText(), QStringLiteral("Late.vcw"));
    // A new board goes to the end, so the last one tells whether the edit survived; after a reload
    // it would be "Show board".
    QCOMPARE(m_boards->boardName(m_boards->boardCount() - 1), QStringLiteral("Unsaved"));
    QVERIFY(!QFileInfo::exists(preset(QStringLiteral("Show.vcw"))));

    auto *save = m_window->findChild<QToolButton *>(QStringLiteral("savePresetButton"));
    QVERIFY(save);
    // The first box after the rename is the save's own, not a question to load.
    save->click();
    // Retried, since the save's box may be answered after the click has returned.
    QTRY_VERIFY(unexpected.seen);
    QCOMPARE(unexpected.title, QStringLiteral("Save Preset"));
    QCOMPARE(unexpected.text, QStringLiteral("Project recorded and updated!"));
    QVERIFY(readAll(preset(QStringLiteral("Late.vcw"))).contains("Name=\"Unsaved\""));
    // Checked again after the save, which must write under the new name and not bring the old file
    // back.
    QVERIFY(!QFileInfo::exists(preset(QStringLiteral("Show.vcw"))));
}

OTVP_TEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
