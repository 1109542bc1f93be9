#pragma once

// Something on air while the desk works, wired the way the main window wires
// a single pad: a pad of its own board fires a long clip through the routing
// and the crossfader to a presenting window. The benchmarks use it to load the
// machine and the GUI thread the way a show does.
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/universalcomponents.h"
#include "gpu/renderwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace bench {

class OnAirRig
{
public:
    ~OnAirRig()
    {
        m_crossfader.stop();
        m_crossfader.clean();
    }

    // A clip long enough to outlast the benchmark, made with ffmpeg when missing.
    static QString prepareClip(const QString &p_dir)
    {
        const QString path = p_dir + QStringLiteral("/onair_720p50.mp4");
        if (QFileInfo(path).size() > 0)
            return path;
        std::fprintf(stderr, "generating %s\n", qPrintable(path));
        const QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("testsrc2=size=1280x720:rate=50:duration=300"), "-c:v", "libx264",
                               "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", path};
        return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0 ? path : QString();
    }

    // Puts the clip on air and waits until the program presents it.
    bool start(const QString &p_clip)
    {
        if (!m_crossfader.gpuDevice()) {
            std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
            return false;
        }
        UniversalComponents::registerMetaTypes();
        m_crossfader.setUniversalComponents(&m_components);
        m_routing.setCrossfader(&m_crossfader);
        m_routing.setBoardSelector(&m_selector);
        m_routing.setUniversalComponents(&m_components);
        QObject::connect(&m_selector, &BoardSelector::deckASingleContentRequested, &m_routing,
                         &ProgramRouting::handleSinglePlayRequest);
        m_window = std::make_unique<gpu::RenderWindow>();
        m_window->setTitle(QStringLiteral("bench on air"));
        m_window->resize(1280, 720);
        m_window->show();
        m_crossfader.programThread()->setOutputSurface(m_window.get(), 50.0);
        m_pad = m_selector.addBoard(QStringLiteral("On air"))->padAt(0, 0);
        m_pad->setMedia(p_clip);
        if (!waitFor([this] { return m_pad->durationMs() > 0; }, 20000))
            return false;
        m_pad->playToDeckA();
        const quint64 before = presents();
        return waitFor([this, before] { return presents() > before + 25; }, 20000);
    }

    // prepareClip and start, saying so when nothing went on air.
    bool startWithClipIn(const QString &p_dir)
    {
        const QString clip = prepareClip(p_dir);
        if (!clip.isEmpty() && start(clip))
            return true;
        std::fprintf(stderr, "nothing went on air\n");
        return false;
    }

    quint64 presents() const { return m_crossfader.programThread()->renderer()->counters().presents.load(); }
    bool isPlaying() const { return m_crossfader.isPlaying() && m_pad && m_pad->isRunning(); }
    pad *onAirPad() const { return m_pad; }

private:
    template <typename Condition>
    static bool waitFor(Condition p_done, int p_timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!p_done()) {
            if (clock.elapsed() > p_timeoutMs)
                return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    UniversalComponents m_components;
    std::unique_ptr<gpu::RenderWindow> m_window;
    BoardSelector m_selector;
    QPointer<pad> m_owner;
    bool m_loopRestart = false;
    ProgramRouting m_routing{m_owner, m_loopRestart};
    Crossfader m_crossfader;
    QPointer<pad> m_pad;
};

} // namespace bench
