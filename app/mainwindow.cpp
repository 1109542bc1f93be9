/*
 * Builds the main window and joins the parts of the playout desk: boards, crossfader, program
 * routing, monitors, output window, project handling and remote control. The constructor creates
 * them in a fixed order, since later steps take objects made by earlier ones. Content requests go
 * from the board selector through the routing, while the crossfader reports positions, levels,
 * ends and errors back by signals. m_currentPGMSource holds the pad the program came from, and the
 * m_output fields hold the chosen output, which outlives hiding the output window.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "base/appsettings.h"
#include "app/audioeditordialog.h"
#include "app/countdown.h"
#include "base/datafolder.h"
#include "app/fallbackcontentdialog.h"
#include "app/loading.h"
#include "app/padcuewiring.h"
#include "app/programlevelwiring.h"
#include "app/programrouting.h"
#include "remote/midicontrol.h"
#include "remote/midicontroldialog.h"
#include "remote/remotecontrol.h"
#include "playout/padcue.h"
#include "remote/remotecontroldialog.h"
#include "remote/remoteservice.h"
#include "app/streamingwiring.h"
#include "stream/programrecorder.h"
#include "remote/remotestatuslabel.h"
#include "app/timerdialog.h"
#include "cartwall/boardselector.h"
#include "cartwall/newsoundboarddialog.h"
#include "cartwall/pad.h"
#include "cartwall/padpropertiesdialog.h"
#include "log/logmaker.h"
#include "log/playlog.h"
#include "cartwall/playloglistener.h"
#include "app/projectoutputbridge.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "monitor/addon.h"
#include "media/programsoundbus.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "monitor/prwmonitor.h"
#include "playlist/playlistdesigner.h"
#include "playout/crossfader.h"
#include "playout/gpuoutput.h"
#include "cartwall/universalcomponents.h"
#include "project/projectlifecycle.h"
#include "project/projectmanagerdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

namespace {

// Whether the toolbar is expanded is shared by the whole process.
bool s_toolbarExpanded = false;

const QString TimeFormat = QStringLiteral("HH:mm:ss");
const QString NoCountdownText = QStringLiteral("--:--:--");
const QString RunningTimeStyle = QStringLiteral(
    "QLabel {background-color: #202020;color: #ff0000;border: 2px solid #555555;"
    "border-radius: 6px;font-family: 'Consolas';font-size: 18pt;font-weight: bold;"
    "padding: 2px 8px;}");
const QString TimerFrameStyle = QStringLiteral(
    "QFrame {background-color:#202020;border:2px solid #555555;border-radius:6px;}");
const QString TimerTitleStyle = QStringLiteral(
    "QLabel {border:none;background:transparent;color:#d0d0d0;font-family:'Segoe UI';font-size:9pt;}");
const QString TimerValueStyle = QStringLiteral(
    "QLabel {border:none;background:transparent;color:#3399ff;font-family:'Consolas';"
    "font-size:18pt;font-weight:bold;}");
const QString SettingsButtonStyle = QStringLiteral("QToolButton::menu-indicator {image: none;}");

constexpr int CountdownInterval = 1000;
constexpr int RunningTimeInterval = 1000;
constexpr int MonitorBoardWidth = 200;
constexpr int ProjectSelectorWidth = 200;

} // namespace

// Delegates, so both ways of construction run the same setup.
MainWindow::MainWindow(QWidget *parent)
    : MainWindow(StartOptions(), parent)
{
}

MainWindow::MainWindow(const StartOptions &p_start, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_start(p_start)
{
    QCoreApplication::setApplicationName(AppSettings::applicationName());
    // Has to precede the steps below, which place and connect widgets reached through ui.
    ui->setupUi(this);

    setWindowIcon(QIcon(QStringLiteral(":/icon/app-icon")));
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(CountdownInterval);

    // The order of these calls is binding. The monitor column makes m_container, which the board
    // area fills; the playout makes the crossfader, whose program thread and GPU device the output
    // window, the GPU output and the monitors take; and the routing needs the boards, the
    // crossfader and the universal components.
    createMonitorColumn();
    createUniversalComponents();
    ui->ProjectSelector->setFixedWidth(ProjectSelectorWidth);
    ui->ProjectSelector->setMaxVisibleItems(20);
    createPlayout();
    createOutputWindow();
    createGpuOutput();
    createBoardArea();
    connectMonitors();
    createLoadingOverlay();
    connectBoardSelector();
    connectProgramSourceStop();
    createProgramRouting();
    PadCueWiring::create(m_boardSelector, m_crossfader, this);
    connectPgmMonitor();
    connectTimers();
    buildSettingsMenu();
    styleClockWidgets();
    startRunningClock();

    setAcceptDrops(true);
    setWindowIcon(QIcon(QStringLiteral(":/icon/app-icon")));

    connectToolbar();
    applyApplicationStyleSheet();
    // The selector is already connected to loadPreset, which uses m_project. Nothing between
    // connectToolbar and this call may change the selector's text.
    createProjectLifecycle();
    loadInitialProject();
    // Comes before createRemoteControl, which hands this object's recorder to the remote links.
    m_streaming = StreamingWiring::create(this, m_crossfader->programThread(), m_settingsMenu);
    createRemoteControl();
    qDebug() << ">>> MAINWINDOW CREATED";
}

// Handles only what has no parent or must go in a set order. Children such as the crossfader are
// deleted by the base class, after this body has ended.
MainWindow::~MainWindow()
{
    // Before the program thread it presents from goes with the crossfader.
    delete m_outputWindow;
    // Recordings end cleanly before the program they read goes.
    if (m_streaming)
        m_streaming->recorder()->stopAll();
    delete ui;
}

// m_container will hold monitors and boards side by side. It joins the central layout only in
// createBoardArea.
void MainWindow::createMonitorColumn()
{
    m_container = new QWidget(ui->centralWidget);
    m_containerLayout = new QHBoxLayout(m_container);
    m_containerLayout->setContentsMargins(0, 0, 0, 0);
    m_containerLayout->setSpacing(6);
    m_monitorBoard = new MonitorBoard(m_container);
    m_monitorBoard->prwMonitor()->setColorbarsPath(DataFolder::filePath(QStringLiteral("OTVP_Colorbars_4K.jpg")));
    m_containerLayout->addWidget(m_monitorBoard, 3);
}

void MainWindow::createUniversalComponents()
{
    m_universalComponents = new UniversalComponents(this);
    installPlayLogListener(m_universalComponents);
}

void MainWindow::createPlayout()
{
    // No device is handed in: deck A's transporter creates the one of the process.
    m_crossfader = new Crossfader({}, {}, this);
    m_crossfader->setUniversalComponents(m_universalComponents);
    connectCrossfaderEnds();
}

// Ends of the decks go to the program source record and to the boards.
void MainWindow::connectCrossfaderEnds()
{
    // Qt calls slots in the order of their connection, so UniversalComponents handles the end of a
    // deck before the boards are told of it.
    connect(m_crossfader, &Crossfader::playbackDeckAFinished, m_universalComponents,
            &UniversalComponents::onPlaybackDeckAFinished);
    connect(m_crossfader, &Crossfader::playbackDeckBFinished, m_universalComponents,
            &UniversalComponents::onPlaybackDeckBFinished);
    // The lambda reads m_currentPGMSource when the signal arrives, not when it is connected. The
    // check is there because the board selector is created after the crossfader.
    connect(m_crossfader, &Crossfader::playbackDeckAFinished, this, [this] {
        if (m_boardSelector)
            m_boardSelector->playbackDeckAFinished(m_currentPGMSource);
    });
    connect(m_crossfader, &Crossfader::playbackDeckBFinished, this, [this] {
        if (m_boardSelector)
            m_boardSelector->playbackDeckBFinished(m_currentPGMSource);
    });
}

void MainWindow::createOutputWindow()
{
    // Parentless and hidden; closing it only hides it.
    m_outputWindow = new OutputWindow();
    m_outputWindow->setProgramThread(m_crossfader->programThread());
    // A display lost on air is shown on the desk, and the output goes back when it returns.
    connect(m_outputWindow, &OutputWindow::outputLost, this, [this](const QString &p_screen) {
        qWarning() << ">>> MAINWINDOW: OUTPUT LOST" << p_screen;
        // Only the screen is cleared. The connector, the names and m_outputSelected stay, so the
        // choice survives the loss of its display.
        m_outputInfo.screen = nullptr;
        PGMMonitor *pgm = m_monitorBoard->pgmMonitor();
        pgm->setOutputConnected(false);
        pgm->setOutputLost(true);
    });
    connect(m_outputWindow, &OutputWindow::outputRestored, this, [this](const QString &p_screen) {
        qDebug() << ">>> MAINWINDOW: OUTPUT RESTORED" << p_screen;
        // The window's own record replaces the copy whose screen was cleared when the display was
        // lost.
        m_outputInfo = m_outputWindow->output();
        PGMMonitor *pgm = m_monitorBoard->pgmMonitor();
        pgm->setOutputLost(false);
        pgm->setOutputConnected(true);
    });
}

void MainWindow::createGpuOutput()
{
    m_gpuOutput = new GpuOutput(this, m_crossfader->gpuDevice(), m_crossfader->gpuContext());
    // Frames pass from the crossfader through GpuOutput to the output window: gpuVideoFrameReady
    // feeds the input, and screenFrameReady carries the result on.
    connect(m_crossfader, &Crossfader::gpuVideoFrameReady, m_gpuOutput, &GpuOutput::setInput);
    connect(m_gpuOutput, &GpuOutput::screenFrameReady, m_outputWindow, &OutputWindow::setGpuFrame,
            Qt::UniqueConnection);
    connectCrossfaderReports();
}

// Playlist transitions, errors and levels of the program player.
void MainWindow::connectCrossfaderReports()
{
    // These connections bring playlist ends to the boards alone, whereas the single-clip ends
    // above also reach UniversalComponents.
    connect(m_crossfader, &Crossfader::playlistDeckAFinished, this, [this] {
        qDebug() << ">>> MAINWINDOW: PLAYLIST DECK A FINISHED";
        if (m_boardSelector)
            m_boardSelector->playlistDeckAFinished(m_currentPGMSource);
    });
    connect(m_crossfader, &Crossfader::playlistDeckBFinished, this, [this] {
        qDebug() << ">>> MAINWINDOW: PLAYLIST DECK B FINISHED";
        if (m_boardSelector)
            m_boardSelector->playlistDeckBFinished(m_currentPGMSource);
    });
    // Queued: a deck refuses a missing file inside the play request, before the
    // request has recorded its pad; the release must see that pad.
    connect(m_crossfader, &Crossfader::playbackError, this, &MainWindow::releaseFailedProgram,
            Qt::QueuedConnection);
    // Queued: the box's own event loop must not run inside the player's error report.
    connect(
        m_crossfader, &Crossfader::playbackError, this,
        [this](const QString &p_error) { QMessageBox::warning(this, tr("PGM Playback Error"), p_error); },
        Qt::QueuedConnection);
}

// A single source whose content cannot play leaves the program through the normal
// stop, so no pad keeps owning an empty program. A playlist skips its broken entry.
void MainWindow::releaseFailedProgram()
{
    if (!m_universalComponents || !m_crossfader)
        return;
    // Read before inputStop, so that the comparison further down does not depend on what the stop
    // leaves in the record.
    pad *owner = m_universalComponents->source.data();
    if (!m_universalComponents->isProgramOwner(owner) || m_universalComponents->label == Playlist)
        return;
    // The error arrives through the event queue, so another clip may have started meanwhile; it
    // must not be stopped for its predecessor's failure.
    if (m_crossfader->isPlaying()) {
        qDebug() << ">>> MAINWINDOW: PLAYBACK ERROR, program still playing, owner kept";
        return;
    }
    qDebug() << ">>> MAINWINDOW: PLAYBACK ERROR, program released" << "mediaId =" << m_universalComponents->mediaId;
    m_universalComponents->inputStop();
    // The pad's next click starts it again instead of stopping what already stopped.
    if (owner == m_currentPGMSource) {
        owner->markPlaybackStopped();
        // Cleared only if the failed pad is still the current one; a source chosen since then is
        // kept.
        m_currentPGMSource = nullptr;
    }
}

void MainWindow::createBoardArea()
{
    m_boardSelector = new BoardSelector(m_container);
    // Stands beside the monitor board in the same row. resizeEvent gives the monitors a fixed
    // width, so the boards take what remains.
    m_containerLayout->addWidget(m_boardSelector, 1);
    ui->verticalLayout->addWidget(m_container, 1);
}

// The monitors follow the program: its picture (drawn by the program thread),
// its position and levels, and the routing's announcements.
void MainWindow::connectMonitors()
{
    PGMMonitor *pgm = m_monitorBoard->pgmMonitor();
    // The monitor gets its data in two ways: it holds the universal components and the program
    // thread directly, and it receives position, stall and early end as signals.
    pgm->setUniversalComponents(m_universalComponents);
    pgm->setProgramThread(m_crossfader->programThread());
    connect(m_crossfader, &Crossfader::playbackPositionChanged, pgm, &PGMMonitor::setPosition);
    connect(m_crossfader, &Crossfader::programStallChanged, pgm, &PGMMonitor::setStalled);
    connect(m_crossfader, &Crossfader::programEndedEarly, pgm, &PGMMonitor::markEndedEarly);
    connect(m_crossfader, &Crossfader::audioLevelChanged, m_monitorBoard, &MonitorBoard::setProgramAudioLevels);
    connect(m_crossfader, &Crossfader::audioPeakChanged, m_monitorBoard, &MonitorBoard::setProgramAudioPeaks);
    connect(m_crossfader, &Crossfader::audioClipChanged, m_monitorBoard, &MonitorBoard::setProgramAudioClip);
    ProgramLevelWiring::connect(m_monitorBoard->programLevel(), ProgramSoundBus::program());
    connect(m_boardSelector, &BoardSelector::previewRequested, this, [this](pad *, const QString &p_path) {
        PRWMonitor *preview = m_monitorBoard->prwMonitor();
        qDebug() << ">>> PREVIEW REQUEST" << p_path;
        // Loading comes first, so that playPreview acts on the requested file and not on the one
        // shown before. The pad sent with the signal is not needed here.
        preview->loadPreview(p_path);
        preview->playPreview();
    });
    // A pad's points are marked on the picture the preview shows.
    PadPropertiesDialog::setPreviewPosition(
        [preview = QPointer<PRWMonitor>(m_monitorBoard->prwMonitor())](const QString &p_path) -> qint64 {
            // Returns -1 when the monitor is gone or shows another file, so a position is never
            // taken from the wrong clip. The callback is installed through a static function and
            // may outlive the monitor, hence the QPointer.
            return preview && preview->source() == p_path ? preview->shownPositionMs() : -1;
        });

    // Output selection from the PGM monitor's menu.
    connect(pgm, &PGMMonitor::pgmOutputSelectionRequested, this, &MainWindow::openBroadcastSelector);
    connect(pgm, &PGMMonitor::pgmOutputDisconnectRequested, this, [this] {
        // Cancel is the preselected button, so pressing Enter by accident leaves the output on
        // air.
        const auto answer = QMessageBox::question(this, tr("Close Output"), tr("Are you sure to close the screen output ?"),
                                                  QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        qDebug() << ">>> CLOSE OUTPUT confirmed =" << (answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            disconnectOutput();
    });
}

void MainWindow::createLoadingOverlay()
{
    // The overlay lies over the central widget without being in its layout. Its geometry is
    // therefore set by hand here and in resizeEvent, and raise() keeps it above its siblings.
    m_loading = new Loading(ui->centralWidget);
    m_loading->setGeometry(ui->centralWidget->rect());
    m_loading->raise();
}

void MainWindow::connectBoardSelector()
{
    connect(m_boardSelector, &BoardSelector::playlistTransitionDurationRequested, this, [this](int p_ms) {
        // Checked when the signal arrives, not when it is connected. The boards send milliseconds,
        // which go to the crossfader unchanged.
        if (!m_crossfader)
            return;
        qDebug() << ">>> PLAYLIST CROSSFADE DURATION:" << p_ms << "ms";
        m_crossfader->setCrossfadeDuration(p_ms);
    });
    connect(m_crossfader, &Crossfader::playlistTransitionFinished, m_boardSelector,
            &BoardSelector::playlistTransitionFinished);
}

// A stop announced for the program source stops the program player.
void MainWindow::connectProgramSourceStop()
{
    connect(m_universalComponents, &UniversalComponents::stopped, m_crossfader,
            &Crossfader::stopFromUniversalComponents);
}

// Every request for the program output goes through the routing.
void MainWindow::createProgramRouting()
{
    // The routing receives its partners through setters. The monitor board is missing here and is
    // handed in by connectPgmMonitor.
    m_programRouting = new ProgramRouting(m_currentPGMSource, m_playlistLoopRestart, this);
    m_programRouting->setCrossfader(m_crossfader);
    m_programRouting->setBoardSelector(m_boardSelector);
    m_programRouting->setUniversalComponents(m_universalComponents);
    connect(m_boardSelector, &BoardSelector::playlistEnded, m_programRouting,
            &ProgramRouting::handlePlaylistEnded);
    connect(m_boardSelector, &BoardSelector::playlistContentRequested, m_programRouting,
            &ProgramRouting::handlePgmPlaylistRequest);
    // Reports about entries go straight to UniversalComponents; the routing handles the content
    // requests and the end of a playlist.
    connect(m_boardSelector, &BoardSelector::playlistEntryOnAir, m_universalComponents,
            &UniversalComponents::playlistEntryOnAir);
    connect(m_boardSelector, &BoardSelector::playlistEntryEnded, m_universalComponents,
            &UniversalComponents::playlistEntryEnded);
    connect(m_boardSelector, &BoardSelector::deckASingleContentRequested, m_programRouting,
            &ProgramRouting::handleSinglePlayRequest);
    connect(m_boardSelector, &BoardSelector::playlistDeckAContentRequested, m_programRouting,
            &ProgramRouting::handlePlaylistDeckAContent);
    connect(m_boardSelector, &BoardSelector::playlistDeckBContentRequested, m_programRouting,
            &ProgramRouting::handlePlaylistDeckBContent);
}

void MainWindow::connectPgmMonitor()
{
    // Without a routing there is nothing to connect, so this has to run after
    // createProgramRouting.
    if (!m_monitorBoard || !m_programRouting)
        return;
    PGMMonitor *pgm = m_monitorBoard->pgmMonitor();
    m_programRouting->setMonitorBoard(m_monitorBoard);
    connect(m_programRouting, &ProgramRouting::pgmStatusRequested, pgm, &PGMMonitor::setStatus);
    connect(m_programRouting, &ProgramRouting::pgmPlaylistEnded, pgm, &PGMMonitor::markPlaylistEnded);
    // Drops the label carried by the signal, as the routing's handler takes no argument. With the
    // routing as context object, the connection ends when it is deleted.
    connect(pgm, &PGMMonitor::colorBarsRequested, m_programRouting,
            [this](UniversalSourceLabel) { m_programRouting->handleColorBarsRequest(); });
}

void MainWindow::connectTimers()
{
    // Only connected here. The countdown starts ticking when openTimerDialog starts the timer,
    // while the running clock starts during construction.
    connect(m_countdownTimer, &QTimer::timeout, this, &MainWindow::updateCountdownTimers);
    connect(ui->timerFrame, &ClickableFrame::clicked, this, &MainWindow::openTimerDialog);
}

void MainWindow::buildSettingsMenu()
{
    m_settingsMenu = new QMenu(this);

    m_deskLockAction = m_settingsMenu->addAction(tr("Lock Desk"));
    m_deskLockAction->setObjectName(QStringLiteral("deskLockAction"));
    m_deskLockAction->setCheckable(true);
    // The check mark is set before connecting, so building the menu does not run the toggle slot
    // and apply the locks. The two swap locks below keep the same order.
    m_deskLockAction->setChecked(m_deskLocked);
    connect(m_deskLockAction, &QAction::toggled, this, &MainWindow::toggleDeskLock);

    m_padSwapLockAction = m_settingsMenu->addAction(tr("Lock Pad Swap"));
    m_padSwapLockAction->setCheckable(true);
    m_padSwapLockAction->setChecked(m_padSwapLocked);
    connect(m_padSwapLockAction, &QAction::toggled, this, &MainWindow::togglePadSwapLock);

    m_tabSwapLockAction = m_settingsMenu->addAction(tr("Lock Tab Swap"));
    m_tabSwapLockAction->setCheckable(true);
    m_tabSwapLockAction->setChecked(m_tabSwapLocked);
    connect(m_tabSwapLockAction, &QAction::toggled, this, &MainWindow::toggleTabSwapLock);

    m_settingsMenu->addSeparator();
    QAction *storage = m_settingsMenu->addAction(QIcon(QStringLiteral(":/icon/folder-open")),
                                                 tr("Open OTVP Storage Folder"));
    connect(storage, &QAction::triggered, this, &MainWindow::openStorageFolder);

    m_settingsMenu->addSeparator();
    QAction *fallback = m_settingsMenu->addAction(tr("Set Fallback Content"));
    connect(fallback, &QAction::triggered, this, &MainWindow::openFallbackContentDialog);
    QAction *editor = m_settingsMenu->addAction(tr("Manage Video Editor"));
    connect(editor, &QAction::triggered, this, &MainWindow::openVideoEditorDialog);

    m_settingsMenu->addSeparator();
    QAction *quit = m_settingsMenu->addAction(tr("Close OTVP"));
    // Goes through close(), so the on-air check and the questions of closeEvent apply here as
    // well.
    connect(quit, &QAction::triggered, this, &MainWindow::close);
    m_settingsMenu->addSeparator();

    // The menu is not complete yet: the session start, the streaming wiring and
    // createRemoteControl receive it later in the constructor.
    ui->settings->setMenu(m_settingsMenu);
    ui->settings->setPopupMode(QToolButton::InstantPopup);
}

void MainWindow::styleClockWidgets()
{
    ui->runningTimeLabel->setCursor(Qt::PointingHandCursor);
    ui->runningTimeLabel->setToolTip(tr("Running Time"));
    ui->timerFrame->setCursor(Qt::PointingHandCursor);
    ui->timerFrame->setStyleSheet(TimerFrameStyle);
    ui->timerTitleLabel->setToolTip(tr("Target Time Timer"));
    ui->timerTitleLabel->setStyleSheet(TimerTitleStyle);
    ui->timerValueLabel->setToolTip(tr("Target Time Timer"));
    ui->timerValueLabel->setStyleSheet(TimerValueStyle);
}

void MainWindow::startRunningClock()
{
    m_runningTimeTimer = new QTimer(this);
    m_runningTimeTimer->setInterval(RunningTimeInterval);
    connect(m_runningTimeTimer, &QTimer::timeout, this, &MainWindow::updateRunningTime);
    m_runningTimeTimer->start();
    // Shows the time at once instead of after the first tick, 1000 ms later. It also sets the
    // style sheet whose font keepRunningTimeReadable measures, so it must come before that call.
    updateRunningTime();
    keepRunningTimeReadable();
}

// The clock's font comes from its style sheet and may be wider than the one
// it was laid out for (another monospace font stands in for Consolas): the
// label never gets narrower than its text, so a narrow window cannot clip it.
void MainWindow::keepRunningTimeReadable()
{
    QLabel *label = ui->runningTimeLabel;
    // Makes the style sheet's font take effect now; without it the metrics below could still
    // describe the earlier font.
    label->ensurePolished();
    const int textWidth = label->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00"));
    // Twice the 2 px border and 8 px side padding of RunningTimeStyle, plus 4 px of slack: 2 * (2
    // + 8) + 4 = 24. This has to change together with that style.
    const int frameAndPadding = 2 * (2 + 8) + 4;
    // Only ever raises the minimum: a text of 130 px asks for 154, and a larger minimum that is
    // already set stays.
    label->setMinimumWidth(qMax(label->minimumWidth(), textWidth + frameAndPadding));
}

void MainWindow::connectToolbar()
{
    connect(ui->savePresetButton, &QToolButton::clicked, this, &MainWindow::savePreset);
    // Fires on changes made by code as well as by the user. openPresetManager relies on this to
    // load the project it selects.
    connect(ui->ProjectSelector, &QComboBox::currentTextChanged, this, &MainWindow::loadPreset);
    connect(ui->presetManagerButton, &QToolButton::clicked, this, &MainWindow::openPresetManager);
    connect(ui->screenButton, &QToolButton::clicked, this, [this] {
        qDebug() << ">>> SCREEN BUTTON CLICKED";
        openBroadcastSelector();
    });
    connect(ui->expandToolbarButton, &QToolButton::clicked, this, &MainWindow::expandToolbar);
    connect(ui->viewLogButton, &QToolButton::clicked, this, &MainWindow::viewLog);
    connect(ui->aboutButton, &QToolButton::clicked, this, &MainWindow::showAbout);
}

void MainWindow::applyApplicationStyleSheet()
{
    // If the resource cannot be opened, the application keeps the style it has; the settings
    // button gets its own sheet in either case.
    QFile styleFile(QStringLiteral(":/style/style.css"));
    if (styleFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qApp->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
        qDebug() << "MAINWINDOW: application style sheet applied";
    }
    ui->settings->setStyleSheet(SettingsButtonStyle);
}

void MainWindow::createProjectLifecycle()
{
    m_project = new ProjectLifecycle(m_boardSelector, ui->ProjectSelector, this, this);
    // These callbacks run long after this function, so the ones that touch the crossfader or the
    // monitor board check for it at the time of the call.
    ProjectLifecycle::Hooks hooks;
    hooks.isPlaying = [this] { return m_crossfader && m_crossfader->isPlaying(); };
    hooks.startLoading = [this] { beginMediaLoading(); };
    hooks.finishLoading = [this] { endMediaLoading(); };
    // Two places act on the emergency pad, the add-on of the monitor board and the routing. Both
    // must be given the same pad.
    hooks.setEmergencyPad = [this](pad *p_pad) {
        if (m_monitorBoard)
            m_monitorBoard->addon()->setEmergencyPad(p_pad);
        m_programRouting->setEmergencyPad(p_pad);
    };
    hooks.setColorbarsPad = [this](pad *p_pad) {
        if (m_monitorBoard)
            m_monitorBoard->pgmMonitor()->setColorbarsPad(p_pad);
    };
    // The old boards' pads go away; the crossfader is left as it is.
    hooks.forgetProgramSource = [this] {
        qDebug() << "[LOAD PROJECT] m_currentPGMSource =" << m_currentPGMSource.data();
        // From here on, ends of decks are reported with a null source instead of a pad of the
        // replaced boards.
        m_currentPGMSource = nullptr;
    };
    m_project->setHooks(hooks);
    createProjectOutputBridge();
    // Loading and saving both set the name, so saving under a new name is followed too.
    auto follow = [this](const QString &p_name) { m_currentProjectName = p_name; };
    connect(m_project, &ProjectLifecycle::projectLoaded, this, follow);
    connect(m_project, &ProjectLifecycle::projectSaved, this, follow);
}

void MainWindow::createProjectOutputBridge()
{
    ProjectOutputBridge::Choice choice;
    // Returns false and leaves the three targets untouched while no output is chosen; on true all
    // of them are filled.
    choice.current = [this](OutputInfo *p_info, QString *p_format, QString *p_adaptation) {
        if (!m_outputSelected)
            return false;
        *p_info = m_outputInfo;
        *p_format = m_outputFormat;
        *p_adaptation = m_outputAdaptation;
        return true;
    };
    choice.forget = [this] {
        // Drops the recorded choice only; neither the output window nor the monitor is touched
        // here.
        m_outputSelected = false;
        m_outputInfo = OutputInfo();
        m_outputFormat.clear();
        m_outputAdaptation.clear();
    };
    choice.keepTexts = [this](const QString &p_format, const QString &p_adaptation) {
        m_outputFormat = p_format;
        m_outputAdaptation = p_adaptation;
    };
    // Hands the stored format and adaptation to the window, so keepTexts has to run before this if
    // they are to change.
    choice.show = [this](const OutputInfo &p_info) {
        m_outputInfo = p_info;
        m_outputSelected = true;
        if (m_monitorBoard)
            m_monitorBoard->pgmMonitor()->setOutputConnected(true);
        m_outputWindow->setOutput(m_outputInfo, m_outputFormat, m_outputAdaptation);
    };
    // The window owns the bridge, and the project object gets a bare pointer to it.
    m_projectOutput = std::make_unique<ProjectOutputBridge>(std::move(choice));
    m_project->setOutputLink(m_projectOutput.get());
}

void MainWindow::loadInitialProject()
{
    ProjectLifecycle::preparePictures();
    // Without a session the project object opens its initial project by itself. Otherwise
    // SessionStart receives the start options, including a project file from the command line.
    if (!m_start.session) {
        m_project->loadInitialProject();
        return;
    }
    auto *session = new SessionStart(m_project, m_boardSelector, this, this);
    session->start(m_start);
    session->addSettingsActions(m_settingsMenu);
}

// Needs one matching endMediaLoading: the overlay counts requests, and one that is never released
// keeps it up.
void MainWindow::beginMediaLoading()
{
    if (m_loading)
        m_loading->requestLoading();
}

void MainWindow::endMediaLoading()
{
    if (m_loading)
        m_loading->finishLoading();
}

void MainWindow::openPlaylistDesigner(SoundBoard *p_board)
{
    // Created without a parent, as a window of its own. Nobody keeps the pointer, so
    // WA_DeleteOnClose is what frees it.
    auto *designer = new PlaylistDesigner(p_board, nullptr);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->show();
    designer->raise();
    designer->activateWindow();
}

void MainWindow::savePresetAs(QString p_presetName)
{
    qDebug() << "MAINWINDOW: savePresetAs" << p_presetName;
    m_project->savePresetAs(p_presetName);
}

void MainWindow::addSoundBoardAs(QString p_name)
{
    qDebug() << "MAINWINDOW: addSoundBoardAs" << p_name;
    if (m_boardSelector)
        m_boardSelector->addBoard(p_name);
}

void MainWindow::savePreset()
{
    qDebug() << "MAINWINDOW: savePreset" << m_currentProjectName;
    m_project->savePreset();
}

void MainWindow::loadPreset(QString p_presetName)
{
    qDebug() << "MAINWINDOW: loadPreset" << p_presetName;
    m_project->loadPreset(p_presetName);
}

void MainWindow::addSoundBoard()
{
    qDebug() << "MAINWINDOW: addSoundBoard";
    NewSoundBoardDialog dialog(this);
    connect(&dialog, &NewSoundBoardDialog::addSoundBoardAs, this, &MainWindow::addSoundBoardAs);
    // The new name arrives through the signal while exec() is running, so the dialog's result is
    // not needed.
    dialog.exec();
}

void MainWindow::openTimerDialog()
{
    qDebug() << ">>> OPEN TIMER DIALOG" << m_countdownTargets.size() << "targets";
    TimerDialog dialog(this);
    dialog.setTimes(m_countdownTargets);
    // Edited times replace the targets only on OK; a cancel keeps the earlier list.
    if (dialog.exec() == QDialog::Accepted) {
        m_countdownTargets = dialog.times();
        qDebug() << ">>> COUNTDOWN TARGETS SET" << m_countdownTargets.size();
    }
    // Started after a cancel too, so targets that are already set go on counting. On a running
    // timer this begins a new interval.
    m_countdownTimer->start(CountdownInterval);
}

void MainWindow::updateRunningTime()
{
    ui->runningTimeLabel->setText(QTime::currentTime().toString(TimeFormat));
    ui->runningTimeLabel->setStyleSheet(RunningTimeStyle);
}

void MainWindow::updateCountdownTimers()
{
    showCountdown(QDateTime::currentDateTime());
}

void MainWindow::showCountdown(const QDateTime &p_now)
{
    // Works on the member list itself, which advance may empty. With no target left the labels
    // return to their resting text, while the timer goes on ticking.
    const Countdown::Next next = Countdown::advance(m_countdownTargets, p_now);
    if (!next.isValid()) {
        ui->timerTitleLabel->setText(tr("Target Time"));
        ui->timerValueLabel->setText(NoCountdownText);
        return;
    }
    ui->timerTitleLabel->setText(tr("Next : %1").arg(next.target.toString(TimeFormat)));
    // Adding the seconds to midnight turns them into a clock text: 3725 seconds become 01:02:05.
    // addSecs would wrap at 24 hours, which a target of the same day does not normally reach.
    ui->timerValueLabel->setText(QTime(0, 0).addSecs(int(next.remainingSeconds)).toString(TimeFormat));
}

void MainWindow::openPresetManager()
{
    qDebug() << "MAINWINDOW: openPresetManager";
    ProjectManagerDialog dialog(this);
    connect(&dialog, &ProjectManagerDialog::projectRenamed, m_project, &ProjectLifecycle::followRename);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Done after a cancel as well, because projects can be renamed while the dialog is open. It
    // has to precede the selection below, so that the chosen name is in the list.
    m_project->refreshProjectList();
    if (accepted && !dialog.selectedProjectName().isEmpty())
        ui->ProjectSelector->setCurrentText(dialog.selectedProjectName());
}

void MainWindow::expandToolbar()
{
    // The flag belongs to the process, so a window built later in the same run would start its
    // toggling from the state left here.
    s_toolbarExpanded = !s_toolbarExpanded;
    const int extent = s_toolbarExpanded ? 38 : 24;
    const QSize iconSize(extent, extent);
    for (QToolButton *button : {ui->presetManagerButton, ui->savePresetButton, ui->expandToolbarButton,
                                ui->viewLogButton, ui->aboutButton, ui->settings})
        button->setIconSize(iconSize);
    // A minimum of 0 lifts the limit again, and the selector falls back to its natural height.
    ui->ProjectSelector->setMinimumHeight(s_toolbarExpanded ? 42 : 0);
    qDebug() << ">>> TOOLBAR" << (s_toolbarExpanded ? "EXPANDED" : "COLLAPSED");
}

void MainWindow::viewLog()
{
    qDebug() << "MAINWINDOW: viewLog";
    LogMaker dialog(this);
    dialog.exec();
}

void MainWindow::showAbout()
{
    qDebug() << ">>> SHOW ABOUT";
    const QString text = tr("Orinex Taliver Co Video Player\nvideo cartwall\n\nVersion %1\nQt %2")
                             .arg(QStringLiteral("1.1.1"), QString::fromLatin1(qVersion()));
    QMessageBox::about(this, tr("About"), text);
}

void MainWindow::openBroadcastSelector()
{
    qDebug() << ">>> OPEN BROADCAST SELECTOR";
    BroadcastSelector selector(m_boardSelector, this);
    connect(&selector, &BroadcastSelector::adaptationChanged, this, [this](const QString &p_adaptation) {
        qDebug() << ">>> MAINWINDOW: adaptationChanged RECEIVED:" << p_adaptation;
        // Kept at once, so cancelling the selector afterwards does not undo a change of
        // adaptation.
        m_outputAdaptation = p_adaptation;
        // Live on the output when one is shown; a closed output only keeps the choice.
        if (m_outputWindow && m_outputWindow->isVisible())
            m_outputWindow->setOutput(m_outputInfo, m_outputFormat, m_outputAdaptation);
    });
    connect(&selector, &BroadcastSelector::disconnectOutputRequested, this, &MainWindow::disconnectOutput);
    // Starts the dialog from the recorded choice, even if the output is hidden at the moment.
    // Confirming it unchanged shows the same output again.
    if (m_outputSelected)
        selector.setSelection(m_outputInfo, m_outputFormat, m_outputAdaptation);
    if (selector.exec() != QDialog::Accepted) {
        qDebug() << "MAINWINDOW: broadcast selector cancelled";
        return;
    }
    applyBroadcastSelection(selector);
}

void MainWindow::applyBroadcastSelection(const BroadcastSelector &p_selector)
{
    // Accepting the dialog without a valid output means that none is wanted: the choice is erased
    // and the window hidden. disconnectOutput, in contrast, hides the window but keeps the choice.
    if (!p_selector.hasValidSelection()) {
        qDebug() << "MAINWINDOW: no valid output selected, output forgotten";
        m_outputInfo = OutputInfo();
        m_outputFormat.clear();
        m_outputAdaptation.clear();
        m_outputSelected = false;
        m_outputWindow->hide();
        if (m_monitorBoard)
            m_monitorBoard->pgmMonitor()->setOutputConnected(false);
        return;
    }
    m_outputInfo = p_selector.selectedOutput();
    m_outputFormat = p_selector.selectedFormat();
    m_outputAdaptation = p_selector.selectedAdaptation();
    // Marks the three fields above as meaningful. The project bridge and the next selector dialog
    // read them only while this is true.
    m_outputSelected = true;
    qDebug() << "MAINWINDOW: output selected" << m_outputInfo.connector << m_outputInfo.displayName << m_outputFormat
             << m_outputAdaptation << "custom =" << p_selector.isCustomSelected();
    if (m_monitorBoard)
        m_monitorBoard->pgmMonitor()->setOutputConnected(true);
    m_outputWindow->setOutput(m_outputInfo, m_outputFormat, m_outputAdaptation);
}

void MainWindow::disconnectOutput()
{
    // Serves the monitor's menu, the selector and quitting. The window is hidden and not deleted,
    // so a later setOutput can use it again.
    qDebug() << "MAINWINDOW: disconnectOutput()";
    if (m_outputWindow)
        m_outputWindow->hide();
    // The chosen output stays recorded.
    if (m_monitorBoard)
        m_monitorBoard->pgmMonitor()->setOutputConnected(false);
}

// Like the two toggles below, records its flag and then applies all the locks together, so no lock
// is lost when another one changes.
void MainWindow::toggleDeskLock(bool locked)
{
    qDebug() << ">>> DESK LOCK" << locked;
    m_deskLocked = locked;
    applyLocks();
}

void MainWindow::togglePadSwapLock(bool locked)
{
    qDebug() << ">>> PAD SWAP LOCK" << locked;
    m_padSwapLocked = locked;
    applyLocks();
}

void MainWindow::toggleTabSwapLock(bool locked)
{
    qDebug() << ">>> TAB SWAP LOCK" << locked;
    m_tabSwapLocked = locked;
    applyLocks();
}

void MainWindow::applyLocks()
{
    const bool enabled = !m_deskLocked;
    for (QWidget *widget : lockableWidgets())
        widget->setEnabled(enabled);
    // The settings menu must stay usable under the lock, because the entry that unlocks the desk
    // is in it.
    ui->settings->setEnabled(true);
    if (m_boardSelector) {
        // Disabling the selector blocks the boards as a whole. The swap locks are passed on
        // regardless of the desk lock, so they still hold once the desk is unlocked.
        m_boardSelector->setEnabled(enabled);
        m_boardSelector->setPadSwapLocked(m_padSwapLocked);
        m_boardSelector->setTabSwapLocked(m_tabSwapLocked);
    }
    qDebug() << "MAINWINDOW: locks applied desk" << m_deskLocked << "pad swap" << m_padSwapLocked
             << "tab swap" << m_tabSwapLocked;
}

QList<QWidget *> MainWindow::lockableWidgets() const
{
    // A toolbar widget that the desk lock should cover has to be listed here; the settings button
    // stays out of the list.
    return {ui->ProjectSelector, ui->presetManagerButton, ui->savePresetButton,
            ui->expandToolbarButton, ui->viewLogButton, ui->aboutButton, ui->timerFrame};
}

void MainWindow::applyFallbackContent(QString path)
{
    qDebug() << "MAINWINDOW: applyFallbackContent" << path;
    m_project->applyFallbackContent(path);
}

void MainWindow::openStorageFolder()
{
    const QString path = DataFolder::path();
    qDebug() << ">>> OPEN STORAGE FOLDER" << path;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qWarning() << "MAINWINDOW: storage folder could not be opened" << path;
}

void MainWindow::openFallbackContentDialog()
{
    FallbackContentDialog dialog(this);
    // The dialog stores the path before it emits this signal, so the project is updated after the
    // setting, while the dialog is still open.
    connect(&dialog, &FallbackContentDialog::fallbackContentApplied, this, &MainWindow::applyFallbackContent);
    dialog.exec();
}

void MainWindow::openVideoEditorDialog()
{
    AudioEditorDialog dialog(this);
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A clip that ended holds its last picture, but nothing plays.
    if (m_programRouting->ownerIsPlaying()) {
        qDebug() << ">>> QUIT REFUSED: MEDIA ON AIR";
        QMessageBox::warning(this, tr("Playback"),
                             tr("Media is currently playing. Please stop playback before closing the app."));
        // Refuses the close before any question is asked; the window stays open and playback goes
        // on.
        event->ignore();
        return;
    }

    QMessageBox box(QMessageBox::Question, tr("Quit OTVP"),
                    tr("Do you really want to quit Orinex Taliver Co Video Player ?"),
                    QMessageBox::NoButton, this);
    QPushButton *saveButton = box.addButton(tr("Save && Exit"), QMessageBox::AcceptRole);
    QPushButton *exitButton = box.addButton(tr("Exit without saving"), QMessageBox::DestructiveRole);
    QPushButton *cancelButton = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter, Esc and closing the box all
    // leave the program running.
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    box.exec();

    if (box.clickedButton() == saveButton) {
        qDebug() << ">>> QUIT: SAVE AND EXIT";
        // A cancelled save-as or a failed save keeps the program open.
        if (!m_project->savePreset()) {
            qDebug() << ">>> QUIT CANCELLED: PROJECT NOT SAVED";
            event->ignore();
            return;
        }
        // The output window has no parent and does not close with this one. Left visible, it would
        // keep Qt from seeing that the last window was closed, and the event loop would go on.
        disconnectOutput();
        event->accept();
    } else if (box.clickedButton() == exitButton) {
        qDebug() << ">>> QUIT: EXIT WITHOUT SAVING";
        disconnectOutput();
        event->accept();
    } else {
        qDebug() << ">>> QUIT CANCELLED";
        event->ignore();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Pins the monitor board to 200 px at every resize, so its stretch factor of 3 in the row does
    // not let it grow. The pointer is checked because a resize may come before the board exists.
    if (QWidget *monitor = monitorBoardWidget())
        monitor->setFixedWidth(MonitorBoardWidth);
    // No layout moves the overlay, so it follows the central widget here and is raised again to
    // cover the other children.
    if (m_loading) {
        m_loading->setGeometry(ui->centralWidget->rect());
        m_loading->raise();
    }
}

QWidget *MainWindow::monitorBoardWidget() const
{
    return m_monitorBoard;
}

void MainWindow::createRemoteControl()
{
    // One set of links serves both the network remote and MIDI, so both see the same desk state.
    // It must be filled completely before RemoteControl is built from it.
    RemoteLinks links;
    links.boards = m_boardSelector;
    links.monitors = m_monitorBoard;
    links.program = m_universalComponents;
    // A callback, since the source changes during the show; a pointer copied here would stay at
    // the value from construction.
    links.programSource = [this] { return m_currentPGMSource.data(); };
    // While a load asks its question, the boards it is about to replace must not change.
    links.deskLocked = [this] { return m_deskLocked || m_project->isLoadQuestionOpen(); };
    links.countdownTitle = ui->timerTitleLabel;
    links.countdownValue = ui->timerValueLabel;
    links.clock = ui->runningTimeLabel;
    links.recorder = m_streaming->recorder();
    m_remoteControl = new RemoteControl(links, this);
    m_remoteService = new RemoteService(m_remoteControl, this);
    // Inserting at the index of the settings button puts the status label directly before it.
    ui->toolbarLayout->insertWidget(ui->toolbarLayout->indexOf(ui->settings),
                                    new RemoteStatusLabel(m_remoteService, ui->toolbarWidget));
    m_remoteService->apply(RemoteSettings::load());
    QAction *remote = m_settingsMenu->addAction(tr("Remote Control..."));
    remote->setObjectName(QStringLiteral("remoteControlAction"));
    connect(remote, &QAction::triggered, this, &MainWindow::openRemoteControlDialog);

    m_midiControl = new MidiControl(links, m_remoteControl, this);
    // Looks the object up by its type among the window's children and gives null if there is none.
    // It therefore relies on PadCueWiring::create having run earlier in the constructor.
    m_midiControl->setPadCue(findChild<PadCue *>());
    m_midiControl->apply(MidiSettings::load());
    // Before the remote's entry, which stays the menu's last.
    auto *midi = new QAction(tr("MIDI Control..."), m_settingsMenu);
    midi->setObjectName(QStringLiteral("midiControlAction"));
    m_settingsMenu->insertAction(remote, midi);
    connect(midi, &QAction::triggered, this, [this] {
        // Allocated on the heap because show() returns at once, unlike the dialogs that live on
        // the stack while exec() runs.
        auto *dialog = new MidiControlDialog(m_midiControl, this);
        dialog->show();
    });
}

void MainWindow::openRemoteControlDialog()
{
    RemoteControlDialog dialog(RemoteSettings::load(), this);
    // Shows what the service reported last as soon as the dialog opens, before anything is applied
    // again.
    dialog.showProblem(m_remoteService->lastProblem());
    // Called while the dialog stays open. The settings are saved before the service takes them
    // over, so they are kept even if it reports a problem; the returned text tells the dialog
    // about it.
    dialog.setApply([this](const RemoteSettings &p_settings) {
        p_settings.save();
        m_remoteService->apply(p_settings);
        return m_remoteService->lastProblem();
    });
    // A cancel only ends the dialog; settings applied through the callback before it stay saved
    // and in force.
    if (dialog.exec() != QDialog::Accepted)
        qDebug() << "MAINWINDOW: remote control dialog cancelled";
}
