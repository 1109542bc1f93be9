#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>

class BoardSelector;
class MonitorBoard;
class ProgramRecorder;
class UniversalComponents;
class pad;

// What the remote control reaches of the main window: the objects a click or
// a key would reach, and the window's own records it may only read.
struct RemoteLinks
{
    QPointer<BoardSelector> boards;
    QPointer<MonitorBoard> monitors;
    QPointer<UniversalComponents> program;
    // The window's record of the program owner (null: nobody).
    std::function<pad *()> programSource;
    std::function<bool()> deskLocked;
    QPointer<QLabel> countdownTitle;
    QPointer<QLabel> countdownValue;
    QPointer<QLabel> clock;
    // Streams and recordings, started and stopped as from the desk; may be null.
    QPointer<ProgramRecorder> recorder;
};
