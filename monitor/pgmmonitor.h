#pragma once

#include "cartwall/pad.h"
#include "monitorclock.h"
#include "monitorform.h"
#include "cartwall/universalcomponents.h"

#include <QPointer>
#include <QWidget>

class ProgramThread;
class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace gpu {
class RenderWindow;
}

// The on-air monitor: a 160 x 90 copy of the program picture, which the
// program thread draws with each program frame into the monitor's own window,
// with the program's level meter, progress, timecodes and state word. It
// decodes nothing: the picture comes from the program thread, the timing from
// the routing's announcements and the decks' position.
class PGMMonitor : public QWidget
{
    Q_OBJECT

public:
    explicit PGMMonitor(QWidget *p_parent = nullptr);
    ~PGMMonitor() override;

    // The program thread draws into this monitor from now on (null stops it).
    void setProgramThread(ProgramThread *p_program);
    gpu::RenderWindow *monitorSurface() const { return m_surface; }

    void setPosition(qint64 p_position, qint64 p_duration);
    void setUniversalComponents(UniversalComponents *p_universal);
    void setColorbarsPad(pad *p_pad);
    void setOutputConnected(bool p_connected);
    // The output's display went away on air: the state word says so until it is back.
    void setOutputLost(bool p_lost);
    bool isOutputLost() const { return m_outputLost; }
    void setStatus(const QString &p_text);
    // The file on air gets no new pictures or sound: the state word and the
    // alert say so, with its name, until it flows again or leaves the air.
    void setStalled(bool p_stalled, const QString &p_path);
    bool isStalled() const { return m_stalled; }
    // The file on air gave out before its end: the alert says so until the
    // next program.
    void markEndedEarly(const QString &p_path, const QString &p_reason);
    void markPlaylistEnded();
    Vumeter *vumeter() const { return m_form.vumeter; }
    // p_widget goes in the title row, between the title and the menu button.
    void addToTitleRow(QWidget *p_widget);

    bool isPlaylistMode() const { return m_playlistMode; }
    bool isImageMode() const { return m_imageMode; }
    // The times the monitor shows, in milliseconds.
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    void setClock(MonitorClock::Function p_clock);
    // Where a playlist's total running time comes from; by default its board.
    using PlaylistTotal = std::function<qint64(const pad *)>;
    void setPlaylistTotal(PlaylistTotal p_total);

signals:
    void pgmOutputSelectionRequested();
    void pgmOutputDisconnectRequested();
    void colorBarsRequested(UniversalSourceLabel source);

protected:
    void resizeEvent(QResizeEvent *p_event) override;

private:
    void buildPicture();
    void buildAlert();
    void showAlert(const QString &p_word, const QString &p_path, const QString &p_why);
    void showStatus();
    void buildMenu();
    void onColorbarsHovered();
    void onColorbarsTriggered();
    void onOutputTriggered();
    void onPlaying(pad *p_source, const QString &p_mediaId, UniversalSourceLabel p_label,
                   UniversalDeckScenario p_scenario, UniversalDeckRouting p_routing, qlonglong p_duration,
                   pad::MediaType p_mediaType);
    bool startPlaylist(pad *p_source);
    void onStopped();
    void onEnded();
    void onTick();
    void startCountUp(int p_intervalMs);
    qint64 elapsedMs() const;
    void updateTimecodes();

    MonitorForm m_form;
    gpu::RenderWindow *m_surface = nullptr;
    QWidget *m_surfaceContainer = nullptr;
    QLabel *m_imagePlaceholder = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_outputAction = nullptr;
    QPointer<ProgramThread> m_program;
    bool m_outputConnected = false;
    bool m_outputLost = false;
    bool m_stalled = false;
    // The state word the program gave last, shown unless a loss or stall covers it.
    QString m_programStatus;
    // On the title row: what went wrong with the file on air.
    QLabel *m_alertLabel = nullptr;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    // Start of the current picture's or playlist's count-up on m_clock; -1 is unset.
    qint64 m_elapsedStart = -1;
    QTimer *m_timer = nullptr;
    bool m_playlistMode = false;
    bool m_imageMode = false;
    QPointer<pad> m_colorbarsPad;
    QPointer<UniversalComponents> m_universal;
    MonitorClock::Function m_clock;
    PlaylistTotal m_playlistTotal;
};
