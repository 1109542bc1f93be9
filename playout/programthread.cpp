/*
 * Runs the program renderer on a thread of its own and gives the GUI thread an interface to it.
 * Most calls become commands queued to the renderer in call order; calls that hand over a window,
 * a tap or the renderer's start and end wait for the program thread instead. Program frames travel
 * the other way through a single mutex-guarded slot, which the GUI thread empties when it gets
 * round to it. A null device marks a program that is not drawn, and a null thread means the
 * renderer works on the caller's thread.
 */
#include "playout/programthread.h"

#include "gpu/device.h"
#include "gpu/renderwindow.h"
#include "playout/mediatransporter.h"
#include "playout/programrenderer.h"
#include "base/threadrole.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QImage>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

ProgramThread::ProgramThread(gpu::DevicePtr p_externalDevice, gpu::DeviceContextPtr p_externalContext,
                             QObject *p_parent)
    : QObject(p_parent)
{
    // One without the other is not used: a new pair is created then.
    if (p_externalDevice && p_externalContext) {
        m_device = std::move(p_externalDevice);
        m_context = std::move(p_externalContext);
    } else {
        const gpu::Result result = gpu::createDevice(&m_device, &m_context);
        if (result.failed()) {
            qWarning() << "PROGRAM: no graphics device, the program is not drawn:" << result;
            // A null device is what post() and the surface setters test later, so a failed
            // creation leaves nothing half set.
            m_device.reset();
            m_context.reset();
        }
    }
    createRenderer();
}

ProgramThread::~ProgramThread()
{
    stop();
}

void ProgramThread::createRenderer()
{
    // Has no parent, since Qt refuses to move an object with a parent to another thread; stop()
    // deletes it.
    m_renderer = new ProgramRenderer(m_device, m_context);
    // On the program thread: only the newest frame waits for the GUI thread.
    connect(m_renderer, &ProgramRenderer::programFrameReady, m_renderer,
            [this](const GpuVideoFrame &p_frame) { queueFrame(p_frame); }, Qt::DirectConnection);
    connect(m_renderer, &ProgramRenderer::framesRefused, this, &ProgramThread::framesRefused);
    connect(m_renderer, &ProgramRenderer::joinStarted, this, &ProgramThread::joinStarted);
    connect(m_renderer, &ProgramRenderer::transitionCompleted, this, &ProgramThread::transitionCompleted);
    if (m_device) {
        auto *thread = new QThread(this);
        thread->setObjectName(QStringLiteral("program"));
        // The device goes first: if it cannot move, m_thread stays null, the renderer stays here
        // and runOnProgramThread() calls its task directly.
        if (m_device->moveToThread(thread).succeeded()) {
            m_thread = thread;
            m_renderer->moveToThread(m_thread);
            m_thread->start(QThread::HighestPriority);
            qDebug() << "PROGRAM: rendering on its own thread" << m_thread;
        } else {
            delete thread;
            qWarning() << "PROGRAM: no threaded rendering on this platform; the program is drawn on the GUI thread";
        }
    }
    // Waits: the transporters exist when this returns, for the decks to hand frames to.
    runOnProgramThread([this] { m_renderer->start(); });
    // Queued behind start() and not waited for, so the constructor returns before the passes are
    // compiled.
    post([renderer = m_renderer] { renderer->warmUp(); });
}

void ProgramThread::stop()
{
    if (!m_renderer)
        return;
    disconnect(m_renderer, nullptr, this, nullptr);
    QThread *gui = thread();
    // Must run before quit(), while the program thread still handles events; it brings the device
    // back to this object's thread.
    runOnProgramThread([this, gui] { m_renderer->finish(gui); });
    if (m_thread) {
        m_thread->quit();
        // The renderer belongs to the program thread, so it may be deleted from here only once
        // that thread has ended.
        m_thread->wait();
        qDebug() << "PROGRAM: thread ended";
    }
    delete m_renderer;
    m_renderer = nullptr;
}

MediaTransporter *ProgramThread::transporter(int p_deck) const
{
    return m_renderer ? m_renderer->transporter(p_deck) : nullptr;
}

void ProgramThread::post(std::function<void()> p_command)
{
    // Without a device commands are dropped, not run later.
    if (!m_device)
        return;
    ThreadRole::post(m_renderer, std::move(p_command));
}

void ProgramThread::runOnProgramThread(const std::function<void()> &p_task)
{
    // Without a running thread the task runs on the caller, so callers get the same guarantee
    // either way: it is done on return.
    if (m_thread && m_thread->isRunning())
        ThreadRole::postAndWait(m_renderer, p_task);
    else
        p_task();
}

quint64 ProgramThread::currentSource(int p_deck) const
{
    MediaTransporter *target = transporter(p_deck);
    return target ? target->currentSource() : 0;
}

void ProgramThread::handOverAfterCommands(int p_deck, const DecodedFrame &p_frame, quint64 p_source)
{
    MediaTransporter *target = transporter(p_deck);
    if (!target)
        return;
    // The inlet is bound to p_source now but called only when its turn in the queue comes, behind
    // a load posted earlier.
    post([inlet = target->decodedFrameInletFor(p_source), p_frame] { inlet(p_frame); });
}

void ProgramThread::beginSource(int p_deck, const char *p_logLine)
{
    // Here and now: a frame the media thread hands over after this call is the new source's.
    if (MediaTransporter *waiting = transporter(p_deck))
        waiting->beginSource(p_logLine);
}

void ProgramThread::loadDeck(int p_deck)
{
    // Comes before the post: currentSource() already tells the new source when this returns,
    // though the renderer may not have run the load yet.
    beginSource(p_deck, "MEDIATRANSPORTER NEW SOURCE: waiting frame of the old source dropped");
    post([renderer = m_renderer, p_deck] { renderer->loadDeck(p_deck); });
}

void ProgramThread::unloadDeck(int p_deck)
{
    beginSource(p_deck, "MEDIATRANSPORTER NEW SOURCE: waiting frame of the old source dropped");
    post([renderer = m_renderer, p_deck] { renderer->unloadDeck(p_deck); });
}

bool ProgramThread::loadImage(int p_deck, const QString &p_path)
{
    // post() would drop the picture without a device, so the transporter takes it directly.
    if (!m_device)
        return transporter(p_deck) && transporter(p_deck)->loadImage(p_path);
    const QImage image = MediaTransporter::readImage(p_path);
    if (image.isNull())
        return false;
    post([renderer = m_renderer, p_deck, image] { renderer->showImage(p_deck, image); });
    return true;
}

void ProgramThread::setOnAir(int p_deck)
{
    post([renderer = m_renderer, p_deck] { renderer->setOnAir(p_deck); });
}

void ProgramThread::startTransition(const QElapsedTimer &p_clock, int p_durationMs)
{
    // The clock is copied, so time spent in the queue counts: a command that waits 30 ms of a 1000
    // ms transition starts at about 0.03, not at 0.
    post([renderer = m_renderer, p_clock, p_durationMs] { renderer->startTransition(p_clock, p_durationMs); });
}

void ProgramThread::endTransition()
{
    post([renderer = m_renderer] { renderer->endTransition(); });
}

void ProgramThread::setPlaylist(bool p_armed, int p_transitionMs)
{
    post([renderer = m_renderer, p_armed, p_transitionMs] { renderer->setPlaylist(p_armed, p_transitionMs); });
}

void ProgramThread::setDeckEntry(int p_deck, bool p_still, qint64 p_durationMs)
{
    post([renderer = m_renderer, p_deck, p_still, p_durationMs] { renderer->setDeckEntry(p_deck, p_still, p_durationMs); });
}

void ProgramThread::setDeckPlayer(int p_deck, EngineDeckPlayer *p_player)
{
    // Locked, not queued: the player it replaces may go as soon as this returns.
    if (m_renderer)
        m_renderer->setDeckPlayer(p_deck, p_player);
}

void ProgramThread::clean()
{
    // Both decks leave their source before the clean is queued.
    for (int deck = 0; deck < ProgramRenderer::DeckCount; ++deck)
        beginSource(deck, "MEDIATRANSPORTER CLEAN: waiting frame dropped");
    post([renderer = m_renderer] { renderer->clean(); });
}

void ProgramThread::setOutputSurface(gpu::RenderWindow *p_window, qreal p_refreshRate)
{
    if (!m_device)
        return;
    qreal rate = p_refreshRate;
    if (p_window) {
        // On failure the renderer keeps the surface it had.
        if (m_device->prepareWindow(p_window).failed()) {
            qWarning() << "PROGRAM: the output window cannot be presented into";
            return;
        }
        // A positive rate from the caller wins; 0 or less takes the screen's.
        if (rate <= 0.0 && p_window->screen())
            rate = p_window->screen()->refreshRate();
    }
    runOnProgramThread([this, p_window, rate] { m_renderer->setOutputSurface(p_window, rate); });
}

void ProgramThread::setOutputLayout(const QSize &p_outputSize, const QString &p_adaptation)
{
    post([renderer = m_renderer, p_outputSize, p_adaptation] { renderer->setOutputLayout(p_outputSize, p_adaptation); });
}

void ProgramThread::clearOutput()
{
    post([renderer = m_renderer] { renderer->clearOutputSurface(); });
}

void ProgramThread::setMonitorSurface(gpu::RenderWindow *p_window)
{
    if (!m_device)
        return;
    // Null skips the preparation and still goes through, which takes the monitor away.
    if (p_window && m_device->prepareWindow(p_window).failed()) {
        qWarning() << "PROGRAM: the monitor window cannot be presented into";
        return;
    }
    runOnProgramThread([this, p_window] { m_renderer->setMonitorSurface(p_window); });
}

void ProgramThread::presentMonitorAgain()
{
    if (m_renderer)
        post([renderer = m_renderer] { renderer->presentMonitorAgain(); });
}

void ProgramThread::setFrameTap(ProgramFrameTap *p_tap)
{
    if (m_renderer)
        runOnProgramThread([this, p_tap] { m_renderer->setFrameTap(p_tap); });
}

void ProgramThread::queueFrame(const GpuVideoFrame &p_frame)
{
    QMutexLocker lock(&m_frameMutex);
    // Overwrites a frame not yet delivered. With three frames during one busy spell of the GUI
    // thread, the first posts the delivery, the next two only replace the slot, and the third
    // alone is emitted.
    m_waitingFrame = p_frame;
    if (m_frameQueued)
        return;
    m_frameQueued = true;
    ThreadRole::post(this, [this] { deliverFrame(); });
}

void ProgramThread::deliverFrame()
{
    GpuVideoFrame frame;
    {
        QMutexLocker lock(&m_frameMutex);
        frame = m_waitingFrame;
        m_waitingFrame = GpuVideoFrame();
        // Cleared under the same lock that takes the frame, so one arriving afterwards posts a new
        // delivery and is not left waiting.
        m_frameQueued = false;
    }
    // Emitted outside the lock, so slow receivers do not hold up the program thread in
    // queueFrame().
    if (frame.isValid())
        emit programFrameReady(frame);
}
