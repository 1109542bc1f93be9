#pragma once

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <QTime>

#include "cartwall/padwindow.h"
#include "app/sessionstart.h"
#include "output/outputinfo.h"

class BoardSelector;
class StreamingWiring;
class BroadcastSelector;
class Crossfader;
class UniversalComponents;
class GpuOutput;
class Loading;
class ProjectLifecycle;
class ProjectOutputBridge;
class MonitorBoard;
class OutputWindow;
class ProgramRouting;
class QAction;
class QHBoxLayout;
class QMenu;
class QTimer;
class QWidget;
class MidiControl;
class RemoteControl;
class RemoteService;
class pad;

namespace Ui {
class MainWindow;
}

// The single top-level window: owns every long-lived object and all wiring
// between them. Construction is split into named steps so each subsystem adds
// its objects in one place.
class MainWindow : public QMainWindow, public PadWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // p_start.session: the program's own start (last show, recovery, autosave).
    explicit MainWindow(const StartOptions &p_start, QWidget *parent = nullptr);
    ~MainWindow() override;

    void beginMediaLoading() override;
    void endMediaLoading() override;
    void openPlaylistDesigner(SoundBoard *p_board) override;

    bool isDeskLocked() const { return m_deskLocked; }
    bool isPadSwapLocked() const { return m_padSwapLocked; }
    bool isTabSwapLocked() const { return m_tabSwapLocked; }

    QList<QTime> countdownTargets() const { return m_countdownTargets; }

    // The program output window (parentless, owned here).
    OutputWindow *outputWindow() const { return m_outputWindow; }
    OutputInfo outputInfo() const { return m_outputInfo; }
    QString outputAdaptation() const { return m_outputAdaptation; }
    bool isOutputSelected() const { return m_outputSelected; }

public slots:
    void savePresetAs(QString p_presetName);
    void addSoundBoardAs(QString p_name);

private slots:
    void savePreset();
    void loadPreset(QString p_presetName);
    void addSoundBoard();
    void openTimerDialog();
    void updateRunningTime();
    void updateCountdownTimers();
    void openPresetManager();
    void expandToolbar();
    void viewLog();
    void showAbout();
    void openBroadcastSelector();
    void disconnectOutput();
    void toggleDeskLock(bool locked);
    void togglePadSwapLock(bool locked);
    void toggleTabSwapLock(bool locked);
    void applyLocks();
    void applyFallbackContent(QString path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMonitorColumn();
    void createUniversalComponents();
    void createPlayout();
    void createOutputWindow();
    void applyBroadcastSelection(const BroadcastSelector &p_selector);
    void createGpuOutput();
    void connectCrossfaderEnds();
    void connectCrossfaderReports();
    void releaseFailedProgram();
    void createBoardArea();
    void connectMonitors();
    void createLoadingOverlay();
    void connectBoardSelector();
    void connectProgramSourceStop();
    void createProgramRouting();
    void connectPgmMonitor();
    void connectTimers();
    void buildSettingsMenu();
    void styleClockWidgets();
    void startRunningClock();
    void keepRunningTimeReadable();
    void connectToolbar();
    void applyApplicationStyleSheet();
    void loadInitialProject();
    void createProjectLifecycle();
    void createProjectOutputBridge();
    void createRemoteControl();
    void openRemoteControlDialog();

    void showCountdown(const QDateTime &p_now);
    QList<QWidget *> lockableWidgets() const;
    QWidget *monitorBoardWidget() const;

    void openFallbackContentDialog();
    void openVideoEditorDialog();
    void openStorageFolder();

    Ui::MainWindow *ui = nullptr;
    StartOptions m_start;

    QWidget *m_container = nullptr;
    QHBoxLayout *m_containerLayout = nullptr;
    MonitorBoard *m_monitorBoard = nullptr;
    BoardSelector *m_boardSelector = nullptr;
    // Record of the program source; its announcements feed the play log.
    UniversalComponents *m_universalComponents = nullptr;
    // Program player and the exit of its frames.
    Crossfader *m_crossfader = nullptr;
    GpuOutput *m_gpuOutput = nullptr;
    Loading *m_loading = nullptr;
    // Project files: list, load, save, save-as and the boards' hidden pads.
    ProjectLifecycle *m_project = nullptr;
    std::unique_ptr<ProjectOutputBridge> m_projectOutput;
    // Decides the owner of the program output; works on m_currentPGMSource.
    ProgramRouting *m_programRouting = nullptr;

    QMenu *m_settingsMenu = nullptr;
    QAction *m_deskLockAction = nullptr;
    QAction *m_padSwapLockAction = nullptr;
    QAction *m_tabSwapLockAction = nullptr;

    QTimer *m_runningTimeTimer = nullptr;
    QTimer *m_countdownTimer = nullptr;

    QString m_currentProjectName;
    QList<QTime> m_countdownTargets;

    bool m_deskLocked = false;
    bool m_padSwapLocked = false;
    bool m_tabSwapLocked = false;

    // Guarded: a board may be closed while its pad is still recorded here.
    QPointer<pad> m_currentPGMSource;
    bool m_playlistLoopRestart = false;

    OutputWindow *m_outputWindow = nullptr;
    OutputInfo m_outputInfo;
    bool m_outputSelected = false;
    QString m_outputFormat;
    QString m_outputAdaptation;

    // Commands from outside take the paths of the desk's clicks and keys.
    RemoteControl *m_remoteControl = nullptr;
    RemoteService *m_remoteService = nullptr;
    StreamingWiring *m_streaming = nullptr;
    MidiControl *m_midiControl = nullptr;

    friend class MainWindowTestAccess;
};
