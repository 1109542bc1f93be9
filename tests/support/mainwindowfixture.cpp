#include "mainwindowfixture.h"

#include "app/mainwindow.h"
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/universalcomponents.h"
#include "cartwall/vcwtabwidget.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "support/mainwindowtestaccess.h"
#include "support/modalanswer.h"
#include "support/remotetestdesk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

MainWindowFixture::MainWindowFixture()
{
    // Closing the window between test functions must not end the run.
    qApp->setQuitOnLastWindowClosed(false);
    m_environment.redirectSettings();
}

MainWindowFixture::~MainWindowFixture()
{
    close();
}

bool MainWindowFixture::isValid() const
{
    return m_environment.isValid();
}

bool MainWindowFixture::open()
{
    close();
    m_window = new MainWindow;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        qWarning("the main window was not exposed");
        return false;
    }
    if (!findParts())
        return false;
    m_lines.clear();
    // Per test function: the test framework installs its own handler when it
    // starts and puts the one before it back when it ends.
    GuiThreadLog::install();
    GuiThreadLog::lines() = &m_lines;
    m_logging = true;
    return true;
}

bool MainWindowFixture::findParts()
{
    m_boards = m_window->findChild<BoardSelector *>();
    m_crossfader = m_window->findChild<Crossfader *>();
    m_components = m_window->findChild<UniversalComponents *>();
    m_routing = m_window->findChild<ProgramRouting *>();
    const char *missing = !m_boards ? "board selector"
        : !m_crossfader             ? "crossfader"
        : !m_components             ? "program components"
        : !m_routing                ? "program routing"
                                    : nullptr;
    if (missing) {
        qWarning("the main window has no %s", missing);
        return false;
    }
    if (m_boards->boardCount() == 0)
        m_boards->addBoard(QStringLiteral("Board 1"));
    // The first tab is "+".
    m_boards->tabWidget()->setCurrentIndex(1);
    m_board = m_boards->boardAt(0);
    if (!m_board || m_boards->currentBoard() != m_board) {
        qWarning("the main window shows no board");
        return false;
    }
    return true;
}

void MainWindowFixture::close()
{
    if (m_logging) {
        GuiThreadLog::lines() = nullptr;
        GuiThreadLog::uninstall();
        m_logging = false;
    }
    if (!m_window)
        return;
    if (m_crossfader)
        m_crossfader->stop();
    MainWindowTestAccess::forgetProgramSource(*m_window);
    delete m_window;
    m_window = nullptr;
    m_boards = nullptr;
    m_board = nullptr;
    m_crossfader = nullptr;
    m_components = nullptr;
    m_routing = nullptr;
}

ProgramThread *MainWindowFixture::program() const
{
    return m_crossfader ? m_crossfader->programThread() : nullptr;
}

void MainWindowFixture::selectScreenOutput()
{
    bool answered = false;
    answerNextModal<BroadcastSelector>([&answered](BroadcastSelector *p_selector) {
        answered = true;
        clickButton(p_selector, "fitToOutputRadioButton");
        clickButton(p_selector, "applyButton");
    });
    clickButton(m_window, "screenButton");
    QVERIFY(answered);
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
}

void MainWindowFixture::clickPad(pad *p_pad)
{
    auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
    QVERIFY(button);
    QTRY_VERIFY(button->isEnabled() && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void MainWindowFixture::clickButton(QWidget *p_parent, const char *p_name)
{
    auto *button = p_parent->findChild<QAbstractButton *>(QLatin1String(p_name));
    QVERIFY2(button, p_name);
    QTRY_VERIFY(button->isEnabled() && button->isVisible());
    // A radio button takes clicks on its indicator and text only, not the whole row.
    const QPoint at = qobject_cast<QRadioButton *>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}
