#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

#include <QMutex>
#include <QObject>

#include <functional>

class DecodedFrame;
class EngineDeckPlayer;

class MediaTransporter;
class ProgramFrameTap;
class ProgramRenderer;
class QElapsedTimer;
class QThread;

namespace gpu {
class RenderWindow;
}

// The GUI thread's side of the program thread: owns the thread and the
// renderer living on it, hands it the graphics device, and turns calls into
// queued commands, so that the GUI thread never waits for the GPU. Program
// frames come back coalesced: a busy GUI thread gets the newest one, never a
// queue. Without threaded OpenGL the renderer runs on the GUI thread.
class ProgramThread : public QObject
{
    Q_OBJECT

public:
    // Creates a device unless both external ones are given; without one the
    // renderer never draws.
    ProgramThread(gpu::DevicePtr p_externalDevice, gpu::DeviceContextPtr p_externalContext,
                  QObject *p_parent = nullptr);
    // Stops drawing, gives the device back to the GUI thread and ends the thread.
    ~ProgramThread() override;

    gpu::DevicePtr device() const { return m_device; }
    gpu::DeviceContextPtr context() const { return m_context; }
    bool isThreaded() const { return m_thread != nullptr; }
    ProgramRenderer *renderer() const { return m_renderer; }
    // Lives on the program thread: inspection only.
    MediaTransporter *transporter(int p_deck) const;

    void loadDeck(int p_deck);
    void unloadDeck(int p_deck);
    // Reads the picture here, so that a file that cannot be read fails at once;
    // false then.
    bool loadImage(int p_deck, const QString &p_path);
    void setOnAir(int p_deck);
    void startTransition(const QElapsedTimer &p_clock, int p_durationMs);
    void endTransition();
    // The playlist's joins are timed on the program thread (see ProgramRenderer).
    void setPlaylist(bool p_armed, int p_transitionMs);
    void setDeckEntry(int p_deck, bool p_still, qint64 p_durationMs);
    // In effect at once, without waiting for the program thread: the player
    // it replaces may be deleted afterwards.
    void setDeckPlayer(int p_deck, EngineDeckPlayer *p_player);
    // The program's refreshes time the joins: false without a graphics device.
    bool timesJoins() const { return m_device != nullptr; }
    void clean();
    // The window the program is presented into, or null. Creates its native
    // window here; waits until the program thread has taken or left it, so
    // that the window may be deleted afterwards. The program follows
    // p_refreshRate, or the window's screen when it is 0.
    void setOutputSurface(gpu::RenderWindow *p_window, qreal p_refreshRate = 0.0);
    // Size of the output's buffers and the adaptation text of the picture in
    // them; queued.
    void setOutputLayout(const QSize &p_outputSize, const QString &p_adaptation);
    // Presents black into the output once; queued.
    void clearOutput();

    // The PGM monitor's window, or null; waits like setOutputSurface.
    void setMonitorSurface(gpu::RenderWindow *p_window);
    // The monitor's window was exposed again (a menu closed over it): its
    // last picture is presented once more; queued.
    void presentMonitorAgain();

    // p_tap sees each refresh on the program thread from now on (null: none);
    // waits until the program thread has taken or left it, so that a tap
    // left may be deleted afterwards.
    void setFrameTap(ProgramFrameTap *p_tap);

    // Deck p_deck's source, counted by each load, unload and clean.
    quint64 currentSource(int p_deck) const;
    // Hands p_frame to deck p_deck's transporter once the program thread has
    // run the commands queued before this call (the deck's load among them),
    // unless the deck has left source p_source by then; any thread.
    void handOverAfterCommands(int p_deck, const DecodedFrame &p_frame, quint64 p_source);
    // Runs p_task on the program thread and waits: tests and diagnostics.
    void runOnProgramThread(const std::function<void()> &p_task);

signals:
    void programFrameReady(GpuVideoFrame frame);
    void framesRefused(int deck, QString reason);
    // Queued from the program thread: what it did, and when.
    void joinStarted(int from, int to, int transitionMs, qint64 startNs, qint64 positionMs);
    void transitionCompleted(int from, int to);

private:
    void createRenderer();
    void post(std::function<void()> p_command);
    void beginSource(int p_deck, const char *p_logLine);
    void queueFrame(const GpuVideoFrame &p_frame);
    void deliverFrame();
    void stop();

    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    QThread *m_thread = nullptr;
    ProgramRenderer *m_renderer = nullptr;
    QMutex m_frameMutex;
    GpuVideoFrame m_waitingFrame;
    bool m_frameQueued = false;
};
