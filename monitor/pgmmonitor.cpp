/*
 * Shows what is on air: the picture, timecodes, progress, a status word and an alert in the title
 * row. The program thread draws into a window embedded here, while signals from the universal
 * components switch between three ways of keeping time. A playlist and a still image count up from
 * the clock on a timer; other media take their position from setPosition(). The mode flags,
 * position and duration are shared by these paths, and updateTimecodes() turns them into text.
 * Lost output and stalling cover the status word without replacing it.
 */
#include "pgmmonitor.h"

#include "cartwall/soundboard.h"
#include "gpu/renderwindow.h"
#include "playout/programthread.h"
#include "vumeter.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>

namespace {

// Ticks only refresh the display. The time comes from the clock, so a late tick adds no error.
constexpr int PlaylistTickMs = 30;
constexpr int ImageTickMs = 1000;
// Shown in the alert colour while the output's display is gone.
const QString OutputLostStatus = QStringLiteral("OUTPUT LOST");
// Shown in the alert colour while the file on air brings nothing new.
const QString StalledStatus = QStringLiteral("STALLED");

} // namespace

PGMMonitor::PGMMonitor(QWidget *p_parent)
    : QWidget(p_parent)
    , m_clock(MonitorClock::monotonicMs)
{
    // An empty function installs the default, which asks the pad's board.
    setPlaylistTotal({});
    m_form.setupUi(this, "PGMMonitor", tr("PGM"),
                   QStringLiteral("QFrame#infoFrame { background-color: #000000; border: none; }"));
    buildPicture();
    buildAlert();
    // The air's meter: no sound on air reads as silence, not as the last level heard.
    m_form.vumeter->setFallsWhenSilent(true);
    m_timer = new QTimer(this);
    m_timer->setInterval(PlaylistTickMs);
    connect(m_timer, &QTimer::timeout, this, &PGMMonitor::onTick);
    // The program output starts on colour bars as soon as the event loop runs.
    QTimer::singleShot(0, this, [this] {
        m_form.fixPictureSize();
        qDebug() << "PGMMONITOR: start-up colour bars requested";
        emit colorBarsRequested(Colorbars);
    });
    QSlider *bar = m_form.progressBar;
    // The bar only displays progress; the user can neither drag it nor reach it by keyboard.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setEnabled(false);
    m_form.videoFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateTimecodes();
    setStatus(QStringLiteral("EMPTY"));
    buildMenu();
}

// The child widgets, and the window with them, are destroyed by the QWidget destructor after this
// body, so the surface still exists during the call.
PGMMonitor::~PGMMonitor()
{
    // The program thread must let go of the window before it goes.
    setProgramThread(nullptr);
}

void PGMMonitor::buildPicture()
{
    auto *videoLayout = new QStackedLayout(m_form.videoFrame);
    videoLayout->setObjectName(QStringLiteral("videoLayout"));
    videoLayout->setStackingMode(QStackedLayout::StackOne);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    m_surface = new gpu::RenderWindow();
    // Nothing new may come while a still or nothing is on air: whatever
    // covered the monitor (a menu, a dialog) is not left in its picture.
    connect(m_surface, &gpu::RenderWindow::exposeChanged, this, [this](bool p_exposed) {
        if (p_exposed && m_program)
            m_program->presentMonitorAgain();
    });
    // The container takes ownership of the window, so m_surface lives only as long as
    // m_surfaceContainer.
    m_surfaceContainer = QWidget::createWindowContainer(m_surface, m_form.videoFrame);
    m_surfaceContainer->setObjectName(QStringLiteral("videoSurface"));
    m_surfaceContainer->setFixedSize(MonitorForm::PictureWidth, MonitorForm::PictureHeight);
    m_imagePlaceholder = new QLabel(m_form.videoFrame);
    m_imagePlaceholder->setObjectName(QStringLiteral("imagePlaceholder"));
    m_imagePlaceholder->setScaledContents(true);
    videoLayout->addWidget(m_surfaceContainer);
    videoLayout->addWidget(m_imagePlaceholder);
    videoLayout->setCurrentWidget(m_surfaceContainer);
    m_imagePlaceholder->hide();
}

void PGMMonitor::buildAlert()
{
    m_alertLabel = new QLabel(this);
    m_alertLabel->setObjectName(QStringLiteral("alertLabel"));
    m_alertLabel->setStyleSheet(QStringLiteral("QLabel {color: #ff9900; font-weight: bold;}"));
    // Ignoring the size hint keeps a long file name from widening the row.
    m_alertLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_alertLabel->hide();
    // Beside the title, on its row: the monitor keeps its height.
    m_form.headerLayout->insertWidget(1, m_alertLabel, 1);
}

// An empty word ends the alert and gives the title its place back. Otherwise the alert shows the
// word and the file name, and the tooltip holds the whole path with the reason, if there is one.
void PGMMonitor::showAlert(const QString &p_word, const QString &p_path, const QString &p_why)
{
    if (p_word.isEmpty()) {
        m_alertLabel->clear();
        m_alertLabel->setToolTip(QString());
        m_alertLabel->hide();
        m_form.titleLabel->show();
        return;
    }
    // In the title's place, which it leaves while the alert stands.
    const int width = m_form.settingsButton->x() - m_form.titleLabel->x() - m_form.headerLayout->spacing();
    const QString name = QFileInfo(p_path).fileName();
    const QString text = name.isEmpty() ? p_word : QStringLiteral("%1 %2").arg(p_word, name);
    // Cut in the middle, so the alert word at the start and the file's extension at the end stay
    // readable.
    m_alertLabel->setText(m_alertLabel->fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                                 qMax(width, MonitorForm::PictureWidth / 2)));
    m_alertLabel->setToolTip(p_why.isEmpty() ? p_path : QStringLiteral("%1\n%2").arg(p_path, p_why));
    m_form.titleLabel->hide();
    m_alertLabel->show();
}

void PGMMonitor::buildMenu()
{
    m_menu = new QMenu(this);
    m_form.addProgressBarToggle(m_menu);
    m_menu->addSeparator();
    QAction *colorbars = m_menu->addAction(tr("Show colorbars"));
    connect(colorbars, &QAction::hovered, this, &PGMMonitor::onColorbarsHovered);
    connect(colorbars, &QAction::triggered, this, &PGMMonitor::onColorbarsTriggered);
    m_outputAction = m_menu->addAction(tr("Select PGM output"));
    connect(m_outputAction, &QAction::triggered, this, &PGMMonitor::onOutputTriggered);
    m_form.attachSettingsMenu(m_menu);
}

void PGMMonitor::setProgramThread(ProgramThread *p_program)
{
    if (m_program == p_program)
        return;
    // The old thread is told to drop the surface before the new one receives it, so that two
    // threads are not given the same window.
    if (m_program)
        m_program->setMonitorSurface(nullptr);
    m_program = p_program;
    qDebug() << "PGMMONITOR: program thread =" << static_cast<const void *>(p_program);
    if (m_program)
        m_program->setMonitorSurface(m_surface);
}

void PGMMonitor::onColorbarsHovered()
{
    // Hovering the menu entry counts as hovering the pad itself, provided the pad still has a
    // board.
    if (m_colorbarsPad && m_colorbarsPad->ownerBoard())
        m_colorbarsPad->ownerBoard()->padHoverEntered(m_colorbarsPad);
}

void PGMMonitor::onColorbarsTriggered()
{
    // No is the default button, so pressing Enter by accident does not replace the program with
    // colour bars.
    const auto answer = QMessageBox::question(this, tr("Show colorbars"),
                                              tr("Do you really want to send colorbars to your screen(s)?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    qDebug() << "PGMMONITOR: colour bars confirmed =" << (answer == QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        emit colorBarsRequested(Colorbars);
}

void PGMMonitor::onOutputTriggered()
{
    // The entry's own text decides which signal is sent. It has to match the text set in
    // setOutputConnected() word for word; until that is first called, the entry asks for a
    // selection.
    const bool close = m_outputAction->text() == tr("Close PGM output");
    qDebug() << "PGMMONITOR: output entry, close =" << close;
    if (close)
        emit pgmOutputDisconnectRequested();
    else
        emit pgmOutputSelectionRequested();
}

void PGMMonitor::setOutputConnected(bool p_connected)
{
    m_outputConnected = p_connected;
    m_outputAction->setText(p_connected ? tr("Close PGM output") : tr("Select PGM output"));
}

void PGMMonitor::setColorbarsPad(pad *p_pad)
{
    m_colorbarsPad = p_pad;
}

void PGMMonitor::setUniversalComponents(UniversalComponents *p_universal)
{
    // Without this, signals of the former source would still drive the display after the change.
    // Null just detaches.
    if (m_universal)
        disconnect(m_universal, nullptr, this, nullptr);
    m_universal = p_universal;
    if (!p_universal)
        return;
    connect(p_universal, &UniversalComponents::playing, this, &PGMMonitor::onPlaying);
    connect(p_universal, &UniversalComponents::stopped, this, &PGMMonitor::onStopped);
    connect(p_universal, &UniversalComponents::ended, this, &PGMMonitor::onEnded);
}

void PGMMonitor::setStatus(const QString &p_text)
{
    // Remembered even while another word covers it, so it reappears once the output is back and
    // the stall is over.
    m_programStatus = p_text;
    showStatus();
}

// A lost output comes before a stall, and both come before the program's own state. Passing the
// same word twice marks it as the alert word, which gives it the alert colour.
void PGMMonitor::showStatus()
{
    if (m_outputLost)
        m_form.setStatus(OutputLostStatus, OutputLostStatus);
    else if (m_stalled)
        m_form.setStatus(StalledStatus, StalledStatus);
    else
        m_form.setStatus(m_programStatus, QStringLiteral("EMERGENCY"));
}

void PGMMonitor::setOutputLost(bool p_lost)
{
    if (p_lost == m_outputLost)
        return;
    qDebug() << "PGMMONITOR: output lost =" << p_lost;
    m_outputLost = p_lost;
    showStatus();
}

void PGMMonitor::setStalled(bool p_stalled, const QString &p_path)
{
    // A repeated false is ignored, so it cannot wipe a CUT SHORT alert. A repeated true passes, so
    // the alert can move on to another file.
    if (!p_stalled && !m_stalled)
        return;
    qDebug() << "PGMMONITOR: stalled =" << p_stalled << p_path;
    m_stalled = p_stalled;
    showAlert(p_stalled ? tr("STALLED") : QString(), p_path, QString());
    showStatus();
}

void PGMMonitor::markEndedEarly(const QString &p_path, const QString &p_reason)
{
    qDebug() << "PGMMONITOR: ended early" << p_path << p_reason;
    // Changes the alert only and leaves the status word. The alert stands until the next program
    // starts or the stalled state changes it.
    showAlert(tr("CUT SHORT"), p_path, p_reason);
}

// Null brings back the monotonic clock. Change it before a count-up starts, since m_elapsedStart
// is a reading of the clock in use at that time.
void PGMMonitor::setClock(MonitorClock::Function p_clock)
{
    m_clock = p_clock ? std::move(p_clock) : MonitorClock::Function(MonitorClock::monotonicMs);
}

void PGMMonitor::setPlaylistTotal(PlaylistTotal p_total)
{
    // The default uses the pad and its board unchecked; startPlaylist() makes sure of both before
    // it calls.
    if (!p_total)
        p_total = [](const pad *p_pad) { return p_pad->ownerBoard()->playlistTotalDurationMs(p_pad); };
    m_playlistTotal = std::move(p_total);
}

void PGMMonitor::onPlaying(pad *p_source, const QString &p_mediaId, UniversalSourceLabel p_label,
                           UniversalDeckScenario p_scenario, UniversalDeckRouting p_routing,
                           qlonglong p_duration, pad::MediaType p_mediaType)
{
    qDebug() << "PGMMONITOR: playing" << p_mediaId << "label =" << p_label << "type =" << p_mediaType;
    // What the alert said was of the program before.
    if (!m_stalled)
        showAlert(QString(), QString(), QString());
    // All three values must match. A playlist with another scenario or routing is timed like a
    // single file.
    if (p_label == Playlist && p_scenario == PlaylistDecks && p_routing == DeckAB) {
        if (startPlaylist(p_source))
            setStatus(QStringLiteral("PLAYING"));
        return;
    }
    m_timer->stop();
    m_playlistMode = false;
    // An image has no duration, so it counts up once a second. For other media the timer stays off
    // and setPosition() moves the display.
    m_imageMode = p_mediaType == pad::Image;
    if (m_imageMode) {
        m_position = 0;
        m_duration = 0;
        startCountUp(ImageTickMs);
    } else {
        m_position = 0;
        m_duration = p_duration;
        if (p_duration > 0)
            m_form.setProgress(0.0);
    }
    updateTimecodes();
    setStatus(QStringLiteral("PLAYING"));
}

// Returns false without touching the running display when the pad or its board is missing; the
// caller then leaves the status as it was.
bool PGMMonitor::startPlaylist(pad *p_source)
{
    if (!p_source || !p_source->ownerBoard()) {
        qDebug() << "PGMMONITOR: playlist announcement without a board ignored";
        return false;
    }
    m_timer->stop();
    m_position = 0;
    m_imageMode = false;
    m_playlistMode = true;
    // Read once at the start, so later changes to the list do not move the total. With a total of
    // 0 or less, onTick() leaves the display at zero.
    m_duration = m_playlistTotal(p_source);
    qDebug() << "PGM PLAYLIST INIT duration =" << m_duration << "playlistMode =" << m_playlistMode
             << "timerInterval =" << PlaylistTickMs;
    startCountUp(PlaylistTickMs);
    m_form.setProgress(0.0);
    updateTimecodes();
    return true;
}

void PGMMonitor::startCountUp(int p_intervalMs)
{
    m_elapsedStart = m_clock();
    m_timer->start(p_intervalMs);
}

qint64 PGMMonitor::elapsedMs() const
{
    // A negative start means that no count-up has begun.
    return m_elapsedStart < 0 ? 0 : m_clock() - m_elapsedStart;
}

void PGMMonitor::onTick()
{
    if (m_imageMode) {
        m_position = elapsedMs();
        updateTimecodes();
        return;
    }
    if (!m_playlistMode || m_duration <= 0)
        return;
    // Held at the total, so the progress cannot pass 1. With a total of 90000 ms, 45000 ms elapsed
    // gives 0.5.
    m_position = qMin(elapsedMs(), m_duration);
    m_form.setProgress(double(m_position) / double(m_duration));
    updateTimecodes();
    // Only the timer stops here. Playlist mode stays on until markPlaylistEnded(), so
    // setPosition() is still ignored.
    if (m_position >= m_duration) {
        qDebug() << "PGMMONITOR: playlist count-up reached its total";
        m_timer->stop();
    }
}

void PGMMonitor::setPosition(qint64 p_position, qint64 p_duration)
{
    // The playlist's own count-up owns the display.
    if (m_playlistMode)
        return;
    m_position = p_position;
    m_duration = p_duration;
    // An unknown duration leaves the bar where it is and avoids a division by zero.
    if (p_duration > 0)
        m_form.setProgress(double(p_position) / double(p_duration));
    updateTimecodes();
}

void PGMMonitor::onStopped()
{
    qDebug() << "PGMMONITOR: stopped, image =" << m_imageMode << "playlist =" << m_playlistMode;
    if (m_imageMode || m_playlistMode) {
        m_timer->stop();
        // Read from the clock again, as the last tick of an image may be almost a second old. For
        // a playlist the result is then held at the total, because the clock runs on after the
        // count-up has ended. Other media keep the last position reported.
        if (m_elapsedStart >= 0)
            m_position = elapsedMs();
        if (m_playlistMode && m_duration > 0) {
            m_position = qMin(m_position, m_duration);
            m_form.setProgress(double(m_position) / double(m_duration));
        }
        updateTimecodes();
    }
    setStatus(QStringLiteral("STOPPED"));
}

void PGMMonitor::onEnded()
{
    qDebug() << "PGMMONITOR: ended, playlist =" << m_playlistMode;
    // In a playlist the end of one item is not the end of the list, so its count-up goes on and
    // only the status word changes.
    if (!m_playlistMode) {
        m_position = m_duration;
        if (m_duration > 0)
            m_form.setProgress(1.0);
        updateTimecodes();
    }
    setStatus(QStringLiteral("ENDED"));
}

void PGMMonitor::markPlaylistEnded()
{
    if (!m_playlistMode)
        return;
    qDebug() << "PGMMONITOR: playlist ended";
    m_timer->stop();
    // Jumps to the total even if the count-up had not reached it yet, so IN equals the duration
    // and OUT reads zero.
    m_position = m_duration;
    m_form.progressBar->setValue(1000);
    updateTimecodes();
    // Cleared last, after which setPosition() may write to the display again.
    m_playlistMode = false;
    setStatus(QStringLiteral("ENDED"));
}

void PGMMonitor::updateTimecodes()
{
    const QString in = tr("IN %1").arg(MonitorForm::formatTimecode(m_position));
    if (m_imageMode) {
        m_form.showTimecodes(tr("DUR. N/A"), in, tr("OUT N/A"));
        return;
    }
    // What is left is rounded up, as on the pad: 00:00:00 only at the end.
    const qint64 remaining = ((std::max<qint64>(0, m_duration - m_position) + 999) / 1000) * 1000;
    m_form.showTimecodes(tr("DUR. %1").arg(MonitorForm::formatTimecode(m_duration)), in,
                         tr("OUT %1").arg(MonitorForm::formatTimecode(remaining)));
}

void PGMMonitor::resizeEvent(QResizeEvent *p_event)
{
    qDebug() << "PGMMONITOR: resize, video frame" << m_form.videoFrame->size() << "monitor" << size();
    QWidget::resizeEvent(p_event);
    m_form.fixPictureSize();
}

// Inserts at the index buildAlert() used, so the alert label moves one place to the right, and a
// second widget would land before the first.
void PGMMonitor::addToTitleRow(QWidget *p_widget)
{
    m_form.headerLayout->insertWidget(1, p_widget, 1);
}
