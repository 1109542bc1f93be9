#include "gpu/device.h"
#include "gpu/opengl/glinterop.h"
#include "gpu/renderwindow.h"
#include "media/mediareader.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/mediatransporter.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/solidframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct Refresh
{
    quint64 serial = 0;
    float progress = 0.0f;
    int newFrames = 0;
    int draws = 0;
    bool mixed = false;
    bool presented = false;
};

struct Rgb
{
    int r = -1, g = -1, b = -1;
};

// Every refresh report of a renderer, in order, on the test's thread.
class RefreshLog : public QObject
{
public:
    explicit RefreshLog(ProgramRenderer *p_renderer)
    {
        connect(p_renderer, &ProgramRenderer::refreshed, this,
                [this](quint64 p_serial, float p_progress, int p_newFrames, int p_draws, bool p_mixed,
                       bool p_presented) {
                    reports.append({p_serial, p_progress, p_newFrames, p_draws, p_mixed, p_presented});
                });
    }
    QList<Refresh> after(quint64 p_serial) const
    {
        QList<Refresh> later;
        for (const Refresh &each : reports)
            if (each.serial > p_serial)
                later.append(each);
        return later;
    }
    QList<Refresh> reports;
};

void makePlaylist(UniversalComponents *p_components)
{
    p_components->label = Playlist;
    p_components->scenario = PlaylistDecks;
    p_components->routing = DeckAB;
}

bool near(int p_value, int p_expected)
{
    return std::abs(p_value - p_expected) <= 12;
}

bool showWindow(gpu::RenderWindow &p_window)
{
    p_window.resize(160, 90);
    p_window.show();
    return QTest::qWaitForWindowExposed(&p_window);
}

// Solid red on deck A fading into solid blue on deck B, a playlist presented
// into a shown output window. Members go in reverse: the crossfader, whose
// program thread presents into the window, before the window.
struct RedToBlue
{
    static bool mediaExists()
    {
        return TestMedia::exists("solid_red_3s.mp4") && TestMedia::exists("solid_blue_3s.mp4");
    }
    bool start(int p_crossfadeMs)
    {
        makePlaylist(&components);
        crossfader = std::make_unique<Crossfader>();
        crossfader->setUniversalComponents(&components);
        crossfader->setCrossfadeDuration(p_crossfadeMs);
        if (!showWindow(window))
            return false;
        program()->setOutputSurface(&window);
        log = std::make_unique<RefreshLog>(program()->renderer());
        crossfader->loadDeckA(TestMedia::path("solid_red_3s.mp4"), 0);
        crossfader->loadDeckB(TestMedia::path("solid_blue_3s.mp4"), 0);
        crossfader->play();
        return true;
    }
    ProgramThread *program() const { return crossfader->programThread(); }
    const ProgramRenderer::Counters &counters() const { return program()->renderer()->counters(); }

    UniversalComponents components;
    gpu::RenderWindow window;
    std::unique_ptr<Crossfader> crossfader;
    std::unique_ptr<RefreshLog> log;
};

} // namespace

class TestProgramThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The engines' readers end before the next function, so none logs while QtTest moves on.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }
    void framesReachTheWindowWhileTheGuiThreadIsBlocked();
    void clipFramesReachTheWindowWhileTheGuiThreadIsBlocked();
    void crossfadeGoesOnWhileTheGuiThreadIsBlocked();
    void crossfadePresentsOneMixPerRefresh();
    void nothingIsDrawnTwiceOutsideATransition_data();
    void nothingIsDrawnTwiceOutsideATransition();
    void stopAndCleanTakeEffectWithinOneRefresh_data();
    void stopAndCleanTakeEffectWithinOneRefresh();
    void cleanBlacksOutUnlessAClickBringsAPicture_data();
    void cleanBlacksOutUnlessAClickBringsAPicture();
    void shutdownLeavesNothingRunning_data();
    void shutdownLeavesNothingRunning();
    void destroyedSurfaceIsNeverPresentedInto();

private:
    // The centre of what the output window shows, read from its own back buffer.
    Rgb presentedCentre(ProgramThread *p_program);
    void waitForRefreshes(ProgramThread *p_program, quint64 p_count);

    TestEnvironment m_environment;
};

void TestProgramThread::initTestCase()
{
    QVERIFY(m_environment.isValid());
    UniversalComponents::registerMetaTypes();
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
}

Rgb TestProgramThread::presentedCentre(ProgramThread *p_program)
{
    QByteArray pixels;
    QSize size;
    bool read = false;
    p_program->runOnProgramThread([&] {
        const gpu::SwapChainPtr chain = p_program->renderer()->outputSwapChain();
        read = chain && gpu::opengl::readPresented(chain, &pixels, &size).succeeded() && !size.isEmpty();
    });
    if (!read)
        return {};
    const int at = ((size.height() / 2) * size.width() + size.width() / 2) * 4;
    return {quint8(pixels[at]), quint8(pixels[at + 1]), quint8(pixels[at + 2])};
}

void TestProgramThread::waitForRefreshes(ProgramThread *p_program, quint64 p_count)
{
    const quint64 until = p_program->renderer()->counters().refreshes + p_count;
    QTRY_VERIFY_WITH_TIMEOUT(p_program->renderer()->counters().refreshes >= until, 10000);
}

// The GUI thread sleeps as a board loading 50 pads would hold it, while a
// media thread hands over 50 frames a second: the program thread takes them
// and presents them meanwhile.
void TestProgramThread::framesReachTheWindowWhileTheGuiThreadIsBlocked()
{
    gpu::RenderWindow window;
    ProgramThread program({}, {});
    QVERIFY(program.isThreaded());
    QVERIFY(showWindow(window));
    program.setOutputSurface(&window);
    program.loadDeck(0);
    program.runOnProgramThread([] {});
    const ProgramRenderer::Counters &counters = program.renderer()->counters();

    std::atomic<bool> handing{true};
    const auto handOver = program.transporter(0)->decodedFrameInlet();
    std::thread media([&handOver, &handing] {
        for (int i = 0; i < 100; ++i) {
            handOver(solidFrame(0, quint8(100 + i), 0, {64, 36}, 20000 * i));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        handOver(solidFrame(0, 0, 255, {64, 36}, 20000 * 100));
        handing = false;
    });
    const quint64 framesBefore = counters.deckFrames, presentsBefore = counters.presents;
    QThread::msleep(2000);
    const quint64 framesDuring = counters.deckFrames - framesBefore;
    const quint64 presentsDuring = counters.presents - presentsBefore;
    media.join();
    QVERIFY2(framesDuring > 1 && presentsDuring > 1,
             qPrintable(QStringLiteral("%1 frames, %2 presents").arg(framesDuring).arg(presentsDuring)));
    waitForRefreshes(&program, 2);
    const Rgb shown = presentedCentre(&program);
    QVERIFY2(near(shown.r, 0) && near(shown.g, 0) && near(shown.b, 255),
             qPrintable(QStringLiteral("%1 %2 %3").arg(shown.r).arg(shown.g).arg(shown.b)));
}

// A real clip played by the crossfader, red for 1.5 s and blue after
// it: with the GUI thread held for 2 s from the first red picture, the
// window shows blue before the GUI thread runs again.
void TestProgramThread::clipFramesReachTheWindowWhileTheGuiThreadIsBlocked()
{
    if (!TestMedia::exists("red_then_blue_5s.mp4"))
        QFAIL("test media missing");
    gpu::RenderWindow window;
    Crossfader crossfader;
    // The deck plays on its media thread, not this one.
    QVERIFY(crossfader.playerHost(Crossfader::DeckA)->mediaThread() != QThread::currentThread());
    ProgramThread *program = crossfader.programThread();
    QVERIFY(program->isThreaded());
    QVERIFY(showWindow(window));
    program->setOutputSurface(&window);
    const ProgramRenderer::Counters &counters = program->renderer()->counters();
    crossfader.loadDeckA(TestMedia::path("red_then_blue_5s.mp4"), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(near(presentedCentre(program).r, 255), 20000);

    const quint64 framesBefore = counters.deckFrames, presentsBefore = counters.presents;
    QThread::msleep(2000);
    const Rgb shown = presentedCentre(program);
    const quint64 framesDuring = counters.deckFrames - framesBefore;
    const quint64 presentsDuring = counters.presents - presentsBefore;
    QVERIFY2(near(shown.r, 0) && near(shown.g, 0) && near(shown.b, 255),
             qPrintable(QStringLiteral("%1 %2 %3 after %4 frames, %5 presents")
                            .arg(shown.r).arg(shown.g).arg(shown.b).arg(framesDuring).arg(presentsDuring)));
    // 25 frames a second: most of the 50 reach the window.
    QVERIFY2(framesDuring > 25 && presentsDuring > 25,
             qPrintable(QStringLiteral("%1 frames, %2 presents").arg(framesDuring).arg(presentsDuring)));
    crossfader.stop();
}

// The decks' last frames go on being mixed, once per refresh, with the
// progress of each refresh's time, while the GUI thread sleeps mid-fade.
void TestProgramThread::crossfadeGoesOnWhileTheGuiThreadIsBlocked()
{
    if (!RedToBlue::mediaExists())
        QFAIL("test media missing");
    RedToBlue fade;
    QVERIFY(fade.start(2800));
    ProgramThread *program = fade.program();
    const RefreshLog &log = *fade.log;
    const ProgramRenderer::Counters &counters = fade.counters();
    QTRY_VERIFY_WITH_TIMEOUT(counters.mixPasses >= 3, 30000);

    const quint64 before = counters.refreshes;
    QThread::msleep(2000);
    const quint64 after = counters.refreshes;
    waitForRefreshes(program, 1);
    float first = -1.0f, last = -1.0f;
    int mixesDuring = 0;
    for (const Refresh &each : log.after(before)) {
        if (each.serial > after)
            break;
        // Every refresh of the block: one mix, presented.
        QVERIFY(each.mixed && each.presented);
        QCOMPARE(each.draws, 1);
        ++mixesDuring;
        if (first < 0.0f)
            first = each.progress;
        QVERIFY(each.progress >= last);
        last = each.progress;
    }
    QVERIFY2(mixesDuring > 1, qPrintable(QString::number(mixesDuring)));
    QVERIFY2(last > first, qPrintable(QStringLiteral("%1 to %2").arg(first).arg(last)));
}

void TestProgramThread::crossfadePresentsOneMixPerRefresh()
{
    if (!RedToBlue::mediaExists())
        QFAIL("test media missing");
    RedToBlue fade;
    QVERIFY(fade.start(1000));
    ProgramThread *program = fade.program();
    const RefreshLog &log = *fade.log;
    QSignalSpy done(fade.crossfader.get(), &Crossfader::playlistTransitionFinished);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    waitForRefreshes(program, 2);

    int mixes = 0;
    float last = 0.0f;
    bool inFade = false;
    for (const Refresh &each : std::as_const(log.reports)) {
        inFade = inFade || each.mixed;
        if (!inFade)
            continue;
        if (!each.mixed)
            break;
        // One mixed frame, presented, for each refresh of the fade.
        QCOMPARE(each.draws, 1);
        QVERIFY(each.presented);
        QVERIFY2(each.progress >= last, qPrintable(QStringLiteral("%1 after %2").arg(each.progress).arg(last)));
        last = each.progress;
        ++mixes;
    }
    QVERIFY2(mixes > 10, qPrintable(QString::number(mixes)));
    QVERIFY(last > 0.8f);
    QCOMPARE(quint64(mixes), program->renderer()->counters().mixPasses.load());
    const Rgb shown = presentedCentre(program);
    QVERIFY2(near(shown.r, 0) && near(shown.b, 255), qPrintable(QStringLiteral("%1 %2 %3").arg(shown.r).arg(shown.g).arg(shown.b)));
}

void TestProgramThread::nothingIsDrawnTwiceOutsideATransition_data()
{
    QTest::addColumn<bool>("output");
    QTest::newRow("output window") << true;
    QTest::newRow("no output") << false;
}

// Frames come one at a time, with refreshes between them, and then in bursts:
// each frame taken is drawn once, a frame replaced while waiting never, and a
// refresh without a new frame draws nothing.
void TestProgramThread::nothingIsDrawnTwiceOutsideATransition()
{
    QFETCH(bool, output);
    gpu::RenderWindow window;
    ProgramThread program({}, {});
    QVERIFY(program.device());
    const auto handOver = program.transporter(0)->decodedFrameInlet();
    if (output) {
        QVERIFY(showWindow(window));
        program.setOutputSurface(&window);
    }
    QSignalSpy frames(&program, &ProgramThread::programFrameReady);
    RefreshLog log(program.renderer());
    const ProgramRenderer::Counters &counters = program.renderer()->counters();
    program.loadDeck(0);
    // Applied before the first frame: none is taken for an empty deck.
    program.runOnProgramThread([] {});
    const quint64 start = counters.refreshes;
    int handedOver = 0;
    for (int i = 0; i < 4; ++i) {
        handOverFromAnotherThread(handOver, solidFrame(quint8(40 * i), 200, 0, {64, 36}, 40000 * handedOver));
        ++handedOver;
        QTRY_VERIFY_WITH_TIMEOUT(counters.deckFrames + counters.replacedFrames >= quint64(handedOver), 10000);
        waitForRefreshes(&program, 2);
    }
    for (int i = 0; i < 6; ++i, ++handedOver)
        handOverFromAnotherThread(handOver, solidFrame(0, 0, quint8(40 * i), {64, 36}, 40000 * handedOver));
    QTRY_VERIFY_WITH_TIMEOUT(counters.deckFrames + counters.replacedFrames >= quint64(handedOver), 10000);
    waitForRefreshes(&program, 3);

    QCOMPARE(counters.deckFrames + counters.replacedFrames, quint64(handedOver));
    QCOMPARE(counters.straightDraws.load(), counters.deckFrames.load());
    QCOMPARE(counters.mixPasses.load(), quint64(0));
    QCOMPARE(counters.presents.load(), output ? counters.deckFrames.load() : quint64(0));
    for (const Refresh &each : log.after(start)) {
        QCOMPARE(each.draws, each.newFrames);
        QVERIFY(!each.mixed);
    }
    QVERIFY(!frames.isEmpty());
    if (output) {
        const Rgb shown = presentedCentre(&program);
        QVERIFY2(near(shown.r, 0) && near(shown.g, 0) && near(shown.b, 200),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(shown.r).arg(shown.g).arg(shown.b)));
    }
}

void TestProgramThread::stopAndCleanTakeEffectWithinOneRefresh_data()
{
    QTest::addColumn<bool>("clean");
    QTest::addColumn<bool>("inCrossfade");
    QTest::newRow("stop in a crossfade") << false << true;
    QTest::newRow("clean in a crossfade") << true << true;
    QTest::newRow("clean while playing") << true << false;
}

// The refresh under way when the command is sent may still show the old
// state; the one after it must not.
void TestProgramThread::stopAndCleanTakeEffectWithinOneRefresh()
{
    QFETCH(bool, clean);
    QFETCH(bool, inCrossfade);
    if (!RedToBlue::mediaExists())
        QFAIL("test media missing");
    RedToBlue fade;
    QVERIFY(fade.start(1000));
    ProgramThread *program = fade.program();
    const RefreshLog &log = *fade.log;
    const ProgramRenderer::Counters &counters = fade.counters();
    if (inCrossfade)
        QTRY_VERIFY_WITH_TIMEOUT(counters.mixPasses >= 5, 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(counters.presents >= 5, 30000);

    if (clean)
        fade.crossfader->clean();
    else
        fade.crossfader->stop();
    const quint64 sent = counters.refreshes;
    waitForRefreshes(program, 4);
    const QList<Refresh> later = log.after(sent + 1);
    QVERIFY(!later.isEmpty());
    for (const Refresh &each : later) {
        QVERIFY2(!each.mixed, qPrintable(QStringLiteral("refresh %1 still mixed").arg(each.serial)));
        if (clean)
            QCOMPARE(each.draws, 0);
    }
    const Rgb shown = presentedCentre(program);
    if (clean)
        QVERIFY2(near(shown.r, 0) && near(shown.g, 0) && near(shown.b, 0),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(shown.r).arg(shown.g).arg(shown.b)));
    else
        QVERIFY2(near(shown.r, 255) && near(shown.b, 0),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(shown.r).arg(shown.g).arg(shown.b)));
}

void TestProgramThread::cleanBlacksOutUnlessAClickBringsAPicture_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("clean alone: black") << false;
    QTest::newRow("clean at a click: the new picture, no black before it") << true;
}

// A click cleans the program and loads the pad at once; a pre-rolled pad's
// first picture is there before the next refresh and goes on air without a
// black present (and its wait for a refresh) in front of it.
void TestProgramThread::cleanBlacksOutUnlessAClickBringsAPicture()
{
    QFETCH(bool, click);
    // Declared first: the program reports into them until it is gone.
    QMutex mutex;
    QList<int> shown;
    gpu::RenderWindow window;
    ProgramThread program({}, {});
    QVERIFY(program.device());
    QVERIFY(showWindow(window));
    program.setOutputSurface(&window);
    const auto handOver = program.transporter(0)->decodedFrameInlet();
    program.loadDeck(0);
    program.runOnProgramThread([] {});
    handOverFromAnotherThread(handOver, solidFrame(255, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(near(presentedCentre(&program).r, 255), 10000);
    ProgramRenderer *renderer = program.renderer();
    connect(
        renderer, &ProgramRenderer::outputPresented, renderer,
        [&](int p_deck) {
            QMutexLocker lock(&mutex);
            shown << p_deck;
        },
        Qt::DirectConnection);
    // In one go on the program thread, as a click sends them: no refresh in between.
    program.runOnProgramThread([&] {
        renderer->clean();
        if (click) {
            renderer->loadDeck(0);
            handOver(solidFrame(0, 0, 255));
        }
    });
    waitForRefreshes(&program, 4);
    const Rgb centre = presentedCentre(&program);
    QMutexLocker lock(&mutex);
    const QString seen = QStringLiteral("presents %1, centre %2 %3 %4")
                             .arg(QString::number(shown.size()), QString::number(centre.r), QString::number(centre.g),
                                  QString::number(centre.b));
    if (click) {
        QVERIFY2(shown == QList<int>{0}, qPrintable(seen));
        QVERIFY2(near(centre.r, 0) && near(centre.b, 255), qPrintable(seen));
    } else {
        QVERIFY2(shown == QList<int>{-1}, qPrintable(seen));
        QVERIFY2(near(centre.r, 0) && near(centre.g, 0) && near(centre.b, 0), qPrintable(seen));
    }
}

void TestProgramThread::shutdownLeavesNothingRunning_data()
{
    QTest::addColumn<bool>("inCrossfade");
    QTest::newRow("while playing") << false;
    QTest::newRow("in a crossfade") << true;
}

namespace {
std::atomic<int> s_warnings{0};
// The program thread may log while the handler is being installed.
std::atomic<QtMessageHandler> s_previousHandler{nullptr};
void countWarnings(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_message)
{
    if (p_type == QtWarningMsg || p_type == QtCriticalMsg)
        ++s_warnings;
    if (QtMessageHandler previous = s_previousHandler.load())
        previous(p_type, p_context, p_message);
}
} // namespace

void TestProgramThread::shutdownLeavesNothingRunning()
{
    QFETCH(bool, inCrossfade);
    if (!RedToBlue::mediaExists())
        QFAIL("test media missing");
    RedToBlue fade;
    QVERIFY(fade.start(1000));
    fade.log.reset();
    std::unique_ptr<Crossfader> &crossfader = fade.crossfader;
    const ProgramRenderer::Counters &counters = fade.counters();
    if (inCrossfade)
        QTRY_VERIFY_WITH_TIMEOUT(counters.mixPasses >= 3, 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(counters.presents >= 3, 30000);

    QPointer<QThread> thread = crossfader->programThread()->findChild<QThread *>();
    QVERIFY(thread && thread->isRunning());
    // The program thread and each deck's media thread.
    QList<QPointer<QThread>> threads;
    for (QThread *each : crossfader->findChildren<QThread *>())
        threads.append(each);
    QCOMPARE(threads.size(), 3);
    std::atomic<int> finished{0};
    for (const QPointer<QThread> &each : std::as_const(threads)) {
        QVERIFY(each->isRunning());
        connect(each, &QThread::finished, each, [&finished] { ++finished; }, Qt::DirectConnection);
    }
    int reports = 0;
    const auto count = [&reports] { ++reports; };
    Crossfader *watched = crossfader.get();
    QObject watcher;
    connect(watched, &Crossfader::gpuVideoFrameReady, &watcher, count);
    connect(watched, &Crossfader::playbackError, &watcher, count);
    connect(watched, &Crossfader::playlistTransitionFinished, &watcher, count);
    connect(watched, &Crossfader::playbackDeckAFinished, &watcher, count);
    connect(watched, &Crossfader::playbackDeckBFinished, &watcher, count);
    s_warnings = 0;
    s_previousHandler = qInstallMessageHandler(countWarnings);
    crossfader.reset();
    QTest::qWait(200);
    qInstallMessageHandler(s_previousHandler.load());
    QCOMPARE(finished.load(), 3);
    for (const QPointer<QThread> &each : std::as_const(threads))
        QVERIFY(each.isNull());
    QCOMPARE(reports, 0);
    QCOMPARE(s_warnings.load(), 0);
}

// The GUI thread may destroy a window's native surface at any time (a window
// container reparented, a window closed); the program thread presenting into it
// must never touch it afterwards.
void TestProgramThread::destroyedSurfaceIsNeverPresentedInto()
{
    if (!RedToBlue::mediaExists())
        QFAIL("test media missing");
    RedToBlue fade;
    QVERIFY(fade.start(2800));
    const ProgramRenderer::Counters &counters = fade.counters();
    QTRY_VERIFY_WITH_TIMEOUT(counters.mixPasses >= 3, 30000);
    // Destroyed while the GUI thread last saw it exposed, as a container's
    // reparenting does.
    for (int round = 0; round < 400; ++round) {
        fade.window.destroy();
        fade.window.create();
        fade.window.show();
        QTest::qWait(round % 8);
    }
    QVERIFY(QTest::qWaitForWindowExposed(&fade.window));
    const quint64 presents = counters.presents;
    // The clip may have ended during the rounds: a frame handed over now must
    // still reach the new surface.
    const Crossfader::Deck onAir = fade.crossfader->currentDeckIsA() ? Crossfader::DeckA : Crossfader::DeckB;
    EngineDeckPlayer *engineDeck = fade.crossfader->playerHost(onAir)->engineDeck();
    handOverFromAnotherThread([engineDeck](const DecodedFrame &p_frame) { emit engineDeck->frameReady(p_frame); },
                              solidFrame(0, 0, 255));
    QTRY_VERIFY_WITH_TIMEOUT(counters.presents > presents, 10000);
}

OTVP_TEST_MAIN(TestProgramThread)
#include "tst_programthread.moc"
