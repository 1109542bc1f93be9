#pragma once

#include "support/testenvironment.h"

#include <QStringList>

class BoardSelector;
class QWidget;
class pad;
class Crossfader;
class MainWindow;
class ProgramRouting;
class ProgramThread;
class SoundBoard;
class UniversalComponents;

// The real main window as the operator meets it, for the tests that drive the
// whole desk. A test case holds one: the data folder and the settings live as
// long as it does; open() in init(), close() in cleanup().
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    // False when the temporary data folder could not be made.
    bool isValid() const;
    const TestEnvironment &environment() const { return m_environment; }

    // Shows a new main window, exposed, and finds its parts; the first board,
    // made when there is none, is the one shown. False, with a warning that
    // names the missing part, when one is not there.
    bool open();
    // Stops the program and forgets its owner, so the quit check has nothing
    // to ask about, then deletes the window. Nothing to do when none is open.
    void close();

    MainWindow *window() const { return m_window; }
    BoardSelector *boards() const { return m_boards; }
    SoundBoard *board() const { return m_board; }
    Crossfader *crossfader() const { return m_crossfader; }
    UniversalComponents *components() const { return m_components; }
    ProgramRouting *routing() const { return m_routing; }
    ProgramThread *program() const;

    // The operator's way to put the program on the screen: the screen button,
    // the screen's row as detected, "Fit to Output"; fails the test when the
    // output window is not shown.
    void selectScreenOutput();
    // A click on a pad's button, or on the button named p_name in p_parent,
    // once it can be clicked.
    static void clickPad(pad *p_pad);
    static void clickButton(QWidget *p_parent, const char *p_name);

    // The GUI thread's debug lines, in order, since open(); the decoder and
    // program threads log at the same time and are left out.
    QStringList &lines() { return m_lines; }
    const QStringList &lines() const { return m_lines; }

private:
    bool findParts();

    TestEnvironment m_environment;
    MainWindow *m_window = nullptr;
    BoardSelector *m_boards = nullptr;
    SoundBoard *m_board = nullptr;
    Crossfader *m_crossfader = nullptr;
    UniversalComponents *m_components = nullptr;
    ProgramRouting *m_routing = nullptr;
    QStringList m_lines;
    bool m_logging = false;
};
