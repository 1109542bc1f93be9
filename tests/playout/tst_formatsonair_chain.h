// The chains the on-air formats test reads the output of: a program thread of
// the test's own, and the crossfader with its deck on the FFmpeg engine.
#pragma once

#include "base/threadrole.h"
#include "gpu/devicecontext.h"
#include "gpu/renderwindow.h"
#include "gpu/swapchain.h"
#include "gpu/texture.h"
#include "media/decodedframe.h"
#include "media/mediaengine.h"
#include "media/playbackclock.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/mediatransporter.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "support/testmedia.h"

#include <QImage>
#include <QtTest>

#include <atomic>
#include <memory>

namespace onair {

// Every clip has 25 pictures a second.
constexpr double FramePeriod = 0.04;

// Each present of the program into the output, on the test's thread: the
// media time of the picture shown, -1 for black or a still picture.
class PresentLog : public QObject
{
public:
    explicit PresentLog(ProgramRenderer *p_renderer)
    {
        connect(p_renderer, &ProgramRenderer::outputPresented, this,
                [this](int p_onAir, quint64, qint64 p_timeUs, quint64, qint64) {
                    timesUs.append(p_timeUs);
                    if (p_onAir >= 0)
                        ++pictures;
                });
    }
    bool hasShown(int p_frame) const { return !timesUs.isEmpty() && frameOf(timesUs.last()) == p_frame; }
    static int frameOf(qint64 p_timeUs) { return int(qRound64(double(p_timeUs) / (FramePeriod * 1e6))); }

    QList<qint64> timesUs;
    int pictures = 0; // presents of a deck's picture, not of black
};

// A manual clock the engine reads on its deck's media thread.
class SharedManualClock : public PlaybackClock
{
public:
    double seconds() const override { return m_seconds.load(); }
    void setSeconds(double p_seconds) override { m_seconds = p_seconds; }
    void setRunning(bool p_running) override { m_running = p_running; }
    bool isRunning() const override { return m_running.load(); }

private:
    std::atomic<double> m_seconds{0.0};
    std::atomic<bool> m_running{false};
};

// An output window of the picture's size, so that the window shows the
// program's back buffer one to one, and what the program presents into it.
// Derived fixtures own the program; their members go before the window.
struct OutputOnAir
{
    bool show(ProgramThread *p_program, const QSize &p_size)
    {
        program = p_program;
        if (!program || !program->device())
            return false;
        window.resize(p_size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || window.pixelSizeForRendering() != p_size)
            return false;
        program->setOutputSurface(&window);
        presents = std::make_unique<PresentLog>(program->renderer());
        // On the program thread, right after each present: read with the back buffer, it says
        // which picture the buffer holds even while the pictures go on.
        QObject::connect(
            program->renderer(), &ProgramRenderer::outputPresented, program->renderer(),
            [shown = shownUs](int, quint64, qint64 p_timeUs, quint64, qint64) { *shown = p_timeUs; },
            Qt::DirectConnection);
        return true;
    }

    // Hands p_frame to deck A's transporter and waits until the output shows it.
    bool deliver(const DecodedFrame &p_frame)
    {
        bool delivered = false;
        program->runOnProgramThread([&] { delivered = program->transporter(0)->deliverDecodedFrame(p_frame); });
        const qint64 timeUs = qRound64(p_frame.mediaTime() * 1e6);
        return delivered
               && QTest::qWaitFor([&] { return !presents->timesUs.isEmpty() && presents->timesUs.last() == timeUs; },
                                  20000);
    }

    // The output's back buffer as the program last drew it, alpha included,
    // and the media time of the picture in it.
    QImage backBuffer(qint64 *p_shownUs = nullptr) const
    {
        QByteArray pixels;
        QSize size;
        program->runOnProgramThread([&] {
            if (p_shownUs)
                *p_shownUs = shownUs->load();
            gpu::TexturePtr buffer;
            const gpu::SwapChainPtr chain = program->renderer()->outputSwapChain();
            if (chain && chain->getBuffer(0, &buffer).succeeded() && buffer
                && program->context()->readTexture(buffer, &pixels).succeeded())
                size = buffer->size();
        });
        if (size.isEmpty() || pixels.size() != qsizetype(size.width()) * size.height() * 4)
            return {};
        return QImage(reinterpret_cast<const uchar *>(pixels.constData()), size.width(), size.height(),
                      size.width() * 4, QImage::Format_RGBA8888)
            .copy();
    }

    const ProgramRenderer::Counters &counters() const { return program->renderer()->counters(); }

    gpu::RenderWindow window;
    std::unique_ptr<PresentLog> presents;
    std::shared_ptr<std::atomic<qint64>> shownUs = std::make_shared<std::atomic<qint64>>(-1);
    ProgramThread *program = nullptr;
};

// A program thread of its own, fed by hand: frames in the transporter's and
// the engine's formats, without a deck.
struct ProgramOnAir : OutputOnAir
{
    bool start(const QSize &p_size)
    {
        own = std::make_unique<ProgramThread>(gpu::DevicePtr{}, gpu::DeviceContextPtr{});
        if (!show(own.get(), p_size))
            return false;
        own->loadDeck(0);
        // The load is a queued command, while a frame is handed over at once: a refresh
        // in between would drop the frame as one of an emptied deck.
        own->runOnProgramThread([] {});
        return true;
    }

    std::unique_ptr<ProgramThread> own;
};

// What goes on air: the crossfader, its deck A on our FFmpeg engine on the
// deck's media thread, paced by a manual clock, and its program presenting
// into the output window.
struct DeckOnAir : OutputOnAir
{
    // Without p_manualClock the deck plays in real time on the engine's own clock.
    bool start(const QSize &p_size, bool p_manualClock = true)
    {
        crossfader = std::make_unique<Crossfader>();
        host = crossfader->playerHost(Crossfader::DeckA);
        engineDeck = host->engineDeck();
        if (!engineDeck || !show(crossfader->programThread(), p_size))
            return false;
        if (p_manualClock)
            ThreadRole::postAndWait(engineDeck, [this] { engineDeck->engine()->setClock(&clock); });
        frames = std::make_unique<QObject>();
        // Handed over on the media thread: a queued signal copies the frame inside Qt.
        QObject::connect(
            engineDeck, &EngineDeckPlayer::frameReady, engineDeck,
            [this, receiver = frames.get()](const DecodedFrame &p_frame) {
                ThreadRole::post(receiver, [this, p_frame] {
                    lastFrame = p_frame;
                    ++decodedFrames;
                });
            },
            Qt::DirectConnection);
        return true;
    }

    // Loads p_file on deck A and waits until it is loaded and its first picture decoded.
    bool load(const QString &p_file)
    {
        crossfader->loadDeckA(TestMedia::path(p_file), 0);
        return QTest::qWaitFor([this] { return host->mediaStatus() == QMediaPlayer::LoadedMedia; }, 20000)
               && (!host->hasVideo() || QTest::qWaitFor([this] { return decodedFrames > 0; }, 20000));
    }

    // Moves the deck's clock to frame p_frame and waits until the output shows it.
    bool showFrame(int p_frame)
    {
        clock.setSeconds(p_frame * FramePeriod + 0.001);
        return QTest::qWaitFor([&] { return presents->hasShown(p_frame); }, 20000);
    }

    SharedManualClock clock;
    std::unique_ptr<QObject> frames;
    DecodedFrame lastFrame;
    int decodedFrames = 0;
    // Declared last: goes first, and its program stops presenting before the window goes.
    std::unique_ptr<Crossfader> crossfader;
    DeckPlayerHost *host = nullptr;
    EngineDeckPlayer *engineDeck = nullptr;
};

} // namespace onair
