#pragma once

#include <QObject>

class ProgramRecorder;
class ProgramThread;
class QMainWindow;
class QMenu;
class StreamDesk;

// Puts streaming and recording on the main window: the recorder fed by the
// program thread, the desk's tally under the boards, and the dialog of the
// destinations (kept in the user settings) in the settings menu.
class StreamingWiring : public QObject
{
    Q_OBJECT

public:
    static StreamingWiring *create(QMainWindow *p_window, ProgramThread *p_program, QMenu *p_settingsMenu);

    ProgramRecorder *recorder() const { return m_recorder; }
    StreamDesk *desk() const { return m_desk; }
    void openDialog();

private:
    StreamingWiring(QMainWindow *p_window, ProgramThread *p_program);

    QMainWindow *m_window;
    ProgramRecorder *m_recorder = nullptr;
    StreamDesk *m_desk = nullptr;
};
