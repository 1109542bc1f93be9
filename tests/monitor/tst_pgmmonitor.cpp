/*
 * Drives the program monitor from both of its sides. Most tests feed it deck positions, status
 * texts or the signals of a UniversalComponents and read back the labels, the bar and the count-up
 * timer; time is faked through m_now, so no test waits for seconds to pass. init() gives each test
 * a fresh monitor wired to fresh components, in an order that matters. The last test uses a real
 * Crossfader and its program thread, and reads the colour that the thread draws into the monitor's
 * window.
 */
#include "cartwall/soundboard.h"
#include "gpu/opengl/glinterop.h"
#include "gpu/renderwindow.h"
#include "monitor/pgmmonitor.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/modalanswer.h"
#include "support/monitorprobe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QLabel>
#include <QMenu>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QSlider>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Reads the three labels in the order duration, in, out, so that one comparison covers a whole
// state of the display.
QStringList timecodes(const PGMMonitor &p_monitor)
{
    return {MonitorProbe::plainText(&p_monitor, "durationLabel"), MonitorProbe::plainText(&p_monitor, "inLabel"),
            MonitorProbe::plainText(&p_monitor, "outLabel")};
}

int progress(const PGMMonitor &p_monitor)
{
    return p_monitor.findChild<QSlider *>(QStringLiteral("progressBar"))->value();
}

// The timer is looked up by type and not by name: the tests count on the count-up timer being the
// first QTimer found under the monitor.
QTimer *countUp(PGMMonitor &p_monitor)
{
    return p_monitor.findChild<QTimer *>();
}

// Fires the timer's signal by name, as QTimer::timeout is private to emit. The time shown comes
// from the clock and not from the number of ticks: one tick with m_now at 2500 shows two seconds.
// A failed QVERIFY leaves only this helper; the calling test goes on.
void tick(PGMMonitor &p_monitor)
{
    QVERIFY(QMetaObject::invokeMethod(countUp(p_monitor), "timeout"));
}

// Matches the start of the text only, so an entry may carry more after it. Gives nullptr when no
// entry matches, which callers check before they trigger it.
QAction *menuEntry(PGMMonitor &p_monitor, const QString &p_prefix)
{
    for (QAction *action : p_monitor.findChild<QMenu *>()->actions())
        if (action->text().startsWith(p_prefix))
            return action;
    return nullptr;
}

bool near(const QColor &p_a, const QColor &p_b)
{
    constexpr int Fuzz = 12; // the clip's own YUV round trip
    // An invalid colour has all channels at 0 and would otherwise pass as near black.
    return p_a.isValid() && qAbs(p_a.red() - p_b.red()) <= Fuzz && qAbs(p_a.green() - p_b.green()) <= Fuzz
        && qAbs(p_a.blue() - p_b.blue()) <= Fuzz;
}

} // namespace

class TestPGMMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deckPositions_data();
    void deckPositions();
    void zeroDurationKeepsProgress();
    void stillPictureCountsUp();
    void playlistCountsUpToItsTotal();
    void playlistWithoutBoardIsIgnored();
    void endedFillsTheBar();
    void statusColours_data();
    void statusColours();
    void startsOnColourBars();
    void showColourbarsAsksFirst_data();
    void showColourbarsAsksFirst();
    void outputEntryFollowsConnection();
    void hoveringColourbarsTellsItsBoard();
    void pictureShowsTheProgram_data();
    void pictureShowsTheProgram();

private:
    TestEnvironment m_environment;
    // The monitor's time in milliseconds. Tests move it by hand and then call tick() or send a
    // signal, as changing it alone updates nothing.
    qint64 m_now = 0;
    std::unique_ptr<PGMMonitor> m_monitor;
    std::unique_ptr<UniversalComponents> m_universal;
};

void TestPGMMonitor::initTestCase()
{
    QVERIFY(m_environment.isValid());
    UniversalComponents::registerMetaTypes();
}

void TestPGMMonitor::init()
{
    // The old monitor goes first, while the components it was given still exist; the next line
    // replaces them.
    m_monitor.reset();
    m_universal = std::make_unique<UniversalComponents>();
    m_monitor = std::make_unique<PGMMonitor>();
    m_now = 0;
    // The clock captures this and reads m_now at each call, so a later change of the member
    // reaches the monitor without setting the clock again.
    m_monitor->setClock([this] { return m_now; });
    m_monitor->setUniversalComponents(m_universal.get());
}

void TestPGMMonitor::deckPositions_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("bar");

    // The time played is rounded down and the time left up: 59999 ms gives 59 s, and the remaining
    // 60001 ms give 61 s. The two may therefore add up to a second more than the duration. The bar
    // runs to 1000 and is rounded to the nearest: 499.99 becomes 500.
    QTest::newRow("59.999 s of 120 s")
        << qint64(59999) << qint64(120000) << QStringList{"DUR. 00:02:00", "IN 00:00:59", "OUT 00:01:01"} << 500;
    // What is left is rounded up: 00:00:00 only at the end.
    QTest::newRow("0.87 s left of 3.92 s") << qint64(3050) << qint64(3920)
                                           << QStringList{"DUR. 00:00:03", "IN 00:00:03", "OUT 00:00:01"} << 778;
    QTest::newRow("just started") << qint64(40) << qint64(3920)
                                  << QStringList{"DUR. 00:00:03", "IN 00:00:00", "OUT 00:00:04"} << 10;
    QTest::newRow("at the end") << qint64(120000) << qint64(120000)
                                << QStringList{"DUR. 00:02:00", "IN 00:02:00", "OUT 00:00:00"} << 1000;
    // Hours go past 99 without wrapping: 363600000 ms are 101 hours. The bar is at 360000000 /
    // 363600000 = 0.9901, so 990.
    QTest::newRow("100 hours") << qint64(360000000) << qint64(363600000)
                               << QStringList{"DUR. 101:00:00", "IN 100:00:00", "OUT 01:00:00"} << 990;
}

void TestPGMMonitor::deckPositions()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QStringList, texts);
    QFETCH(int, bar);
    m_monitor->setPosition(position, duration);
    QCOMPARE(timecodes(*m_monitor), texts);
    QCOMPARE(progress(*m_monitor), bar);
}

void TestPGMMonitor::zeroDurationKeepsProgress()
{
    // A quarter of the clip puts the bar at 250. With a duration of 0 there is no fraction to
    // compute, and the bar has to stay there.
    m_monitor->setPosition(30000, 120000);
    QCOMPARE(progress(*m_monitor), 250);
    m_monitor->setPosition(40000, 0);
    QCOMPARE(progress(*m_monitor), 250);
}

void TestPGMMonitor::stillPictureCountsUp()
{
    pad picture;
    // A picture comes with duration 0, so there is no total to show and nothing left to count
    // down: both labels read N/A and only IN moves.
    m_universal->inputClick(&picture, QStringLiteral("still.jpg"), SinglePad, SingleDeck, DeckAOnly, 0, pad::Image);
    QVERIFY(m_monitor->isImageMode());
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. N/A", "IN 00:00:00", "OUT N/A"}));
    QVERIFY(countUp(*m_monitor)->isActive());
    QCOMPARE(countUp(*m_monitor)->interval(), 1000);
    m_now = 2500;
    tick(*m_monitor);
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. N/A", "IN 00:00:02", "OUT N/A"}));
    // No tick comes between this time and the stop, yet 3 s are shown afterwards: stopping takes a
    // last reading of the clock before the display freezes.
    m_now = 3200;
    m_universal->inputStop();
    QVERIFY(!countUp(*m_monitor)->isActive());
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. N/A", "IN 00:00:03", "OUT N/A"}));
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "statusLabel"), QStringLiteral("STOPPED"));

    // A clip after the picture counts from the decks again.
    m_universal->inputClick(&picture, QStringLiteral("clip.mp4"), SinglePad, SingleDeck, DeckAOnly, 10000,
                            pad::Video);
    QVERIFY(!m_monitor->isImageMode());
    QVERIFY(!countUp(*m_monitor)->isActive());
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:00:10", "IN 00:00:00", "OUT 00:00:10"}));
}

void TestPGMMonitor::playlistCountsUpToItsTotal()
{
    SoundBoard board;
    pad *first = board.padAt(0, 0);
    QVERIFY(first && first->ownerBoard() == &board);
    // The total comes from this callback and not from the click: 65000 ms give 00:01:05, although
    // the click below names 30000 ms for the entry.
    m_monitor->setPlaylistTotal([first](const pad *p_pad) { return p_pad == first ? qint64(65000) : 0; });
    m_universal->inputClick(first, QStringLiteral("a.mp4"), Playlist, PlaylistDecks, DeckAB, 30000, pad::Video);
    QVERIFY(m_monitor->isPlaylistMode());
    // A playlist ticks every 30 ms, against 1000 ms for a still picture.
    QCOMPARE(countUp(*m_monitor)->interval(), 30);
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:01:05", "IN 00:00:00", "OUT 00:01:05"}));

    // 65000 - 20000 leaves 45000 ms, so OUT reads 45 seconds.
    m_now = 20000;
    tick(*m_monitor);
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:01:05", "IN 00:00:20", "OUT 00:00:45"}));
    // The decks' position of the current entry changes nothing meanwhile.
    m_monitor->setPosition(2000, 30000);
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:01:05", "IN 00:00:20", "OUT 00:00:45"}));

    // The clock runs past the total by 25 s. IN is held at the total, OUT at zero and the bar at
    // 1000, and the timer stops by itself. The mode stays on until markPlaylistEnded().
    m_now = 90000;
    tick(*m_monitor);
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:01:05", "IN 00:01:05", "OUT 00:00:00"}));
    QCOMPARE(progress(*m_monitor), 1000);
    QVERIFY(!countUp(*m_monitor)->isActive());

    m_monitor->markPlaylistEnded();
    QVERIFY(!m_monitor->isPlaylistMode());
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "statusLabel"), QStringLiteral("ENDED"));
    // With the playlist mode off, the decks' positions count again.
    m_monitor->setPosition(1000, 10000);
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "inLabel"), QStringLiteral("IN 00:00:01"));
}

void TestPGMMonitor::playlistWithoutBoardIsIgnored()
{
    pad loose;
    // Puts a value on the display that the ignored click must leave alone: had the playlist
    // started, IN would have gone back to zero.
    m_monitor->setPosition(5000, 10000);
    m_universal->inputClick(&loose, QStringLiteral("a.mp4"), Playlist, PlaylistDecks, DeckAB, 30000, pad::Video);
    QVERIFY(!m_monitor->isPlaylistMode());
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "statusLabel"), QStringLiteral("EMPTY"));
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "inLabel"), QStringLiteral("IN 00:00:05"));
}

void TestPGMMonitor::endedFillsTheBar()
{
    auto *clip = new pad;
    std::unique_ptr<pad> owner(clip);
    m_universal->inputClick(clip, QStringLiteral("clip.mp4"), SinglePad, SingleDeck, DeckAOnly, 8000, pad::Video);
    // Just short of the end: this position alone would show IN 7 s, OUT 1 s and the bar at 995.
    // The end signal has to complete all three, since the last position a deck reports may lie
    // before the duration.
    m_monitor->setPosition(7960, 8000);
    m_universal->inputEnd(clip, QStringLiteral("clip.mp4"), SinglePad);
    QCOMPARE(MonitorProbe::plainText(m_monitor.get(), "statusLabel"), QStringLiteral("ENDED"));
    QCOMPARE(timecodes(*m_monitor), (QStringList{"DUR. 00:00:08", "IN 00:00:08", "OUT 00:00:00"}));
    QCOMPARE(progress(*m_monitor), 1000);
}

void TestPGMMonitor::statusColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("playing") << "PLAYING" << "#00ff00";
    QTest::newRow("ended") << "ENDED" << "#00bfff";
    QTest::newRow("stopped") << "STOPPED" << "#ff1a1a";
    QTest::newRow("empty") << "EMPTY" << "#aaaaaa";
    QTest::newRow("emergency") << "EMERGENCY" << "#ff9900";
    // A text without a colour of its own gets the same grey as EMPTY.
    QTest::newRow("other") << "PAUSED" << "#aaaaaa";
}

void TestPGMMonitor::statusColours()
{
    QFETCH(QString, text);
    QFETCH(QString, colour);
    m_monitor->setStatus(text);
    auto *label = m_monitor->findChild<QLabel *>(QStringLiteral("statusLabel"));
    QCOMPARE(label->text(), text);
    // The whole style sheet is compared as a string, so even its spacing counts.
    QCOMPARE(label->styleSheet(), QStringLiteral("color: %1;font-weight: bold;").arg(colour));
}

void TestPGMMonitor::startsOnColourBars()
{
    PGMMonitor monitor;
    QSignalSpy requests(&monitor, &PGMMonitor::colorBarsRequested);
    // The request waits for the event loop, so someone who connects after the constructor has
    // returned still hears it. A further turn of the loop, below, must not repeat it.
    QCOMPARE(requests.count(), 0);
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<UniversalSourceLabel>(), Colorbars);
    QCoreApplication::processEvents();
    QCOMPARE(requests.count(), 1);
}

void TestPGMMonitor::showColourbarsAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("requests");
    QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
    QTest::newRow("no") << int(QMessageBox::No) << 0;
}

void TestPGMMonitor::showColourbarsAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, requests);
    // Without this turn of the loop, the request that init()'s monitor still has pending could
    // reach the spy and be counted as an answer to the box.
    QCoreApplication::processEvents(); // the start-up request
    QSignalSpy spy(m_monitor.get(), &PGMMonitor::colorBarsRequested);
    MessageBoxRecord record;
    // The answer has to be arranged before trigger(), which returns only after the modal box is
    // closed.
    answerNextMessageBox(QMessageBox::StandardButton(answer), &record);
    QAction *entry = menuEntry(*m_monitor, QStringLiteral("Show colorbars"));
    QVERIFY(entry);
    entry->trigger();
    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Show colorbars"));
    QCOMPARE(record.text, QStringLiteral("Do you really want to send colorbars to your screen(s)?"));
    // No is the default, so a stray Enter key sends nothing. The ampersand belongs to the button's
    // text and marks its shortcut.
    QCOMPARE(record.defaultButton, QStringLiteral("&No"));
    QCOMPARE(spy.count(), requests);
}

void TestPGMMonitor::outputEntryFollowsConnection()
{
    QSignalSpy select(m_monitor.get(), &PGMMonitor::pgmOutputSelectionRequested);
    QSignalSpy close(m_monitor.get(), &PGMMonitor::pgmOutputDisconnectRequested);
    QAction *entry = menuEntry(*m_monitor, QStringLiteral("Select PGM output"));
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(select.count(), 1);
    QCOMPARE(close.count(), 0);

    // One and the same action serves both ways. Its text and the signal it sends follow the state
    // given here.
    m_monitor->setOutputConnected(true);
    QCOMPARE(entry->text(), QStringLiteral("Close PGM output"));
    entry->trigger();
    QCOMPARE(select.count(), 1);
    QCOMPARE(close.count(), 1);

    m_monitor->setOutputConnected(false);
    QCOMPARE(entry->text(), QStringLiteral("Select PGM output"));
}

// The board hears of the colour-bars pad as when the pointer enters a pad.
void TestPGMMonitor::hoveringColourbarsTellsItsBoard()
{
    QAction *entry = menuEntry(*m_monitor, QStringLiteral("Show colorbars"));
    QVERIFY(entry);
    entry->hover(); // no pad yet: nothing to tell
    SoundBoard board;
    pad *bars = board.colorBarsPad();
    QVERIFY(bars && bars->ownerBoard() == &board);
    m_monitor->setColorbarsPad(bars);
    // Makes sure that the hover below is what sets the pad.
    QVERIFY(board.hoveredPad() != bars);
    entry->hover();
    QCOMPARE(board.hoveredPad(), bars);
}

void TestPGMMonitor::pictureShowsTheProgram_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("withOutput");
    QTest::newRow("red, no output") << "solid_red_3s.mp4" << QColor(255, 0, 0) << false;
    QTest::newRow("blue, no output") << "solid_blue_3s.mp4" << QColor(0, 0, 255) << false;
    QTest::newRow("red, output window presenting") << "solid_red_3s.mp4" << QColor(255, 0, 0) << true;
}

// The program thread draws the monitor: what its window shows is the clip on air.
void TestPGMMonitor::pictureShowsTheProgram()
{
    QFETCH(QString, file);
    QFETCH(QColor, colour);
    QFETCH(bool, withOutput);
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OTVP_REQUIRE_MEDIA(file);

    // Declared before the crossfader, so that the window outlives the renderer that may present to
    // it.
    gpu::RenderWindow output;
    auto crossfader = std::make_unique<Crossfader>();
    ProgramThread *program = crossfader->programThread();
    QVERIFY(program && program->device());
    m_monitor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_monitor.get()));
    // The monitor's surface is a window of its own and may be exposed later than the widget around
    // it.
    QTRY_VERIFY(m_monitor->monitorSurface()->isExposed());
    QCOMPARE(m_monitor->findChild<QWidget *>(QStringLiteral("videoFrame"))->size(), QSize(160, 90));
    m_monitor->setProgramThread(program);
    if (withOutput) {
        output.resize(320, 180);
        output.show();
        QVERIFY(QTest::qWaitForWindowExposed(&output));
        program->setOutputSurface(&output);
    }
    crossfader->loadDeckA(TestMedia::path(file), 0);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->monitor().presents() >= 3, 15000);
    const QColor centre = MonitorProbe::pgmCentre(program);
    QVERIFY2(near(centre, colour), qPrintable(centre.name()));
    // The monitor never waits for vertical blank; the output still does.
    int monitorInterval = -1;
    // -1 stands for "not read": without an output there is no swap chain to ask, and the value
    // must still be -1 at the end.
    int outputInterval = -1;
    // The contexts belong to the program thread, so they are asked there. The lambda writes to
    // locals by reference and they are read right after: this counts on the call returning only
    // once the lambda has run.
    program->runOnProgramThread([&] {
        monitorInterval = gpu::opengl::windowContext(program->renderer()->monitor().swapChain())->format().swapInterval();
        if (const gpu::SwapChainPtr output = program->renderer()->outputSwapChain())
            outputInterval = gpu::opengl::windowContext(output)->format().swapInterval();
    });
    QCOMPARE(monitorInterval, 0);
    QCOMPARE(outputInterval, withOutput ? 1 : -1);

    // The monitor lets go of the program thread before the window goes.
    crossfader->stop();
    m_monitor->setProgramThread(nullptr);
    if (withOutput)
        program->setOutputSurface(nullptr);
    // Checked with no wait: setting the program thread to null has to release the swap chain
    // before it returns.
    QVERIFY(!program->renderer()->monitor().swapChain());
}

OTVP_TEST_MAIN(TestPGMMonitor)
#include "tst_pgmmonitor.moc"
