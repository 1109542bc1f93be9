/*
 * Drives the main window through its widgets, menus and dialogs and checks what the operator would
 * see, along with the state behind it. Each test function, and each data row, gets a fresh window
 * from init() that cleanup() destroys, while one test environment lasts for the whole run. Modal
 * dialogs block the call that opens them, so a test first arms an answer that records the box and
 * presses a button, then triggers the action and checks the record. Where a state is hard to reach
 * through the widgets, the tests set it through MainWindowTestAccess or by emitting the
 * components' own signals.
 */
#include "app/mainwindow.h"
#include "app/loading.h"
#include "app/timerdialog.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "log/logmaker.h"
#include "log/playlog.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowtestaccess.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "base/datafolder.h"
#include "project/savepresetdialog.h"
#include "support/testmain.h"
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void quitAsksThreeButtonQuestion_data();
    void quitAsksThreeButtonQuestion();
    void quitRefusedWhileOnAir();
    void deletedProgramSourceNoLongerBlocksQuit();
    void programSourceAnnouncementsReachThePlayLog();
    void playbackErrorIsShownAfterTheReport();
    void contentThatCannotPlayReleasesTheProgram_data();
    void contentThatCannotPlayReleasesTheProgram();
    void playlistTransitionsReachTheCrossfaderAndTheBoards();
    void projectSelectorTakesClicksAtItsLeftEdge();
    void deskLockDisablesDeskOnly();
    void settingsMenuUnlocksDesk();
    void padAndTabSwapLocksAreIndependent();
    void expandToolbarResizesIcons();
    void countdownDisplay();
    void runningTimeShowsClock();
    void closingTimerDialogKeepsTargetsAndStartsCountdown();
    void validatingTimerDialogReplacesTargets();
    void overlayCoversCentralWidget();
    void mediaLoadingDrivesOverlay();
    void aboutBox();
    void viewLogOpensModalViewer();

private:
    // Searches the whole tree below the window, and both the object name and the type must match.
    // Otherwise the result is null, and the warning puts the name into the test output.
    template<typename T>
    T *child(const char *p_name) const
    {
        T *widget = m_window->findChild<T *>(QLatin1String(p_name));
        if (!widget)
            qWarning() << "missing child" << p_name;
        return widget;
    }
    QAction *menuAction(const QString &p_text) const;

    // Made in initTestCase() and deleted in cleanupTestCase(), so it outlives every window.
    TestEnvironment *m_env = nullptr;
    // Owned by the fixture, and valid only between init() and cleanup().
    MainWindow *m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // Some tests close the only window. With Qt's default setting that would ask the application
    // to quit while later tests still need event loops.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    // Comes before any MainWindow exists, since the first one is built in init().
    m_env->redirectSettings();
}

void TestMainWindow::cleanupTestCase()
{
    delete m_env;
}

// Qt Test calls this before each data row too, so no row sees a window that an earlier row has
// closed or changed.
void TestMainWindow::init()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::cleanup()
{
    // The recorded source may be a pad on the test function's stack, as in
    // quitRefusedWhileOnAir(), and that pad is gone by now. The record is therefore cleared before
    // the window is destroyed.
    MainWindowTestAccess::setCurrentPGMSource(*m_window, nullptr);
    delete m_window;
    m_window = nullptr;
}

// Goes through the menu attached to the settings button and compares the full action text. The
// result is null when there is no menu or no exact match.
QAction *TestMainWindow::menuAction(const QString &p_text) const
{
    QMenu *menu = child<QToolButton>("settings")->menu();
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == p_text)
            return action;
    return nullptr;
}

// The columns are the button pressed in the quit question, whether close() succeeds, and the
// button pressed in the name dialog. Rows with nothing in the last column expect that no name
// dialog opens.
void TestMainWindow::quitAsksThreeButtonQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    // Saving the blank project asks for a name: Save or Cancel in that dialog.
    QTest::addColumn<QString>("saveAsButton");

    QTest::newRow("cancel") << QStringLiteral("Cancel") << false << QString();
    QTest::newRow("escape") << QString() << false << QString();
    QTest::newRow("exit without saving") << QStringLiteral("Exit without saving") << true << QString();
    // A doubled ampersand shows as one "&" instead of making a mnemonic.
    QTest::newRow("save and exit") << QStringLiteral("Save && Exit") << true << QStringLiteral("Save");
    // Differs from the row above only in the name dialog: cancelling there calls off the whole
    // quit, so the window stays and no preset is written.
    QTest::newRow("save and exit, name cancelled") << QStringLiteral("Save && Exit") << false << QStringLiteral("Cancel");
}

void TestMainWindow::quitAsksThreeButtonQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(QString, saveAsButton);
    // The "save and exit" row leaves this preset on disk. Without the removal, the next row, which
    // cancels the name, would find it and fail the check that no file exists.
    QFile::remove(DataFolder::filePath(QStringLiteral("presets/Closing show.vcw")));

    MessageBoxRecord record;
    // Has to be armed before close(), which does not return until the question has been answered.
    answerNextMessageBox(answer, &record);
    bool saveAsSeen = false;
    if (!saveAsButton.isEmpty()) {
        // Armed once the quit question is gone, so it answers the save-as dialog.
        QTimer::singleShot(0, this, [saveAsButton, &saveAsSeen] {
            // Runs from an event loop inside close(), so saveAsSeen, a local of the test function,
            // is still alive when the lambda writes to it through the reference.
            answerNextModal<SavePresetDialog>([saveAsButton, &saveAsSeen](SavePresetDialog *p_dialog) {
                saveAsSeen = true;
                // The name is set before the click because it decides the file checked below:
                // "Closing show" becomes presets/Closing show.vcw.
                p_dialog->lineEdit()->setText(QStringLiteral("Closing show"));
                const auto which = saveAsButton == QLatin1String("Save") ? QDialogButtonBox::Save : QDialogButtonBox::Cancel;
                p_dialog->buttonBox()->button(which)->click();
            });
        });
    }
    // Expected close result, dialog seen and file present: "save and exit" gives true, true, true;
    // with the name cancelled false, true, false; "exit without saving" gives true, false, false.
    QCOMPARE(m_window->close(), closed);
    QCOMPARE(saveAsSeen, !saveAsButton.isEmpty());
    QCOMPARE(QFileInfo::exists(DataFolder::filePath(QStringLiteral("presets/Closing show.vcw"))),
             saveAsButton == QLatin1String("Save"));

    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Quit OTVP"));
    QCOMPARE(record.text, QStringLiteral("Do you really want to quit Orinex Taliver Co Video Player ?"));
    QCOMPARE(record.buttons.size(), 3);
    // The roles are keyed by the raw button text, so the doubled ampersand belongs to the key.
    QCOMPARE(record.roles.value(QStringLiteral("Save && Exit")), QMessageBox::AcceptRole);
    QCOMPARE(record.roles.value(QStringLiteral("Exit without saving")), QMessageBox::DestructiveRole);
    QCOMPARE(record.roles.value(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    // Pressing Return in the box therefore keeps the program open.
    QCOMPARE(record.defaultButton, QStringLiteral("Cancel"));
    // A successful close only hides the window. The object remains, and cleanup() deletes it.
    QCOMPARE(m_window->isVisible(), !closed);
}

// A bare pad without media is enough: being recorded as the program source is what blocks the
// quit. The operator then gets a plain notice in place of the three-button question.
void TestMainWindow::quitRefusedWhileOnAir()
{
    pad source;
    MainWindowTestAccess::setCurrentPGMSource(*m_window, &source);

    MessageBoxRecord record;
    answerNextMessageBox(QStringLiteral("OK"), &record);
    QVERIFY(!m_window->close());

    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Playback"));
    QCOMPARE(record.text, QStringLiteral("Media is currently playing. Please stop playback before closing the app."));
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::deskLockDisablesDeskOnly()
{
    const QList<QWidget *> locked{
        child<QComboBox>("ProjectSelector"), child<QToolButton>("presetManagerButton"),
        child<QToolButton>("savePresetButton"), child<QToolButton>("expandToolbarButton"),
        child<QToolButton>("viewLogButton"), child<QToolButton>("aboutButton"),
        child<QFrame>("timerFrame"), m_window->findChild<BoardSelector *>()};
    // child() gives null for a missing widget, so this check has to come before the loops that
    // dereference the list.
    QVERIFY(!locked.contains(nullptr));
    QToolButton *settings = child<QToolButton>("settings");
    QToolButton *screen = child<QToolButton>("screenButton");

    QAction *deskLock = menuAction(QStringLiteral("Lock Desk"));
    QVERIFY(deskLock);
    QVERIFY(deskLock->isCheckable());
    QVERIFY(!deskLock->isChecked());

    // Setting the check state is enough to apply the lock; the menu need not be opened.
    deskLock->setChecked(true);
    QVERIFY(m_window->isDeskLocked());
    for (QWidget *widget : locked)
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    // The settings button must stay usable because its menu holds the action that releases the
    // lock.
    QVERIFY(settings->isEnabled());
    QVERIFY(screen->isEnabled());

    deskLock->setChecked(false);
    QVERIFY(!m_window->isDeskLocked());
    for (QWidget *widget : locked)
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
}

// With InstantPopup the mouse press opens the menu and does not return until the menu closes. The
// test therefore starts a timer first, and its ticks, delivered by the menu's own event loop, find
// the popup and choose the action.
void TestMainWindow::settingsMenuUnlocksDesk()
{
    menuAction(QStringLiteral("Lock Desk"))->setChecked(true);
    QToolButton *settings = child<QToolButton>("settings");
    QCOMPARE(settings->popupMode(), QToolButton::InstantPopup);

    // Open the menu the way the operator does and unlock from it.
    bool menuShown = false;
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [&, poll] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The popup may not be up at this tick; the next one, 10 ms later, looks again.
        if (!menu || !menu->isVisible())
            return;
        // Stopped at once so that no further tick handles the menu again. Deletion is deferred
        // because the timer is still emitting the signal that runs this lambda.
        poll->stop();
        poll->deleteLater();
        menuShown = true;
        // Return triggers the highlighted action, so "Lock Desk" is made active first. It was
        // checked above, and triggering it unchecks it.
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Lock Desk"))
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
    QTest::mouseClick(settings, Qt::LeftButton);

    QTRY_VERIFY(menuShown);
    QTRY_VERIFY(!m_window->isDeskLocked());
    QVERIFY(child<QToolButton>("savePresetButton")->isEnabled());
}

// Steps through pad lock alone, both locks, then tab lock alone, so that neither switch can carry
// the other along. The pad lock must also reach the board selector, not just the window.
void TestMainWindow::padAndTabSwapLocksAreIndependent()
{
    auto *boards = m_window->findChild<BoardSelector *>();
    QVERIFY(boards);
    menuAction(QStringLiteral("Lock Pad Swap"))->setChecked(true);
    QVERIFY(m_window->isPadSwapLocked());
    QVERIFY(boards->isPadSwapLocked());
    QVERIFY(!m_window->isTabSwapLocked());
    QVERIFY(!m_window->isDeskLocked());
    QVERIFY(child<QToolButton>("savePresetButton")->isEnabled());

    menuAction(QStringLiteral("Lock Tab Swap"))->setChecked(true);
    QVERIFY(m_window->isTabSwapLocked());
    menuAction(QStringLiteral("Lock Pad Swap"))->setChecked(false);
    QVERIFY(!m_window->isPadSwapLocked());
    QVERIFY(!boards->isPadSwapLocked());
    QVERIFY(m_window->isTabSwapLocked());
}

// The button is a toggle: the first click takes the icons from 24 to 38 pixels and the selector's
// minimum height from 0 to 42, and the second click restores both.
void TestMainWindow::expandToolbarResizesIcons()
{
    const QList<QToolButton *> resized{
        child<QToolButton>("presetManagerButton"), child<QToolButton>("savePresetButton"),
        child<QToolButton>("expandToolbarButton"), child<QToolButton>("viewLogButton"),
        child<QToolButton>("aboutButton"), child<QToolButton>("settings")};
    QToolButton *screen = child<QToolButton>("screenButton");
    QComboBox *selector = child<QComboBox>("ProjectSelector");
    QToolButton *expand = child<QToolButton>("expandToolbarButton");

    for (QToolButton *button : resized)
        QCOMPARE(button->iconSize(), QSize(24, 24));

    QTest::mouseClick(expand, Qt::LeftButton);
    for (QToolButton *button : resized)
        QCOMPARE(button->iconSize(), QSize(38, 38));
    // The screen button is not part of the resized group and keeps its size while the others are
    // expanded.
    QCOMPARE(screen->iconSize(), QSize(24, 24));
    QCOMPARE(selector->minimumHeight(), 42);

    QTest::mouseClick(expand, Qt::LeftButton);
    for (QToolButton *button : resized)
        QCOMPARE(button->iconSize(), QSize(24, 24));
    QCOMPARE(selector->minimumHeight(), 0);
}

// The current time is passed in as an argument, so the results do not depend on when the test
// runs. The placeholder changes from zeros to dashes with the first update that finds no target.
void TestMainWindow::countdownDisplay()
{
    QLabel *title = child<QLabel>("timerTitleLabel");
    QLabel *value = child<QLabel>("timerValueLabel");
    QCOMPARE(title->text(), QStringLiteral("Target Time"));
    QCOMPARE(value->text(), QStringLiteral("00:00:00"));

    const QDate today(2025, 3, 14);
    MainWindowTestAccess::showCountdown(*m_window, QDateTime(today, QTime(8, 30)));
    QCOMPARE(title->text(), QStringLiteral("Target Time"));
    QCOMPARE(value->text(), QStringLiteral("--:--:--"));

    // Given out of order on purpose for the check: at 08:30 the nearest target is 09:00, although
    // 10:00 comes first in the list, which leaves 00:30:00.
    MainWindowTestAccess::setCountdownTargets(*m_window, {QTime(10, 0), QTime(9, 0)});
    MainWindowTestAccess::showCountdown(*m_window, QDateTime(today, QTime(8, 30)));
    QCOMPARE(title->text(), QStringLiteral("Next : 09:00:00"));
    QCOMPARE(value->text(), QStringLiteral("00:30:00"));

    // At exactly 10:00:00 the 09:00 target has passed, but the 10:00 one still counts as next,
    // with nothing left to run.
    MainWindowTestAccess::showCountdown(*m_window, QDateTime(today, QTime(10, 0)));
    QCOMPARE(title->text(), QStringLiteral("Next : 10:00:00"));
    QCOMPARE(value->text(), QStringLiteral("00:00:00"));

    // One second later no target is ahead, so the display falls back to dashes and the target list
    // itself is emptied.
    MainWindowTestAccess::showCountdown(*m_window, QDateTime(today, QTime(10, 0, 1)));
    QCOMPARE(title->text(), QStringLiteral("Target Time"));
    QCOMPARE(value->text(), QStringLiteral("--:--:--"));
    QVERIFY(m_window->countdownTargets().isEmpty());
}

void TestMainWindow::runningTimeShowsClock()
{
    QLabel *clock = child<QLabel>("runningTimeLabel");
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}$")).match(clock->text()).hasMatch());
    QVERIFY(clock->styleSheet().contains(QLatin1String("color: #ff0000;")));

    // At the window's initial width the whole time stays visible.
    m_window->resize(920, 600);
    QTRY_COMPARE(m_window->width(), 920);
    // Compares the pixel width the text needs in the label's font with the room inside the label,
    // since a clipped label would still return its full text().
    QVERIFY2(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(clock->text()),
             qPrintable(QString::number(clock->width())));
}

void TestMainWindow::closingTimerDialogKeepsTargetsAndStartsCountdown()
{
    // The last second of the day is still ahead at almost any time the test runs. A target already
    // past could be dropped by a countdown update.
    const QList<QTime> targets{QTime(23, 59, 59)};
    MainWindowTestAccess::setCountdownTargets(*m_window, targets);
    // Setting the targets through the test access does not start the timer, so the later active
    // state must come from the dialog closing.
    QVERIFY(!MainWindowTestAccess::countdownTimer(*m_window)->isActive());

    int rows = -1;
    answerNextModal<TimerDialog>([&rows](TimerDialog *dialog) {
        rows = dialog->timerCount();
        dialog->close();
    });
    // Returns only after the dialog has closed, which is why the results are compared below
    // without waiting.
    QTest::mouseClick(child<QFrame>("timerFrame"), Qt::LeftButton);

    // One row shows that the dialog opened filled with the existing target.
    QCOMPARE(rows, 1);
    QCOMPARE(m_window->countdownTargets(), targets);
    QVERIFY(MainWindowTestAccess::countdownTimer(*m_window)->isActive());
    QCOMPARE(MainWindowTestAccess::countdownTimer(*m_window)->interval(), 1000);
}

void TestMainWindow::validatingTimerDialogReplacesTargets()
{
    int rows = -1;
    answerNextModal<TimerDialog>([&rows](TimerDialog *dialog) {
        rows = dialog->timerCount();
        dialog->setTimes({QTime(21, 0), QTime(20, 0)});
        QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("validateTimerButton")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QFrame>("timerFrame"), Qt::LeftButton);

    // A new window has no targets, so the dialog starts without rows.
    QCOMPARE(rows, 0);
    // The times are kept in the order entered, 21:00 before 20:00. Sorting is not needed here, as
    // the countdown picks the nearest one itself.
    QCOMPARE(m_window->countdownTargets(), (QList<QTime>{QTime(21, 0), QTime(20, 0)}));
}

void TestMainWindow::overlayCoversCentralWidget()
{
    auto *overlay = m_window->findChild<Loading *>();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), m_window->centralWidget());
    QVERIFY(!overlay->isVisible());

    m_window->resize(1200, 800);
    QTRY_COMPARE(overlay->geometry(), m_window->centralWidget()->rect());
    // Qt stacks sibling widgets in child order, so the last child is the one drawn on top.
    QCOMPARE(m_window->centralWidget()->children().last(), overlay);
}

void TestMainWindow::mediaLoadingDrivesOverlay()
{
    auto *overlay = m_window->findChild<Loading *>();
    QVERIFY(overlay);
    // The start-up project's hidden pads hold the overlay until their pictures are read.
    QTRY_COMPARE(overlay->requestCount(), 0);
    // Requests are counted, not just switched on and off: two begins give 2, and it takes two ends
    // to come back to 0.
    m_window->beginMediaLoading();
    m_window->beginMediaLoading();
    QCOMPARE(overlay->requestCount(), 2);
    m_window->endMediaLoading();
    m_window->endMediaLoading();
    QCOMPARE(overlay->requestCount(), 0);
}

void TestMainWindow::aboutBox()
{
    MessageBoxRecord record;
    answerNextMessageBox(QStringLiteral("OK"), &record);
    QTest::mouseClick(child<QToolButton>("aboutButton"), Qt::LeftButton);
    QTRY_VERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("About"));
    QVERIFY2(record.text.startsWith(QStringLiteral(
                 "Orinex Taliver Co Video Player\nvideo cartwall\n\nVersion 1.1.1\nQt ")),
             qPrintable(record.text));
}

// The viewer is modal over the window, reads the play log, and starts with the
// hovered-pads switch off each time it is opened.
void TestMainWindow::viewLogOpensModalViewer()
{
    // Guarantees at least one entry for the row count checked below.
    logInfo(QStringLiteral("PLAYING | Single Pad | /media/viewer.mp4"));
    // The second opening shows whether the switch, turned on during the first, was carried over.
    for (int opening = 0; opening < 2; ++opening) {
        // Becomes null when the viewer is destroyed. It is checked right after the click returns,
        // so a viewer that was merely hidden would fail the test.
        QPointer<LogMaker> opened;
        bool modal = false;
        bool hoveredPadsOff = false;
        int rows = -1;
        answerNextModal<LogMaker>([&](LogMaker *p_maker) {
            opened = p_maker;
            modal = p_maker->isModal() && p_maker->parentWidget() == m_window;
            auto *hovered = p_maker->findChild<QPushButton *>(QStringLiteral("showHoveredPadsButton"));
            hoveredPadsOff = !hovered->isChecked();
            // Turned on only after its initial state has been noted, to leave something behind
            // that the next opening could wrongly pick up.
            hovered->click();
            // Waiting is done only while a load is running; if it had already finished, no signal
            // would come and the wait would last its full ten seconds.
            if (p_maker->isLoading())
                QSignalSpy(p_maker, &LogMaker::logLoaded).wait(10000);
            rows = p_maker->findChild<QTableView *>(QStringLiteral("logTable"))->model()->rowCount();
            p_maker->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        });
        QTest::mouseClick(child<QToolButton>("viewLogButton"), Qt::LeftButton);
        QVERIFY(modal);
        QVERIFY(hoveredPadsOff);
        QVERIFY(rows >= 1);
        QVERIFY(opened.isNull());
    }
}

// The functions defined below this line still run, because Qt Test finds them through the private
// slots declared in the class and not by their position.
OTVP_TEST_MAIN(TestMainWindow)
// A pad deleted while recorded as the program source must not be taken for one.
void TestMainWindow::deletedProgramSourceNoLongerBlocksQuit()
{
    // On the heap, so that it can be destroyed while the window still has it recorded.
    auto *source = new pad;
    MainWindowTestAccess::setCurrentPGMSource(*m_window, source);
    delete source;

    MessageBoxRecord record;
    answerNextMessageBox(QStringLiteral("Cancel"), &record);
    // close() is refused either way, since the answer is Cancel. The title checked below tells the
    // ordinary quit question from the on-air refusal.
    QVERIFY(!m_window->close());
    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Quit OTVP"));
}

void TestMainWindow::programSourceAnnouncementsReachThePlayLog()
{
    auto *components = m_window->findChild<UniversalComponents *>();
    QVERIFY(components);
    // Starts from an empty log, so the entries found below can only come from this test's
    // announcements.
    QFile::remove(playLogFilePath());
    pad source;
    components->inputClick(&source, QStringLiteral("/media/opening.mp4"), SinglePad, SingleDeck, DeckAOnly,
                           6000, pad::Video);
    // Ends the announcement while the pad still exists. The log is read straight afterwards, so
    // both entries must be written by the time this returns.
    components->inputStop();

    QFile log(playLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("PLAYING")) && text.contains(QStringLiteral("STOPPED")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("/media/opening.mp4")));
}

void TestMainWindow::playbackErrorIsShownAfterTheReport()
{
    auto *crossfader = m_window->findChild<Crossfader *>();
    QVERIFY(crossfader);
    MessageBoxRecord record;
    answerNextMessageBox(QMessageBox::Ok, &record);
    // Raised by hand, so no file has to fail for real and the test controls exactly when the
    // report returns.
    emit crossfader->playbackError(QStringLiteral("Could not open file"));
    // The report returns before the box runs its own event loop.
    QVERIFY(!record.seen);
    QTRY_VERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("PGM Playback Error"));
    QCOMPARE(record.text, QStringLiteral("Could not open file"));
}

// The media type and source label travel as int and are cast back to their enums in the test.
void TestMainWindow::contentThatCannotPlayReleasesTheProgram_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("label");
    QTest::addColumn<bool>("released");
    QTest::newRow("undecodable picture") << "broken.jpg" << int(pad::Image) << int(SinglePad) << true;
    QTest::newRow("vanished video") << "gone.mp4" << int(pad::Video) << int(SinglePad) << true;
    // A playlist skips its broken entry and keeps the program.
    QTest::newRow("playlist entry") << "gone.mp4" << int(pad::Video) << int(Playlist) << false;
}

// The pad whose content cannot play does not keep owning an empty program.
void TestMainWindow::contentThatCannotPlayReleasesTheProgram()
{
    QFETCH(QString, fileName);
    QFETCH(int, type);
    QFETCH(int, label);
    QFETCH(bool, released);
    const QString path = QDir(m_env->appDataPath()).filePath(fileName);
    // Only the picture is created, with content that is no image. The video is never written, so
    // its path leads nowhere.
    if (fileName.endsWith(QLatin1String(".jpg"))) {
        // Being local to this block, the file is flushed and closed before the crossfader is asked
        // to load it.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture at all");
    }
    auto *crossfader = m_window->findChild<Crossfader *>();
    auto *components = m_window->findChild<UniversalComponents *>();
    QVERIFY(crossfader && components);
    pad source;
    QSignalSpy stopped(components, &UniversalComponents::stopped);
    // Makes the pad the program owner before anything is loaded, so that the failure finds an
    // owner to release. The crossfader is then driven directly, without a pad click.
    components->inputClick(&source, path, UniversalSourceLabel(label), SingleDeck, DeckAOnly, 5000,
                           pad::MediaType(type));
    MessageBoxRecord record;
    answerNextMessageBox(QMessageBox::Ok, &record);
    crossfader->clean();
    crossfader->loadDeckA(path, 5000);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(record.seen, 20000);
    QCOMPARE(record.title, QStringLiteral("PGM Playback Error"));
    // The release must already have happened when the box is seen. A single pad gives one stopped
    // signal and loses the program; a playlist gives none and stays the owner.
    QCOMPARE(stopped.count(), released ? 1 : 0);
    QCOMPARE(components->isProgramOwner(&source), !released);
    if (released)
        QCOMPARE(stopped.at(0).at(1).toString(), path);
    // In the playlist row the local pad still owns the program here, so it is released before the
    // pad goes out of scope.
    components->inputStop();
}

// The duration connection is tested by its effect, with 1500 and then 0 arriving at the crossfader
// at once. The opposite connection is tested by removing it, as disconnect() returns true only if
// there was one; the window is discarded afterwards, so no other test misses it.
void TestMainWindow::playlistTransitionsReachTheCrossfaderAndTheBoards()
{
    auto *crossfader = m_window->findChild<Crossfader *>();
    auto *boards = m_window->findChild<BoardSelector *>();
    QVERIFY(crossfader && boards);
    emit boards->playlistTransitionDurationRequested(1500);
    QCOMPARE(crossfader->crossfadeDuration(), 1500);
    emit boards->playlistTransitionDurationRequested(0);
    QCOMPARE(crossfader->crossfadeDuration(), 0);
    // The boards' handler has no visible effect without a running playlist;
    // the connection itself is what must exist.
    QVERIFY(disconnect(crossfader, &Crossfader::playlistTransitionFinished, boards,
                       &BoardSelector::playlistTransitionFinished));
}

void TestMainWindow::projectSelectorTakesClicksAtItsLeftEdge()
{
    auto *selector = child<QComboBox>("ProjectSelector");
    QVERIFY(selector);
    // Qt does not open the popup of an empty combo box, so at least one entry is needed.
    if (selector->count() == 0)
        selector->addItem(QStringLiteral("Test project"));
    const QPoint inSelector(29, selector->height() / 2);
    const QPoint inWindow = selector->mapTo(m_window, inSelector);
    // childAt() returns the topmost widget at that point, so anything overlapping the selector
    // there would show up here.
    QCOMPARE(m_window->childAt(inWindow), selector);
    // Clicked through the window, as the operator does: whatever lies on top gets it.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, inWindow);
    QTRY_VERIFY(selector->view()->isVisible());
    // An open popup holds the mouse, so it is closed before the window is torn down.
    selector->hidePopup();
}

#include "tst_mainwindow.moc"
