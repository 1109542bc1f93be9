#pragma once

#include "gpu/types.h"
#include "playout/deckpicture.h"
#include "playout/gpumixer.h"
#include "playout/gpuvideoframe.h"
#include "playout/pgmmonitorpresenter.h"
#include "playout/outputadaptation.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

#include <QMutex>

#include <atomic>
#include <functional>

class EngineDeckPlayer;
class MediaTransporter;
class ProgramFrameTap;
class QThread;
class QTimer;
class QWindow;

// All GPU work of the program picture, on the program thread: it takes the
// newest frame of each deck once per refresh of the output (or per program
// frame period without an output). Outside a transition the deck on air is
// converted, placed and scaled in one draw into the output's back buffer;
// during one each deck is drawn at the output's size and both are mixed.
// Nothing is drawn when no new frame came. Commands arrive from the GUI
// thread as queued calls; ProgramThread sends them.
class ProgramRenderer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DeckCount = 2;
    static constexpr qreal DefaultRate = 50.0;
    // How long the output keeps what a clean took away while the deck loaded
    // after it brings its first picture: opening and decoding a file takes
    // several refreshes, and black in between would go on air.
    static constexpr qint64 CleanGraceMs = 2000;

    // Readable from any thread.
    struct Counters
    {
        std::atomic<quint64> refreshes{0};
        std::atomic<quint64> presents{0};
        std::atomic<quint64> mixPasses{0};
        std::atomic<quint64> straightDraws{0};
        std::atomic<quint64> deckFrames{0};
        std::atomic<quint64> replacedFrames{0};
    };

    ProgramRenderer(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context);
    ~ProgramRenderer() override;

    // On the program thread, once: transporters, clock.
    void start();
    // Compiles and links every pass with one small draw each.
    void warmUp();
    // On the program thread, last: releases the GPU work and hands the
    // device to p_next.
    void finish(QThread *p_next);

    // Commands, on the program thread.
    // The deck takes a new source: what is left of the old one is dropped.
    void loadDeck(int p_deck);
    // The deck holds nothing: its frames are dropped.
    void unloadDeck(int p_deck);
    void showImage(int p_deck, const QImage &p_image);
    void setOnAir(int p_deck);
    // Progress is the time since p_clock started over the duration, read at each refresh.
    void startTransition(const QElapsedTimer &p_clock, int p_durationMs);
    void endTransition();

    // A playlist's joins are timed here, at the refreshes, from the media
    // time on air and the entries' durations known ahead: never by a timer
    // of the GUI thread, which is told afterwards (joinStarted).
    void setPlaylist(bool p_armed, int p_transitionMs);
    // What deck p_deck holds: a still and how long it stays, or a clip and
    // its duration (0: not known yet).
    void setDeckEntry(int p_deck, bool p_still, qint64 p_durationMs);
    // The deck's player, started and faded from here at a join. Any thread,
    // and in effect when it returns: the player it replaces is not reached
    // from here after that, so it may go.
    void setDeckPlayer(int p_deck, EngineDeckPlayer *p_player);
    // Releases both decks' frames; the output goes black at the next refresh
    // unless a deck loaded right after (a click) has its picture drawn within
    // CleanGraceMs.
    void clean();
    // Presents into p_window (native, created on the GUI thread) and follows
    // its refresh rate; null goes back to the program frame rate.
    void setOutputSurface(QWindow *p_window, qreal p_refreshRate);
    // From now on the output's buffers have p_outputSize (the window's own
    // size when empty) and the picture is placed by the adaptation text; the
    // picture on air is drawn again at the next refresh, black when there is
    // none. Without a layout the buffers have the window's size and the
    // picture fills them.
    void setOutputLayout(const QSize &p_outputSize, const QString &p_adaptation);
    // Presents black once, keeping the swap chain.
    void clearOutputSurface();

    // The PGM monitor's window (native, created on the GUI thread), drawn
    // with each program frame without waiting for vertical blank; or null.
    void setMonitorSurface(QWindow *p_window);
    // The monitor's window was uncovered: its last picture again.
    void presentMonitorAgain();
    const PgmMonitorPresenter &monitor() const { return m_monitor; }
    // Sees each refresh after the program is drawn (null: none); the tap
    // attached before is detached first.
    void setFrameTap(ProgramFrameTap *p_tap);

    const Counters &counters() const { return m_counters; }
    MediaTransporter *transporter(int p_deck) const { return m_decks[p_deck].transporter; }
    gpu::SwapChainPtr outputSwapChain() const { return m_swapChain; }
    bool warmedUp() const { return m_warmedUp.load(); }

signals:
    // One per program frame drawn: the output's picture or, without an
    // output, the mix or the deck on air.
    void programFrameReady(GpuVideoFrame frame);
    void framesRefused(int deck, QString reason);
    // Each refresh: new deck frames taken, draws made, whether it was a mix
    // of a transition and whether it presented into the output.
    void refreshed(quint64 serial, float progress, int newFrames, int draws, bool mixed, bool presented);
    // Each present into the output, right after it: the deck on air (-1 for
    // black), which of its loads and which media time it showed, and the same
    // of the waiting deck when mixed in (load 0 otherwise). For measurements.
    void outputPresented(int onAir, quint64 onAirLoad, qint64 onAirTimeUs, quint64 waitingLoad,
                         qint64 waitingTimeUs);
    // A join began at this refresh (p_startNs, steady clock): a cut when
    // p_transitionMs is 0, else a crossfade, already running. p_to is -1 when
    // the still on air ended the playlist with nothing to follow.
    void joinStarted(int from, int to, int transitionMs, qint64 startNs, qint64 positionMs);
    // A crossfade begun here reached its end: p_to is on air alone.
    void transitionCompleted(int from, int to);

private:
    struct Deck
    {
        MediaTransporter *transporter = nullptr;
        GpuVideoFrame frame;
        // The frame drawn for a mix, or for the program without an output.
        DeckPicture picture;
        bool fresh = false;
        bool accepting = false;
        // Counts the sources taken, so that a frame tells which one it came from.
        quint64 loads = 0;
        // A waiting frame never drawn goes on air first; newer frames wait one refresh.
        bool firstOnAir = false;
        // The refresh its present frame was taken at, and the one it went on air at.
        qint64 frameTakenNs = 0;
        qint64 onAirSinceNs = 0;
        // The playlist entry it holds.
        bool still = false;
        qint64 durationMs = 0;
        bool afterCrossfade = false;
        // Its entry has left the air: it is no successor until loaded again.
        bool spent = false;
    };

    void createTransporters();
    void resetDeck(int p_deck, bool p_accepting);
    void startClock(qreal p_rate);
    void scheduleRefresh();
    qint64 refreshTime() const;
    void onRefresh();
    int takeDeckFrames(qint64 p_refreshNs);
    int renderTransition(float p_progress);
    bool placeDeckPicture(Deck &p_deck, QSize *p_target);
    int renderStraight();
    bool ensureOutput(const QSize &p_size);
    bool placeOnOutput(const QSize &p_input, QSize *p_target, QRectF *p_rect) const;
    QSize outputTargetSize() const;
    void showBlackOutput();
    void blackOutAfterClean(int p_draws);
    GpuVideoFrame presentBackBuffer();
    bool present();
    void clearOutput();
    void releaseOutput();
    float transitionProgress() const;
    void checkJoin(qint64 p_refreshNs);
    qint64 onAirPositionMs(qint64 p_refreshNs) const;
    void startJoin(int p_to, qint64 p_positionMs);
    void completeOwnTransition();
    void commandPlayer(int p_deck, std::function<void(EngineDeckPlayer *)> p_command);
    void goOnAir(int p_deck, qint64 p_refreshNs);
    Deck &onAir() { return m_decks[m_onAir]; }

    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    GpuMixer m_mixer;
    Deck m_decks[DeckCount];
    int m_onAir = 0;
    bool m_inTransition = false;
    QElapsedTimer m_transitionClock;
    int m_transitionMs = 0;
    QMutex m_playersMutex;
    EngineDeckPlayer *m_players[DeckCount] = {nullptr, nullptr}; // under m_playersMutex
    bool m_playlistArmed = false;
    int m_playlistTransitionMs = 0;
    // The join leaving the deck now on air has begun (here or from the GUI thread).
    bool m_joinBegun = false;
    bool m_ownTransition = false;
    bool m_blockedLogged = false;
    // A cut made here that the GUI thread has not followed yet: the deck it left.
    int m_unconfirmedCutFrom = -1;
    void giveUpJoinInto(int p_deck);
    qint64 m_refreshNs = 0;
    QTimer *m_clock = nullptr;
    QElapsedTimer m_clockStart;
    qint64 m_periodNs = 20000000;
    qint64 m_ticks = 0;
    qint64 m_nextRefreshNs = 0; // steady-clock time the next refresh is due
    bool m_presented = false;
    // The output still shows what a clean took away; a load grants it grace
    // until this steady-clock time (0: none).
    bool m_blackDue = false;
    qint64 m_blackGraceUntilNs = 0;
    QPointer<QWindow> m_window;
    gpu::SwapChainPtr m_swapChain;
    gpu::TexturePtr m_backBuffer;
    gpu::RenderTargetViewPtr m_backBufferTarget;
    QSize m_backBufferSize;
    bool m_layoutSet = false;
    QSize m_outputSize;
    OutputAdaptation::Mode m_mode = OutputAdaptation::FitToOutput;
    // The last text warned about: a warning each time would flood the log.
    QString m_unknownAdaptation;
    Counters m_counters;
    PgmMonitorPresenter m_monitor;
    std::atomic<bool> m_warmedUp{false};
    ProgramFrameTap *m_frameTap = nullptr;
    GpuVideoFrame m_tapFrame;
};
