#include "playout/programrenderer.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/swapchain.h"
#include "gpu/renderwindow.h"
#include "base/threadrole.h"
#include "log/framelog.h"
#include "playout/enginedeckplayer.h"
#include "playout/imagetransitiondelay.h"
#include "playout/outputadaptation.h"
#include "playout/mediatransporter.h"
#include "playout/programframetap.h"

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

ProgramRenderer::ProgramRenderer(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context)
    : m_device(std::move(p_device)), m_context(std::move(p_context))
{
    // Queued connections need the type registered to carry a frame between threads.
    qRegisterMetaType<GpuVideoFrame>("GpuVideoFrame");
}

ProgramRenderer::~ProgramRenderer() = default;

void ProgramRenderer::start()
{
    qDebug() << "PROGRAM: renderer starting on" << QThread::currentThread();
    // Made here and not in the constructor, so that these child objects belong to the thread that
    // runs start().
    createTransporters();
    m_mixer.setDevice(m_device, m_context);
    m_monitor.setDevice(m_device, m_context);
    // Without a device there is no clock, so no refresh ever runs, though the decks can still be
    // addressed.
    if (!m_device)
        return;
    m_clock = new QTimer(this);
    m_clock->setSingleShot(true);
    m_clock->setTimerType(Qt::PreciseTimer);
    connect(m_clock, &QTimer::timeout, this, &ProgramRenderer::onRefresh);
    startClock(DefaultRate);
}

void ProgramRenderer::createTransporters()
{
    for (int each = 0; each < DeckCount; ++each) {
        auto *transporter = new MediaTransporter(this, m_device, m_context);
        m_decks[each].transporter = transporter;
        transporter->setFramesPulled(true);
        // Converted where they are drawn, at the output's size.
        transporter->setPlanesHandedOn(true);
        connect(transporter, &MediaTransporter::gpuVideoFrameReady, this, [this, each](const GpuVideoFrame &p_frame) {
            Deck &target = m_decks[each];
            if (!target.accepting)
                return;
            target.frame = p_frame;
            target.fresh = true;
            target.frameTakenNs = m_refreshNs;
            ++m_counters.deckFrames;
        });
        connect(transporter, &MediaTransporter::framesRefused, this,
                [this, each](const QString &p_reason) { emit framesRefused(each, p_reason); });
    }
}

void ProgramRenderer::warmUp()
{
    if (!m_device)
        return;
    // Two separate results, so the mixer is warmed up even when the transporter's part fails.
    const bool converted = m_decks[0].transporter->warmUp();
    const bool mixed = m_mixer.warmUp();
    m_warmedUp = converted && mixed;
    qDebug() << "PROGRAM: shaders compiled and linked, first draws made =" << m_warmedUp.load();
}

void ProgramRenderer::finish(QThread *p_next)
{
    qDebug() << "PROGRAM: renderer finishing";
    setFrameTap(nullptr);
    delete m_clock;
    m_clock = nullptr;
    releaseOutput();
    m_monitor.setDevice({}, {});
    for (Deck &each : m_decks) {
        delete each.transporter;
        each = Deck();
    }
    m_mixer.setDevice({}, {});
    if (m_context) {
        m_context->clearState();
        m_context->flush();
    }
    if (m_device && m_device->moveToThread(p_next).failed())
        qWarning() << "PROGRAM: the graphics device could not leave the program thread";
    moveToThread(p_next);
}

void ProgramRenderer::startClock(qreal p_rate)
{
    // A rate of 1 Hz or less counts as unknown. At 50 Hz the period is 20,000,000 ns.
    const qreal rate = p_rate > 1.0 ? p_rate : DefaultRate;
    qDebug() << "PROGRAM: clock at" << rate << "Hz";
    m_periodNs = qint64(std::llround(1e9 / rate));
    // Deadlines are tick numbers times the period, so the count and the start time must be reset
    // together.
    m_ticks = 0;
    m_clockStart.start();
    if (m_clock)
        m_clock->start(0);
}

void ProgramRenderer::scheduleRefresh()
{
    // Deadlines from the start, so that rounding to milliseconds never drifts.
    const qint64 now = m_clockStart.nsecsElapsed();
    qint64 due = (m_ticks + 1) * m_periodNs;
    // With a 20 ms period, one tick counted and 67 ms gone, the deadline of 40 ms has passed. The
    // count jumps to 3 and the next deadline is 80 ms, so there is no burst of late refreshes.
    if (due < now) {
        // Late by more than a period (a stalled thread): the missed refreshes are gone.
        m_ticks = now / m_periodNs;
        due = (m_ticks + 1) * m_periodNs;
    }
    ++m_ticks;
    // The same deadline on the steady clock, which is the one refreshTime() compares with.
    m_nextRefreshNs = DecodedFrame::steadyNowNs() + (due - now);
    // Rounded up to whole milliseconds, so the timer does not aim ahead of the deadline: 19.7 ms
    // left gives 20.
    m_clock->start(int((due - now + 999999) / 1000000));
}

qint64 ProgramRenderer::refreshTime() const
{
    // Frames are chosen for the refresh's place on its grid, not for when the
    // timer woke, so the timer's lateness does not move them; one woken more
    // than half a period late chooses for now.
    const qint64 now = DecodedFrame::steadyNowNs();
    if (m_nextRefreshNs <= 0 || now - m_nextRefreshNs > m_periodNs / 2)
        return now;
    return m_nextRefreshNs;
}

void ProgramRenderer::onRefresh()
{
    const qint64 refreshNs = refreshTime();
    scheduleRefresh();
    const quint64 serial = ++m_counters.refreshes;
    m_refreshNs = refreshNs;
    const int newFrames = takeDeckFrames(refreshNs);
    checkJoin(refreshNs);
    float progress = 0.0f;
    int draws = 0;
    m_presented = false;
    const bool mixing = m_inTransition;
    if (mixing) {
        progress = transitionProgress();
        draws = renderTransition(progress);
        if (m_ownTransition && progress >= 1.0f)
            completeOwnTransition();
    } else {
        draws = renderStraight();
    }
    blackOutAfterClean(draws);
    if (m_frameTap)
        m_frameTap->programRefreshed(draws > 0 ? m_tapFrame : GpuVideoFrame(), refreshNs, m_periodNs);
    m_tapFrame = GpuVideoFrame();
    if (draws > 0)
        qCDebug(frameLog) << "PROGRAM: refresh" << serial << "progress =" << progress << "new frames =" << newFrames
                          << "presented =" << m_presented;
    emit refreshed(serial, progress, newFrames, draws, mixing && draws > 0, m_presented);
}

int ProgramRenderer::takeDeckFrames(qint64 p_refreshNs)
{
    int taken = 0;
    for (Deck &each : m_decks) {
        if (!each.transporter)
            continue;
        m_counters.replacedFrames += quint64(each.transporter->takeReplacedFrames());
        // A frame waiting for a deck whose load is still queued here is the
        // new source's: the desk dropped older ones when the source began.
        if (!each.accepting)
            continue;
        if (each.firstOnAir) {
            each.firstOnAir = false;
            continue;
        }
        if (each.transporter->takePendingFrame(m_periodNs, p_refreshNs))
            ++taken;
    }
    return taken;
}

float ProgramRenderer::transitionProgress() const
{
    // No duration or no running clock counts as complete, which also avoids dividing by zero.
    // Otherwise 250 ms of 1000 give 0.25, and the value stays at 1 until endTransition().
    if (m_transitionMs <= 0 || !m_transitionClock.isValid())
        return 1.0f;
    const double elapsedMs = double(m_transitionClock.nsecsElapsed()) / 1e6;
    return std::clamp(float(elapsedMs / m_transitionMs), 0.0f, 1.0f);
}

int ProgramRenderer::renderTransition(float p_progress)
{
    Deck &current = onAir();
    Deck &waiting = m_decks[1 - m_onAir];
    // As before the thread: nothing without the deck on air, which stands in for an empty successor.
    if (!current.frame.isValid())
        return 0;
    Deck &next = waiting.frame.isValid() ? waiting : current;
    current.fresh = waiting.fresh = false;
    GpuVideoFrame shown;
    if (m_window) {
        // Each deck placed by the adaptation at the output's size, then one mix into the back buffer.
        QSize target;
        if (!placeDeckPicture(current, &target) || (&next != &current && !placeDeckPicture(next, &target))
            || !ensureOutput(target)
            || !m_mixer.renderInto(m_backBufferTarget, m_backBufferSize, current.picture.frame(),
                                   next.picture.frame(), p_progress))
            return 0;
        shown = presentBackBuffer();
        if (m_presented)
            emit outputPresented(m_onAir, current.loads, current.frame.startTimeUs,
                                 waiting.frame.isValid() ? waiting.loads : 0, waiting.frame.startTimeUs);
    } else {
        // Without an output the mix has the size of the deck on air, as the frames come.
        const QSize size = current.frame.size;
        if (!current.picture.draw(m_device, m_mixer, current.frame, size)
            || (&next != &current && !next.picture.draw(m_device, m_mixer, next.frame, size)))
            return 0;
        shown = m_mixer.render(current.picture.frame(), next.picture.frame(), p_progress);
        if (!shown.isValid())
            return 0;
        m_monitor.present(m_mixer, shown);
    }
    ++m_counters.mixPasses;
    emit programFrameReady(shown);
    return 1;
}

// Draws the deck's frame into its picture at the output's size, placed by
// the adaptation; p_target gets the output's size.
bool ProgramRenderer::placeDeckPicture(Deck &p_deck, QSize *p_target)
{
    QRectF rect;
    return placeOnOutput(p_deck.frame.size, p_target, &rect)
           && p_deck.picture.draw(m_device, m_mixer, p_deck.frame, *p_target, rect);
}

int ProgramRenderer::renderStraight()
{
    Deck &current = onAir();
    if (!current.fresh || !current.frame.isValid())
        return 0;
    current.fresh = false;
    GpuVideoFrame shown = current.frame;
    if (m_window) {
        // The one pass of the frame: converted, placed and scaled straight into the back buffer.
        QSize target;
        QRectF rect;
        if (!placeOnOutput(current.frame.size, &target, &rect) || !ensureOutput(target)
            || !DeckPicture::drawInto(m_mixer, current.frame, m_backBufferTarget, m_backBufferSize, rect))
            return 0;
        shown = presentBackBuffer();
        if (m_presented)
            emit outputPresented(m_onAir, current.loads, current.frame.startTimeUs, 0, -1);
    } else {
        // Planes become a picture of their own size to hand on; a still already is one.
        if (current.frame.planes) {
            if (!current.picture.draw(m_device, m_mixer, current.frame, current.frame.size))
                return 0;
            shown = current.picture.frame();
        }
        m_monitor.present(m_mixer, shown);
    }
    ++m_counters.straightDraws;
    emit programFrameReady(shown);
    return 1;
}

bool ProgramRenderer::ensureOutput(const QSize &p_size)
{
    if (!m_window || !m_device)
        return false;
    // The usual case: the size is unchanged, so the buffers are kept from one refresh to the next.
    if (m_swapChain && m_backBufferTarget && m_backBufferSize == p_size)
        return true;
    // Both references to the old back buffer are let go before the chain is resized.
    m_backBufferTarget.reset();
    m_backBuffer.reset();
    gpu::Result result;
    if (!m_swapChain) {
        gpu::SwapChainDesc desc;
        desc.width = p_size.width();
        desc.height = p_size.height();
        result = m_device->createSwapChain(desc, m_window, &m_swapChain);
    } else {
        result = m_swapChain->resizeBuffers(0, p_size.width(), p_size.height(), gpu::Format::Unknown);
    }
    if (result.succeeded())
        result = m_swapChain->getBuffer(0, &m_backBuffer);
    if (result.succeeded())
        result = m_device->createRenderTargetView(m_backBuffer, &m_backBufferTarget);
    if (result.failed()) {
        qWarning() << "PROGRAM: output swap chain unavailable:" << result;
        // With no target left, the test at the top fails next time, so each later call tries
        // again.
        m_backBuffer.reset();
        m_backBufferTarget.reset();
        return false;
    }
    m_backBufferSize = p_size;
    qDebug() << "PROGRAM: output back buffer" << p_size;
    return true;
}

// The buffers' size and the picture's place in them for an input of p_input;
// false when nothing is to be drawn.
bool ProgramRenderer::placeOnOutput(const QSize &p_input, QSize *p_target, QRectF *p_rect) const
{
    if (!m_layoutSet) {
        // The picture fills the window, as the present would stretch it there,
        // drawn at the window's size rather than its own; its own when the
        // window's is not known.
        const auto *window = qobject_cast<const gpu::RenderWindow *>(m_window.data());
        const QSize windowSize = window ? window->pixelSizeForRendering() : QSize();
        *p_target = windowSize.isEmpty() ? p_input : windowSize;
        *p_rect = QRectF();
        return true;
    }
    const QSize output = outputTargetSize();
    if (output.isEmpty())
        return false;
    *p_rect = OutputAdaptation::renderRect(m_mode, p_input, output);
    *p_target = output;
    qCDebug(frameLog) << "OUTPUTWINDOW: presented source=" << p_input << "output=" << output
                      << "render=" << p_rect->size() << "rect=" << *p_rect;
    return !p_rect->isEmpty();
}

// After a pass into the output's back buffer: shows it and hands it on as the program frame.
GpuVideoFrame ProgramRenderer::presentBackBuffer()
{
    // The back buffer is about to be read as the monitor's source, so it must no longer be bound
    // as a render target.
    m_context->setRenderTarget(nullptr);
    const GpuVideoFrame shown(m_backBuffer, m_backBufferSize);
    // The monitor first: its present never waits, the output's waits for vertical blank.
    m_monitor.present(m_mixer, shown);
    m_presented = present();
    return shown;
}

bool ProgramRenderer::present()
{
    const gpu::Result result = m_swapChain->present(1);
    // A result that is neither Ok nor a failure counts as not shown, but gives no warning.
    if (result == gpu::Result::Ok) {
        ++m_counters.presents;
        return true;
    }
    if (result.failed())
        qWarning() << "PROGRAM: present failed:" << result;
    return false;
}

void ProgramRenderer::clearOutput()
{
    // The monitor shows what is on air, black included.
    m_monitor.presentBlack();
    if (!m_swapChain || !m_backBufferTarget)
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_context->clearRenderTargetView(m_backBufferTarget, black);
    if (present())
        emit outputPresented(-1, 0, -1, 0, -1);
}

void ProgramRenderer::clearOutputSurface()
{
    qDebug() << ">>> OUTPUTWINDOW CLEAN";
    clearOutput();
    qDebug() << "CLEAN: display reset";
}

QSize ProgramRenderer::outputTargetSize() const
{
    // A size given with the layout wins over the window's own. A window that is not a RenderWindow
    // has none to offer, and the empty size makes placeOnOutput() draw nothing.
    if (!m_outputSize.isEmpty())
        return m_outputSize;
    const auto *window = qobject_cast<const gpu::RenderWindow *>(m_window.data());
    return window ? window->pixelSizeForRendering() : QSize();
}

void ProgramRenderer::showBlackOutput()
{
    // A picture on air is drawn again at the next refresh: black in between would go on air.
    if (!m_window || !m_layoutSet || onAir().frame.isValid())
        return;
    // The placeholder: black at the output's size until the first frame.
    const QSize target = outputTargetSize();
    if (!target.isEmpty() && ensureOutput(target))
        clearOutput();
}

void ProgramRenderer::releaseOutput()
{
    if (m_context)
        m_context->setRenderTarget(nullptr);
    // The view and the buffer go before the swap chain they came from. Clearing m_window then
    // keeps ensureOutput() from building a new one.
    m_backBufferTarget.reset();
    m_backBuffer.reset();
    m_swapChain.reset();
    m_backBufferSize = QSize();
    m_window = nullptr;
}

void ProgramRenderer::resetDeck(int p_deck, bool p_accepting)
{
    Deck &target = m_decks[p_deck];
    target.frame = GpuVideoFrame();
    target.picture.release();
    target.fresh = false;
    target.firstOnAir = false;
    target.accepting = p_accepting;
    target.spent = false;
    if (target.transporter)
        target.transporter->forgetRefusal();
}

void ProgramRenderer::loadDeck(int p_deck)
{
    resetDeck(p_deck, true);
    ++m_decks[p_deck].loads;
    // A click cleans and loads at once: its first picture replaces the old one.
    if (m_blackDue)
        m_blackGraceUntilNs = DecodedFrame::steadyNowNs() + CleanGraceMs * 1000000;
}

void ProgramRenderer::blackOutAfterClean(int p_draws)
{
    if (!m_blackDue)
        return;
    if (p_draws > 0) {
        qDebug() << "PROGRAM: a new picture replaced the cleaned one";
        m_blackDue = false;
        m_blackGraceUntilNs = 0;
        return;
    }
    if (m_blackGraceUntilNs > 0 && DecodedFrame::steadyNowNs() < m_blackGraceUntilNs)
        return;
    m_blackDue = false;
    m_blackGraceUntilNs = 0;
    clearOutput();
    qDebug() << "PROGRAM: output black after the clean";
}

void ProgramRenderer::unloadDeck(int p_deck)
{
    giveUpJoinInto(p_deck);
    resetDeck(p_deck, false);
    // The deck that was to replace the cleaned picture brings none.
    if (m_blackDue && !m_decks[0].accepting && !m_decks[1].accepting)
        m_blackGraceUntilNs = 0;
}

// The deck a join made here went into is emptied (its entry could not
// play) before the desk followed: the program goes back to the deck it left,
// as the desk, which never saw the join, still has it.
void ProgramRenderer::giveUpJoinInto(int p_deck)
{
    int back = -1;
    if (m_ownTransition && p_deck == 1 - m_onAir) {
        endTransition();
        back = m_onAir;
    } else if (m_unconfirmedCutFrom >= 0 && p_deck == m_onAir) {
        back = m_unconfirmedCutFrom;
        goOnAir(back, DecodedFrame::steadyNowNs());
        onAir().fresh = onAir().frame.isValid();
    }
    m_unconfirmedCutFrom = -1;
    if (back < 0)
        return;
    qDebug() << "PROGRAM: deck" << p_deck << "emptied under its join: deck" << back << "stays on air";
    m_joinBegun = false;
    m_decks[back].spent = false;
    commandPlayer(back, [](EngineDeckPlayer *p_player) { p_player->setVolume(1.0f); });
}

void ProgramRenderer::showImage(int p_deck, const QImage &p_image)
{
    // Loading comes first, since it empties the deck and opens it to frames.
    loadDeck(p_deck);
    if (m_decks[p_deck].transporter && !m_decks[p_deck].transporter->showImage(p_image))
        qWarning() << "PROGRAM: picture of deck" << p_deck << "could not be uploaded";
}

void ProgramRenderer::setOnAir(int p_deck)
{
    m_unconfirmedCutFrom = -1;
    if (p_deck == m_onAir)
        return;
    goOnAir(p_deck, DecodedFrame::steadyNowNs());
}

void ProgramRenderer::goOnAir(int p_deck, qint64 p_refreshNs)
{
    m_onAir = p_deck;
    m_joinBegun = false;
    m_blockedLogged = false;
    onAir().onAirSinceNs = p_refreshNs;
    // A picture that waited off air is shown from now: its time on air starts here.
    onAir().frameTakenNs = p_refreshNs;
    // A prerolled first frame is shown at the join, not replaced by the
    // frame that the start of playback sends right after it.
    onAir().firstOnAir = onAir().fresh && onAir().frame.isValid();
    if (onAir().firstOnAir)
        qDebug() << "PROGRAM: deck" << p_deck << "goes on air with its waiting first frame";
    // The deck coming on air is drawn once even without a new frame.
    onAir().fresh = onAir().frame.isValid();
}

void ProgramRenderer::startTransition(const QElapsedTimer &p_clock, int p_durationMs)
{
    if (m_ownTransition) {
        qDebug() << "PROGRAM: the transition began here already, at its refresh";
        return;
    }
    m_transitionClock = p_clock;
    m_transitionMs = p_durationMs;
    m_inTransition = true;
    m_joinBegun = true;
    // The coming deck's prerolled first frame starts the mix (see setOnAir).
    Deck &coming = m_decks[1 - m_onAir];
    coming.firstOnAir = coming.fresh && coming.frame.isValid();
    qDebug() << "PROGRAM: transition from deck" << m_onAir << "over" << p_durationMs << "ms";
}

void ProgramRenderer::endTransition()
{
    if (m_inTransition) {
        qDebug() << "PROGRAM: transition ended";
        // The output shows the mix until the deck on air is drawn alone again.
        onAir().fresh = onAir().frame.isValid();
    }
    m_inTransition = false;
    m_ownTransition = false;
    m_transitionClock.invalidate();
}

void ProgramRenderer::clean()
{
    endTransition();
    for (Deck &each : m_decks) {
        each.frame = GpuVideoFrame();
        each.picture.release();
        each.fresh = false;
        each.accepting = false;
        if (each.transporter)
            each.transporter->clean();
    }
    m_mixer.reset();
    m_onAir = 0;
    // Black at the next refresh, unless a deck loaded meanwhile puts its picture there first.
    m_blackDue = true;
    m_blackGraceUntilNs = 0;
    qDebug() << "PROGRAM: cleaned";
}

void ProgramRenderer::setOutputSurface(QWindow *p_window, qreal p_refreshRate)
{
    // Runs before the new window is stored, because it clears m_window along with the swap chain
    // made for the old one.
    releaseOutput();
    m_window = p_window;
    // A layout belongs to the window it was given for.
    if (!p_window)
        m_layoutSet = false;
    qDebug() << "PROGRAM: output surface =" << static_cast<const void *>(p_window) << "refresh =" << p_refreshRate;
    // The picture on air is drawn again for the new surface, even if the deck sends no further
    // frame.
    onAir().fresh = onAir().frame.isValid();
    // The deadline grid restarts at the window's rate, or at the default one when the window is
    // taken away.
    startClock(p_window ? p_refreshRate : DefaultRate);
    showBlackOutput();
}

void ProgramRenderer::setOutputLayout(const QSize &p_outputSize, const QString &p_adaptation)
{
    m_layoutSet = true;
    m_outputSize = p_outputSize;
    m_mode = OutputAdaptation::modeOf(p_adaptation);
    // A text this program does not know (a project written elsewhere) must
    // not leave the air black: the picture is fitted, and the text stays with
    // its owner for the next save.
    if (m_mode == OutputAdaptation::Unknown) {
        if (p_adaptation != m_unknownAdaptation)
            qWarning() << "OUTPUTWINDOW: Unknown adaptation:" << p_adaptation << "shown as"
                       << OutputAdaptation::fitToOutputText();
        m_unknownAdaptation = p_adaptation;
        m_mode = OutputAdaptation::FitToOutput;
    }
    qDebug() << "PROGRAM: output layout" << p_outputSize << p_adaptation;
    // The next refresh draws the deck on air again with the new layout.
    onAir().fresh = onAir().frame.isValid();
    showBlackOutput();
}

void ProgramRenderer::setMonitorSurface(QWindow *p_window)
{
    m_monitor.setWindow(p_window);
}

void ProgramRenderer::presentMonitorAgain()
{
    const bool shown = m_monitor.presentAgain();
    qDebug() << "PROGRAM: monitor uncovered, last picture presented again =" << shown;
}

void ProgramRenderer::setFrameTap(ProgramFrameTap *p_tap)
{
    if (m_frameTap)
        m_frameTap->detached();
    m_frameTap = p_tap;
    if (p_tap)
        p_tap->attached(m_device, m_context);
    // A tap starts with the picture on air, drawn again at the next refresh.
    onAir().fresh = onAir().frame.isValid();
    // The tap sees the frame each refresh draws, taken as it is handed on.
    disconnect(this, &ProgramRenderer::programFrameReady, this, nullptr);
    if (p_tap)
        connect(this, &ProgramRenderer::programFrameReady, this,
                [this](const GpuVideoFrame &p_frame) { m_tapFrame = p_frame; });
}

void ProgramRenderer::setPlaylist(bool p_armed, int p_transitionMs)
{
    m_playlistArmed = p_armed;
    m_playlistTransitionMs = std::max(0, p_transitionMs);
    m_joinBegun = false;
    m_blockedLogged = false;
    // A playlist's first entry is on air from now.
    onAir().onAirSinceNs = DecodedFrame::steadyNowNs();
    onAir().afterCrossfade = false;
    qDebug() << "PROGRAM: playlist joins timed here =" << p_armed << "transition =" << m_playlistTransitionMs;
}

void ProgramRenderer::setDeckEntry(int p_deck, bool p_still, qint64 p_durationMs)
{
    Deck &target = m_decks[p_deck];
    target.still = p_still;
    target.durationMs = p_durationMs;
    target.afterCrossfade = false;
    if (p_deck == m_onAir && p_still)
        target.onAirSinceNs = DecodedFrame::steadyNowNs();
    qDebug() << "PROGRAM: deck" << p_deck << (p_still ? "holds a still of" : "holds a clip of") << p_durationMs << "ms";
}

void ProgramRenderer::setDeckPlayer(int p_deck, EngineDeckPlayer *p_player)
{
    QMutexLocker lock(&m_playersMutex);
    m_players[p_deck] = p_player;
}

// Queued to the player's media thread; posted under the lock, so never to a
// player already replaced (and perhaps gone).
void ProgramRenderer::commandPlayer(int p_deck, std::function<void(EngineDeckPlayer *)> p_command)
{
    QMutexLocker lock(&m_playersMutex);
    EngineDeckPlayer *player = m_players[p_deck];
    if (player)
        ThreadRole::post(player, [player, command = std::move(p_command)] { command(player); });
}

// Where the deck on air stands in its entry at this refresh: a clip by the
// media time of its picture and how long that has been shown, a still by
// how long it has been on air.
qint64 ProgramRenderer::onAirPositionMs(qint64 p_refreshNs) const
{
    const Deck &current = m_decks[m_onAir];
    if (current.still)
        return current.onAirSinceNs > 0 ? (p_refreshNs - current.onAirSinceNs) / 1000000 : -1;
    if (!current.frame.isValid() || current.frame.startTimeUs < 0)
        return -1;
    return current.frame.startTimeUs / 1000 + std::max<qint64>(0, p_refreshNs - current.frameTakenNs) / 1000000;
}

void ProgramRenderer::checkJoin(qint64 p_refreshNs)
{
    if (!m_playlistArmed || m_inTransition || m_joinBegun)
        return;
    const Deck &current = onAir();
    const int next = 1 - m_onAir;
    const bool hasNext = m_decks[next].accepting && !m_decks[next].spent;
    // A clip still loading is joined all the same: its first picture goes on air when it comes.
    const bool nextReady = hasNext;
    const int transition = m_playlistTransitionMs;
    qint64 dueMs = 0;
    if (current.still)
        dueMs = current.durationMs > 0 ? imageTransitionDelay(current.durationMs, transition, hasNext, current.afterCrossfade) : -1;
    else
        dueMs = current.durationMs > 0 ? current.durationMs - transition : -1;
    const qint64 positionMs = onAirPositionMs(p_refreshNs);
    if (dueMs < 0 || positionMs < 0 || positionMs < dueMs)
        return;
    if (nextReady) {
        startJoin(next, positionMs);
        return;
    }
    if (current.still) {
        // Nothing follows the last still: its time is over.
        m_joinBegun = true;
        qDebug() << "PROGRAM: the last still's time is over at" << positionMs << "ms";
        emit joinStarted(m_onAir, -1, 0, DecodedFrame::steadyNowNs(), positionMs);
    } else if (transition > 0 && !m_blockedLogged) {
        // Once per entry, not at every refresh; the entry plays to its end.
        m_blockedLogged = true;
        qWarning().noquote() << QStringLiteral(">>> PLAYLIST %1 -> %2 BLOCKED: Deck %2 has no valid media")
                                    .arg(m_onAir == 0 ? "A" : "B", m_onAir == 0 ? "B" : "A");
    }
}

// At this refresh: the next deck plays, the sound is cut or faded on the
// same clock, and a cut puts the next deck on air before this refresh draws.
void ProgramRenderer::startJoin(int p_to, qint64 p_positionMs)
{
    const int from = m_onAir;
    const int transition = m_playlistTransitionMs;
    const qint64 startNs = DecodedFrame::steadyNowNs();
    m_joinBegun = true;
    m_decks[from].spent = true;
    const bool comingStill = m_decks[p_to].still;
    commandPlayer(p_to, [comingStill, startNs, transition](EngineDeckPlayer *p_coming) {
        if (transition > 0)
            p_coming->fadeVolume(1.0f, startNs, transition);
        else
            p_coming->setVolume(1.0f);
        if (!comingStill)
            p_coming->play();
    });
    commandPlayer(from, [startNs, transition](EngineDeckPlayer *p_leaving) {
        if (transition > 0)
            p_leaving->fadeVolume(0.0f, startNs, transition);
        else
            p_leaving->setVolume(0.0f);
    });
    qDebug() << "PROGRAM: join from deck" << from << "to" << p_to << "at" << p_positionMs << "ms, transition ="
             << transition;
    if (transition > 0) {
        m_transitionClock.start();
        m_transitionMs = transition;
        m_inTransition = true;
        m_ownTransition = true;
        Deck &next = m_decks[p_to];
        next.firstOnAir = next.fresh && next.frame.isValid();
    } else {
        goOnAir(p_to, startNs);
        m_unconfirmedCutFrom = from;
        m_joinBegun = false;
        onAir().afterCrossfade = false;
        onAir().firstOnAir = onAir().fresh && onAir().frame.isValid();
        onAir().fresh = onAir().frame.isValid();
    }
    emit joinStarted(from, p_to, transition, startNs, p_positionMs);
}

void ProgramRenderer::completeOwnTransition()
{
    const int from = m_onAir;
    const int to = 1 - m_onAir;
    endTransition();
    goOnAir(to, DecodedFrame::steadyNowNs());
    onAir().afterCrossfade = true;
    onAir().fresh = onAir().frame.isValid();
    qDebug() << "PROGRAM: crossfade from deck" << from << "complete";
    emit transitionCompleted(from, to);
}
