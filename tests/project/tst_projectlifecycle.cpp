/*
 * Exercises loading, saving, listing and start-up repair of project files through
 * ProjectLifecycle. Each test writes small files into the presets folder of a fresh test
 * environment, then calls the lifecycle directly or changes the combo box, whose text signal
 * init() connects to loadPreset(). The results are read back from the boards, the combo box and
 * the files. Message boxes and dialogs are modal, so their answer has to be queued before the call
 * that opens them. The m_playing flag stands for playback and reaches the lifecycle through a
 * hook.
 */
#include "base/appsettings.h"
#include "base/datafolder.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectlifecycle.h"
#include "project/savepresetdialog.h"
#include "support/fifoguard.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QByteArray readAll(const QString &p_path)
{
    // A file that cannot be opened gives the same empty array as an empty one, so a check that
    // expects text to be absent says little unless the file is known to have content.
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types a name into the next save-as dialog and presses Save, or cancels it.
void answerSaveAs(const QString &p_name, bool p_save)
{
    // The lambda runs when the dialog appears, after this function has returned, so it captures by
    // value; a reference to p_name could dangle. Clicking the real button sends the name through
    // the dialog's own checks.
    answerNextModal<SavePresetDialog>([p_name, p_save](SavePresetDialog *dialog) {
        dialog->lineEdit()->setText(p_name);
        dialog->buttonBox()->button(p_save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

class TestProjectLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sortsProjectNames_data();
    void sortsProjectNames();
    void refreshFillsSelectorWithoutLoading();
    void startupCreatesAndLoadsBlankProject();
    void loadRefusedWhilePlaying();
    void failedLoadKeepsOpenShowAndItsFile();
    void askingToSaveWritesCurrentProject_data();
    void askingToSaveWritesCurrentProject();
    void blankProjectSavesThroughSaveAs_data();
    void blankProjectSavesThroughSaveAs();
    void saveAsDialogRefusesNames_data();
    void saveAsDialogRefusesNames();
    void fallbackContentReachesEveryBoard();
    void boardPreparationLoadsHiddenPads();
    void brokenStartProjectStillGivesTheRequiredBoard_data();
    void brokenStartProjectStillGivesTheRequiredBoard();
    void interruptedSaveCopiesAreCleanedAtStart();
    void selectorShowsTheLoadedProject();
    void reloadOfModifiedProjectAsksFirst_data();
    void reloadOfModifiedProjectAsksFirst();
    void saveAsRefusesNamesOutsideTheFolder_data();
    void saveAsRefusesNamesOutsideTheFolder();
    void loadRefusedWhenPlayingStartsDuringTheQuestion();
    void blankTemplateIsNeverOverwritten_data();
    void blankTemplateIsNeverOverwritten();

private:
    // Worked out on each call and not stored, because init() sets up a new environment for every
    // test.
    QString presets() const { return DataFolder::filePath(QStringLiteral("presets")); }
    void writeProject(const QString &p_name, const QByteArray &p_bytes);

    // The order of these members matters: they are destroyed in reverse, so the lifecycle goes
    // before the combo box and the selector it points to, as in cleanup().
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<BoardSelector> m_selector;
    std::unique_ptr<QComboBox> m_combo;
    std::unique_ptr<ProjectLifecycle> m_lifecycle;
    // Read through the isPlaying hook at the moment the lifecycle asks, so a test can change it
    // even while a question is open.
    bool m_playing = false;
};

void TestProjectLifecycle::initTestCase()
{
    if (!TestMedia::exists(TestMedia::StillJpeg))
        QFAIL("test media missing");
}

void TestProjectLifecycle::init()
{
    // The environment is set up and the settings redirected before any object under test exists,
    // so none of them can pick up the user's own settings while being built.
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    ProjectLifecycle::preparePictures();
    m_selector = std::make_unique<BoardSelector>();
    m_combo = std::make_unique<QComboBox>();
    m_lifecycle = std::make_unique<ProjectLifecycle>(m_selector.get(), m_combo.get(), nullptr);
    // Qt Test runs all test functions on one object, so a true left by an earlier test would make
    // the next load fail.
    m_playing = false;
    ProjectLifecycle::Hooks hooks;
    hooks.isPlaying = [this] { return m_playing; };
    m_lifecycle->setHooks(hooks);
    // From here on a change of the combo text is a request to load. The signal's text becomes the
    // project name and the bool result is dropped, so tests that use the combo box check the state
    // afterwards.
    connect(m_combo.get(), &QComboBox::currentTextChanged, m_lifecycle.get(), &ProjectLifecycle::loadPreset);
}

void TestProjectLifecycle::cleanup()
{
    // The lifecycle holds raw pointers to the combo box and the selector, so it has to go first.
    // The environment goes last, once nothing uses its folders.
    m_lifecycle.reset();
    m_combo.reset();
    m_selector.reset();
    m_env.reset();
}

void TestProjectLifecycle::writeProject(const QString &p_name, const QByteArray &p_bytes)
{
    QDir().mkpath(presets());
    QFile file(QDir(presets()).filePath(p_name));
    // A failed QVERIFY returns only from this helper. The test is marked as failed, but the
    // calling function carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(p_bytes);
}

void TestProjectLifecycle::sortsProjectNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Plain code order would give A, _BlankProject, _a, b, since "A" (0x41) comes before "_"
    // (0x5f). The expected order puts the underscore names first and ignores case within both
    // groups.
    QTest::newRow("system names first")
        << QStringList{"b.vcw", "_BlankProject.vcw", "A.vcw", "_a.vcw"}
        << QStringList{"_a.vcw", "_BlankProject.vcw", "A.vcw", "b.vcw"};
    // "show.vcw" comes before "SHOW1.vcw" because, with case ignored, the first difference is "."
    // (0x2e) against "1" (0x31). A case-sensitive sort would put show.vcw last.
    QTest::newRow("case folded") << QStringList{"show.vcw", "Show2.vcw", "SHOW1.vcw", "Apple.vcw"}
                                 << QStringList{"Apple.vcw", "show.vcw", "SHOW1.vcw", "Show2.vcw"};
}

void TestProjectLifecycle::sortsProjectNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(ProjectLifecycle::sortedProjectNames(names), sorted);
}

void TestProjectLifecycle::refreshFillsSelectorWithoutLoading()
{
    // The content "x" is not a project, yet these files must be listed: the list goes by name and
    // file type and does not parse. The text file and the folder named like a project must both be
    // left out.
    writeProject(QStringLiteral("zeta.vcw"), "x");
    writeProject(QStringLiteral("_BlankProject.vcw"), "x");
    writeProject(QStringLiteral("Alpha.vcw"), "x");
    writeProject(QStringLiteral("notes.txt"), "x");
    QVERIFY(QDir().mkpath(QDir(presets()).filePath(QStringLiteral("folder.vcw"))));
    QSignalSpy changes(m_combo.get(), &QComboBox::currentTextChanged);
    m_lifecycle->refreshProjectList();
    // A QComboBox normally emits this signal when its first item is added. As init() connects it
    // to loadPreset(), a single emission during the refresh would start a load that nobody asked
    // for.
    QCOMPARE(changes.count(), 0);
    QStringList items;
    for (int i = 0; i < m_combo->count(); ++i)
        items << m_combo->itemText(i);
    QCOMPARE(items, (QStringList{"_BlankProject.vcw", "Alpha.vcw", "zeta.vcw"}));
    // The drop-down is made as long as the list, here three entries, so that no project needs
    // scrolling.
    QCOMPARE(m_combo->maxVisibleItems(), 3);
}

void TestProjectLifecycle::startupCreatesAndLoadsBlankProject()
{
    QSignalSpy loaded(m_lifecycle.get(), &ProjectLifecycle::projectLoaded);
    m_lifecycle->loadInitialProject();
    const QByteArray blank = readAll(QDir(presets()).filePath(QStringLiteral("_BlankProject.vcw")));
    // The template on disk holds no boards, while the show loaded from it has one: Board 1 is
    // added after reading and is not written back to the file.
    QVERIFY(blank.contains("<Preset Name=\"_BlankProject\" SoundBoards=\"0\"/>"));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("_BlankProject.vcw"));
    QCOMPARE(m_selector->boardCount(), 1);
    QCOMPARE(m_selector->boardName(0), QStringLiteral("Board 1"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("_BlankProject.vcw"));
    QVERIFY(QFileInfo(DataFolder::filePath(QLatin1String(ProjectLifecycle::ColorbarsFileName))).size() > 0);
    QVERIFY(QFileInfo(DataFolder::filePath(QLatin1String(ProjectLifecycle::EmergencyFileName))).size() > 0);
    QVERIFY(m_selector->boardAt(0)->colorBarsPad()->isImage());
}

void TestProjectLifecycle::loadRefusedWhilePlaying()
{
    writeProject(QStringLiteral("Show.vcw"), "<Preset Name=\"Show\"><Board Name=\"S\"/></Preset>");
    m_playing = true;
    // The box must be queued before loadPreset(), which does not return until its message has been
    // answered.
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    QVERIFY(!m_lifecycle->loadPreset(QStringLiteral("Show.vcw")));
    QCOMPARE(box.title, QStringLiteral("Playback"));
    // No project was loaded in this test, so an untouched selector has no boards and the current
    // name is still empty.
    QCOMPARE(m_selector->boardCount(), 0);
    QVERIFY(m_lifecycle->currentProjectName().isEmpty());
}

void TestProjectLifecycle::failedLoadKeepsOpenShowAndItsFile()
{
    writeProject(QStringLiteral("Good.vcw"),
                 "<Preset Name=\"Good\"><Board Name=\"Good board\" Rows=\"1\" Columns=\"2\"/></Preset>");
    // The text ends inside the Button tag, after the board Half has been opened. A reader that
    // filled the boards while parsing would leave Half in the show.
    writeProject(QStringLiteral("Broken.vcw"), "<Preset Name=\"Broken\"><Board Name=\"Half\"><Button Row=\"1\"");
    m_lifecycle->refreshProjectList();
    m_combo->setCurrentText(QStringLiteral("Good.vcw"));
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("Good.vcw"));
    const QByteArray goodBytes = readAll(QDir(presets()).filePath(QStringLiteral("Good.vcw")));

    MessageBoxRecord save;
    MessageBoxRecord failure;
    // The failure box is answered only once the question is gone.
    answerNextMessageBoxWith(
        [&failure](QMessageBox *p_box) {
            answerNextMessageBox(QMessageBox::Ok, &failure);
            return p_box->button(QMessageBox::No);
        },
        &save);
    // Runs the whole path: the combo box calls loadPreset(), the save question is answered with
    // No, reading fails and the failure box is confirmed. By then the combo box already shows
    // Broken.vcw, so it has to be set back to the project that is still open.
    m_combo->setCurrentText(QStringLiteral("Broken.vcw"));
    QVERIFY(save.seen);
    QVERIFY(failure.seen);
    QCOMPARE(failure.title, QStringLiteral("Load Preset"));
    QVERIFY(failure.text.startsWith(QStringLiteral("Unable to load preset:\n")));
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("Good.vcw"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("Good.vcw"));
    QCOMPARE(m_selector->boardCount(), 1);
    QCOMPARE(m_selector->boardName(0), QStringLiteral("Good board"));

    // The next save writes the show that stayed open, not a half-read one.
    MessageBoxRecord saved;
    answerNextMessageBox(QMessageBox::Ok, &saved);
    QVERIFY(m_lifecycle->savePreset());
    QCOMPARE(saved.text, QStringLiteral("Project recorded and updated!"));
    const QByteArray after = readAll(QDir(presets()).filePath(QStringLiteral("Good.vcw")));
    QVERIFY(after.contains("Name=\"Good board\""));
    QVERIFY(!after.contains("Half"));
    // Shows that the project file could be read before the failed load, as readAll() would also
    // return nothing for a missing file.
    QVERIFY(!goodBytes.isEmpty());
}

void TestProjectLifecycle::askingToSaveWritesCurrentProject_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void TestProjectLifecycle::askingToSaveWritesCurrentProject()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, written);
    writeProject(QStringLiteral("One.vcw"), "<Preset Name=\"One\"><Board Name=\"First\"/></Preset>");
    writeProject(QStringLiteral("Two.vcw"), "<Preset Name=\"Two\"><Board Name=\"Second\"/></Preset>");
    QVERIFY(m_lifecycle->loadPreset(QStringLiteral("One.vcw")));
    // The extra board makes the open show differ from One.vcw, so the file reveals whether it was
    // saved: it contains "Added" only after a Yes.
    m_selector->addBoard(QStringLiteral("Added"));

    MessageBoxRecord question;
    answerNextMessageBox(answer, &question);
    QVERIFY(m_lifecycle->loadPreset(QStringLiteral("Two.vcw")));
    QCOMPARE(question.title, QStringLiteral("Load Project"));
    QCOMPARE(question.text, QStringLiteral("Save current project before loading a new one?"));
    QCOMPARE(question.defaultButton, QStringLiteral("&Yes"));
    QCOMPARE(readAll(QDir(presets()).filePath(QStringLiteral("One.vcw"))).contains("Added"), written);
    // Both answers go on to load Two.vcw; No means only that the changes are not saved.
    QCOMPARE(m_selector->boardName(0), QStringLiteral("Second"));
}

void TestProjectLifecycle::blankProjectSavesThroughSaveAs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("fileName");
    // Spaces around the name are removed and the extension is added, so "  Evening  " becomes
    // Evening.vcw.
    QTest::newRow("name without extension") << "  Evening  " << true << "Evening.vcw";
    // An extension is recognised in any case and kept as typed, so this does not become
    // Late.VCW.vcw.
    QTest::newRow("extension in capitals") << "Late.VCW" << true << "Late.VCW";
    QTest::newRow("cancelled") << "Never" << false << "";
}

void TestProjectLifecycle::blankProjectSavesThroughSaveAs()
{
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(QString, fileName);
    m_lifecycle->loadInitialProject();
    QSignalSpy saved(m_lifecycle.get(), &ProjectLifecycle::projectSaved);
    answerSaveAs(typed, save);
    // The blank project is open, so savePreset() asks for a name instead of writing over the
    // template. Its result follows the dialog: false when cancelled.
    QCOMPARE(m_lifecycle->savePreset(), save);
    QCOMPARE(saved.count(), save ? 1 : 0);
    if (!save) {
        QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("_BlankProject.vcw"));
        // After a cancel the folder holds nothing but the blank template, so no file was created
        // under the typed name.
        QCOMPARE(QDir(presets()).entryList({QStringLiteral("*.vcw")}, QDir::Files).size(), 1);
        return;
    }
    QVERIFY(QFileInfo::exists(QDir(presets()).filePath(fileName)));
    // Saving under a new name also switches to it: later saves go to the new file, and the combo
    // box has to list and show it.
    QCOMPARE(m_lifecycle->currentProjectName(), fileName);
    QCOMPARE(m_combo->currentText(), fileName);
    QVERIFY(readAll(QDir(presets()).filePath(fileName)).contains("Name=\"Board 1\""));
}

void TestProjectLifecycle::saveAsDialogRefusesNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    // The name is trimmed before it is tested, so three spaces count as empty.
    QTest::newRow("empty") << "   " << "Please enter a preset name.";
    // "show" is completed to show.vcw and then compared without regard to case. On a file system
    // that ignores case, saving it would replace Show.vcw.
    QTest::newRow("existing in other case") << "show" << "This project already exists.";
    QTest::newRow("existing with extension") << "SHOW.vcw" << "This project already exists.";
    // The warnings quote the name with its extension already added, so the checks run on the final
    // file name and not on the text as typed.
    QTest::newRow("parent folder") << "../Escaped" << "A project name cannot contain \"/\" or \"\\\": \"../Escaped.vcw\".";
    QTest::newRow("absolute path") << "/elsewhere/Abs" << "A project name cannot contain \"/\" or \"\\\": \"/elsewhere/Abs.vcw\".";
    QTest::newRow("slash in a date") << "News 18/06" << "A project name cannot contain \"/\" or \"\\\": \"News 18/06.vcw\".";
    QTest::newRow("backslash") << "a\\b" << "A project name cannot contain \"/\" or \"\\\": \"a\\b.vcw\".";
    QTest::newRow("hidden file") << ".hidden" << "A project name cannot start with a dot: \".hidden.vcw\".";
}

void TestProjectLifecycle::saveAsDialogRefusesNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    SavePresetDialog dialog(nullptr, {QStringLiteral("_BlankProject.vcw"), QStringLiteral("Show.vcw")});
    QSignalSpy named(&dialog, &SavePresetDialog::savePresetAs);
    dialog.show();
    dialog.lineEdit()->setText(typed);
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    dialog.buttonBox()->button(QDialogButtonBox::Save)->click();
    // Runs the event loop until the box has been answered, so the test does not depend on whether
    // the warning opens during the click or shortly after it.
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Save Preset"));
    QCOMPARE(box.text, warning);
    QCOMPARE(named.count(), 0);
    // Rejected is also the result of a dialog that was never finished, so it is the visible window
    // that proves the dialog stayed open for another name.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestProjectLifecycle::fallbackContentReachesEveryBoard()
{
    m_selector->addBoard(QStringLiteral("A"));
    m_selector->addBoard(QStringLiteral("B"));
    // A chosen file of the user's own is used where it lies: the pads get its path, not that of a
    // copy.
    m_lifecycle->applyFallbackContent(TestMedia::path(TestMedia::StillPng));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(m_selector->boardAt(i)->fallbackPad()->filePath(), TestMedia::path(TestMedia::StillPng));

    // The default content is extracted again over a stale picture.
    const QString target = DataFolder::filePath(QLatin1String(ProjectLifecycle::EmergencyFileName));
    // QFile::copy() does not overwrite, so any picture already there has to go before the stale
    // one can take its place.
    QFile::remove(target);
    // Writing a project creates the presets folder and with it the data folder above, which must
    // exist for the copy below to succeed.
    writeProject(QStringLiteral("dummy.vcw"), "x");
    QVERIFY(QFile::copy(TestMedia::path(TestMedia::Text), target));
    m_lifecycle->applyFallbackContent(AppSettings::defaultFallbackContent());
    // The bytes have to match the built-in picture again, which proves that an existing file was
    // replaced and not simply accepted. The pad then names the extracted copy.
    QCOMPARE(readAll(target), readAll(AppSettings::defaultFallbackContent()));
    QCOMPARE(m_selector->boardAt(1)->fallbackPad()->filePath(), target);
}

void TestProjectLifecycle::boardPreparationLoadsHiddenPads()
{
    writeProject(QStringLiteral("Two.vcw"), "<Preset Name=\"Two\"><Board Name=\"A\"/><Board Name=\"B\"/></Preset>");
    QList<pad *> emergency;
    QList<pad *> colorbars;
    // These hooks replace the ones from init(), so isPlaying is not set in this test.
    ProjectLifecycle::Hooks hooks;
    hooks.setEmergencyPad = [&emergency](pad *p) { emergency << p; };
    hooks.setColorbarsPad = [&colorbars](pad *p) { colorbars << p; };
    int forgotten = 0;
    hooks.forgetProgramSource = [&forgotten] { ++forgotten; };
    m_lifecycle->setHooks(hooks);
    writeProject(QStringLiteral("Cut.vcw"), "<Preset Name=\"Cut\"><Board Name=\"A\">");
    // A file that breaks off must not reach the step that forgets the program source, because the
    // old boards stay in use.
    QVERIFY(!m_lifecycle->readProjectFile(QDir(presets()).filePath(QStringLiteral("Cut.vcw"))));
    QCOMPARE(forgotten, 0);
    QVERIFY(m_lifecycle->readProjectFile(QDir(presets()).filePath(QStringLiteral("Two.vcw"))));
    // The source is forgotten once for a load, not once for each board, while the pad hooks run
    // for both boards.
    QCOMPARE(forgotten, 1);
    QCOMPARE(emergency.size(), 2);
    // Boards are prepared in order, so the last emergency pad handed over belongs to board 1 and
    // the first colour bars pad to board 0.
    QCOMPARE(emergency.last(), m_selector->boardAt(1)->fallbackPad());
    QCOMPARE(colorbars.first(), m_selector->boardAt(0)->colorBarsPad());
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_selector->boardAt(i)->fallbackPad()->filePath(),
                 DataFolder::filePath(QLatin1String(ProjectLifecycle::EmergencyFileName)));
        QVERIFY(m_selector->boardAt(i)->colorBarsPad()->isImage());
    }
}

void TestProjectLifecycle::brokenStartProjectStillGivesTheRequiredBoard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("rewritten");
    // An empty or corrupt template is a regular file and gets written anew. A directory or a fifo
    // under that name is left alone and reported, but the show still receives its one board.
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("corrupt") << "corrupt" << true;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("fifo") << "fifo" << false;
}

void TestProjectLifecycle::brokenStartProjectStillGivesTheRequiredBoard()
{
    QFETCH(QString, kind);
    QFETCH(bool, rewritten);
    const QString blank = QDir(presets()).filePath(QLatin1String(ProjectLifecycle::BlankProjectName));
    QVERIFY(QDir().mkpath(presets()));
    // Set only in the fifo row, and kept to the end of the test so that the fifo exists throughout
    // the load. The null pointer later tells the other rows to skip the fifo check.
    std::unique_ptr<FifoGuard> fifo;
    if (kind == QLatin1String("empty"))
        writeProject(QLatin1String(ProjectLifecycle::BlankProjectName), QByteArray());
    else if (kind == QLatin1String("corrupt"))
        writeProject(QLatin1String(ProjectLifecycle::BlankProjectName), "<Preset Name=\"_Bl");
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(blank));
    else
        fifo = std::make_unique<FifoGuard>(blank);
    QList<pad *> emergency;
    QList<pad *> colorbars;
    ProjectLifecycle::Hooks hooks;
    hooks.setEmergencyPad = [&emergency](pad *p) { emergency << p; };
    hooks.setColorbarsPad = [&colorbars](pad *p) { colorbars << p; };
    m_lifecycle->setHooks(hooks);
    MessageBoxRecord failure;
    // Only the rows that cannot be repaired expect a message. For a rewritten template the start
    // has to go through without any box.
    if (!rewritten)
        answerNextMessageBox(QMessageBox::Ok, &failure);

    m_lifecycle->loadInitialProject();
    QCOMPARE(m_selector->boardCount(), 1);
    QVERIFY(m_selector->boardAt(0)->colorBarsPad()->isImage());
    QVERIFY(!m_selector->boardAt(0)->fallbackPad()->filePath().isEmpty());
    // Even without a readable project the hooks must end on the pads of the board that is shown;
    // otherwise emergency and colour bars would have no valid target.
    QVERIFY(!emergency.isEmpty() && emergency.last() == m_selector->boardAt(0)->fallbackPad());
    QVERIFY(!colorbars.isEmpty() && colorbars.last() == m_selector->boardAt(0)->colorBarsPad());
    if (rewritten) {
        QVERIFY(readAll(blank).contains("<Preset Name=\"_BlankProject\" SoundBoards=\"0\"/>"));
        QCOMPARE(m_lifecycle->currentProjectName(), QLatin1String(ProjectLifecycle::BlankProjectName));
        return;
    }
    QCOMPARE(failure.title, QStringLiteral("Project Initialization"));
    QVERIFY2(failure.text.contains(blank) && failure.text.contains(QStringLiteral("not a regular file")),
             qPrintable(failure.text));
    if (fifo)
        QCOMPARE(fifo->readersReleased(), 0);
}

void TestProjectLifecycle::interruptedSaveCopiesAreCleanedAtStart()
{
    // Four cases: Show.vcw exists, so its copy is dropped although its content differs. Lost.vcw
    // is missing and its copy is complete, so the copy takes that name. Half is cut short and is
    // deleted. The suffix "bak" does not look like the six-character endings, so that file stays.
    writeProject(QStringLiteral("Show.vcw"), "<Preset Name=\"Show\"><Board Name=\"Saved\"/></Preset>\n");
    writeProject(QStringLiteral("Show.vcw.aB3xYz"), "<Preset Name=\"Show\"><Board Name=\"Newer\"/></Preset>\n");
    writeProject(QStringLiteral("Lost.vcw.Qw12er"), "<Preset Name=\"Lost\"><Board Name=\"Only copy\"/></Preset>\n");
    writeProject(QStringLiteral("Half.vcw.zz99zz"), "<Preset Name=\"Half\"><Board Na");
    writeProject(QStringLiteral("notes.vcw.bak"), "kept");
    m_lifecycle->loadInitialProject();
    const QDir dir(presets());
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
             (QStringList{"_BlankProject.vcw", "Lost.vcw", "notes.vcw.bak", "Show.vcw"}));
    QVERIFY(readAll(dir.filePath(QStringLiteral("Show.vcw"))).contains("Saved"));
    QVERIFY(readAll(dir.filePath(QStringLiteral("Lost.vcw"))).contains("Only copy"));
    // The recovery has to run before the combo box is filled, or the rescued project would be
    // missing from the list until the next refresh.
    QVERIFY(m_combo->findText(QStringLiteral("Lost.vcw")) >= 0);
}

void TestProjectLifecycle::selectorShowsTheLoadedProject()
{
    writeProject(QStringLiteral("Alpha.vcw"), "<Preset Name=\"Alpha\"><Board Name=\"A\"/></Preset>");
    writeProject(QStringLiteral("Show.vcw"), "<Preset Name=\"Show\"><Board Name=\"S\"/></Preset>");
    m_lifecycle->refreshProjectList();
    m_combo->setCurrentText(QStringLiteral("Show.vcw"));
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("Show.vcw"));
    // A second refresh rebuilds the list while Show.vcw is open. It must keep that entry selected
    // and not fall back to Alpha.vcw, the first one.
    m_lifecycle->refreshProjectList();
    QCOMPARE(m_combo->currentText(), QStringLiteral("Show.vcw"));

    // A load refused while playing leaves the selector on the show that stays.
    m_playing = true;
    MessageBoxRecord refused;
    answerNextMessageBox(QMessageBox::Ok, &refused);
    // The combo box has already switched to Alpha.vcw when its signal reaches loadPreset(), so a
    // refusal must also put the old text back.
    m_combo->setCurrentText(QStringLiteral("Alpha.vcw"));
    QCOMPARE(refused.title, QStringLiteral("Playback"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("Show.vcw"));
    QCOMPARE(m_selector->boardName(0), QStringLiteral("S"));
}

void TestProjectLifecycle::reloadOfModifiedProjectAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("reloaded");
    // No means something else here than when changing projects: it cancels the reload and
    // loadPreset() returns false, whereas there it loads without saving.
    QTest::newRow("no keeps the edits") << QMessageBox::No << false;
    QTest::newRow("yes reloads") << QMessageBox::Yes << true;
}

void TestProjectLifecycle::reloadOfModifiedProjectAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, reloaded);
    writeProject(QStringLiteral("Show.vcw"), "<Preset Name=\"Show\"><Board Name=\"S\"/></Preset>");
    QVERIFY(m_lifecycle->loadPreset(QStringLiteral("Show.vcw")));
    QVERIFY(!m_lifecycle->isModified());
    m_selector->addBoard(QStringLiteral("Unsaved"));
    // Adding a board is enough to mark the project as modified, and a finished load clears the
    // mark again.
    QVERIFY(m_lifecycle->isModified());
    MessageBoxRecord question;
    answerNextMessageBox(answer, &question);
    QCOMPARE(m_lifecycle->loadPreset(QStringLiteral("Show.vcw")), reloaded);
    QCOMPARE(question.title, QStringLiteral("Load Project"));
    QVERIFY(question.text.contains(QStringLiteral("Show.vcw")));
    // Reloading discards edits, so No is the default button, and the text names the project
    // concerned.
    QCOMPARE(question.defaultButton, QStringLiteral("&No"));
    // With No, the board from the file and the added one remain, two in all; with Yes, only the
    // board from the file.
    QCOMPARE(m_selector->boardCount(), reloaded ? 1 : 2);
    QCOMPARE(m_lifecycle->isModified(), !reloaded);
}

void TestProjectLifecycle::saveAsRefusesNamesOutsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../Escaped";
    QTest::newRow("absolute") << (QDir::tempPath() + QStringLiteral("/Abs"));
    QTest::newRow("slash") << "News 18/06";
}

void TestProjectLifecycle::saveAsRefusesNamesOutsideTheFolder()
{
    QFETCH(QString, name);
    m_lifecycle->loadInitialProject();
    MessageBoxRecord box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    QSignalSpy saved(m_lifecycle.get(), &ProjectLifecycle::projectSaved);
    // Calls savePresetAs() directly, without the dialog, so the lifecycle has to apply the rule
    // about names itself.
    QVERIFY(!m_lifecycle->savePresetAs(name));
    QCOMPARE(box.title, QStringLiteral("Save Preset"));
    QVERIFY(box.text.startsWith(QStringLiteral("A project name cannot contain")));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_lifecycle->currentProjectName(), QLatin1String(ProjectLifecycle::BlankProjectName));
    // QDir::filePath() returns an absolute name unchanged and otherwise joins it to the folder.
    // The three checks thus cover the places where these names would lead: "../Escaped", for one,
    // ends up in the data folder, one level above presets.
    QVERIFY(!QFileInfo::exists(QDir(presets()).filePath(name + QStringLiteral(".vcw"))));
    QVERIFY(!QFileInfo::exists(DataFolder::filePath(QStringLiteral("Escaped.vcw"))));
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/Abs.vcw")));
}

// A remote fire or a key while "Save current project?" is open: the boards on
// air are not replaced when the question is answered.
void TestProjectLifecycle::loadRefusedWhenPlayingStartsDuringTheQuestion()
{
    writeProject(QStringLiteral("One.vcw"), "<Preset Name=\"One\"><Board Name=\"First\"/></Preset>");
    writeProject(QStringLiteral("Two.vcw"), "<Preset Name=\"Two\"><Board Name=\"Second\"/></Preset>");
    QVERIFY(m_lifecycle->loadPreset(QStringLiteral("One.vcw")));
    QVERIFY(!m_lifecycle->isLoadQuestionOpen());
    bool openWhileAsked = false;
    MessageBoxRecord question;
    MessageBoxRecord failure;
    answerNextMessageBoxWith(
        [this, &openWhileAsked, &failure](QMessageBox *p_box) {
            // Sampled while the box is on screen; the checks around the load show that the flag is
            // false both before and after the question.
            openWhileAsked = m_lifecycle->isLoadQuestionOpen();
            // Playback was off when loadPreset() started, so its first check passed. Only a second
            // check after the answer can notice this change.
            m_playing = true;
            answerNextMessageBox(QMessageBox::Ok, &failure);
            return p_box->button(QMessageBox::No);
        },
        &question);
    QVERIFY(!m_lifecycle->loadPreset(QStringLiteral("Two.vcw")));
    QVERIFY(openWhileAsked);
    QVERIFY(!m_lifecycle->isLoadQuestionOpen());
    QVERIFY(failure.text.contains(QStringLiteral("Media is currently playing")));
    QCOMPARE(m_selector->boardName(0), QStringLiteral("First"));
    QCOMPARE(m_lifecycle->currentProjectName(), QStringLiteral("One.vcw"));
}

void TestProjectLifecycle::blankTemplateIsNeverOverwritten_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QString>("defaultButton");
    // The question is asked even for an unchanged blank project; only the default button differs,
    // Yes when there are edits to lose and No otherwise.
    QTest::newRow("unchanged blank") << false << "" << "&No";
    QTest::newRow("edited, save-as cancelled") << true << "" << "&Yes";
    QTest::newRow("edited, saved under a name") << true << "Kept" << "&Yes";
}

void TestProjectLifecycle::blankTemplateIsNeverOverwritten()
{
    QFETCH(bool, edited);
    QFETCH(QString, saveAs);
    QFETCH(QString, defaultButton);
    writeProject(QStringLiteral("Two.vcw"), "<Preset Name=\"Two\"><Board Name=\"Second\"/></Preset>");
    m_lifecycle->loadInitialProject();
    const QString blankPath = QDir(presets()).filePath(QLatin1String(ProjectLifecycle::BlankProjectName));
    const QByteArray blank = readAll(blankPath);
    if (edited)
        m_selector->addBoard(QStringLiteral("Edit"));
    MessageBoxRecord question;
    answerNextMessageBoxWith(
        [saveAs](QMessageBox *p_box) {
            // An empty saveAs stands for Cancel. The answer is queued from inside the question
            // because the save-as dialog opens only after Yes has closed it.
            answerSaveAs(saveAs, !saveAs.isEmpty());
            return p_box->button(QMessageBox::Yes);
        },
        &question);
    const bool loaded = m_lifecycle->loadPreset(QStringLiteral("Two.vcw"));
    QCOMPARE(question.defaultButton, defaultButton);
    // The template must keep its bytes in all three rows, although each of them answers Yes to
    // saving.
    QCOMPARE(readAll(blankPath), blank);
    // Cancelling the save-as dialog cancels the load as well, so edits are not lost when no name
    // was given.
    QCOMPARE(loaded, !saveAs.isEmpty());
    if (!loaded) {
        QCOMPARE(m_lifecycle->currentProjectName(), QLatin1String(ProjectLifecycle::BlankProjectName));
        // Board 1 from the start-up load, plus Edit when the row adds it.
        QCOMPARE(m_selector->boardCount(), edited ? 2 : 1);
        QCOMPARE(m_combo->currentText(), QLatin1String(ProjectLifecycle::BlankProjectName));
        return;
    }
    // The edits went into Kept.vcw before Two.vcw replaced the boards, so nothing of the old show
    // is lost.
    QVERIFY(readAll(QDir(presets()).filePath(saveAs + QStringLiteral(".vcw"))).contains("Name=\"Edit\""));
    QCOMPARE(m_selector->boardName(0), QStringLiteral("Second"));
}

OTVP_TEST_MAIN(TestProjectLifecycle)
#include "tst_projectlifecycle.moc"
