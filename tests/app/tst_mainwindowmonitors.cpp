/*
 * Drives a real main window and checks that its monitor column shows what the program and the
 * preview are doing. A fresh window is built and shown before each test or data row and deleted
 * after it, so pointers found through board() or crossfader() hold for that run alone. Label and
 * meter tests emit the program's signals by hand and compare at once. Picture tests load media
 * into deck A, play it and poll until the expected colour can be read back.
 */
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "gpu/opengl/glinterop.h"
#include "monitor/monitorboard.h"
#include "output/broadcastselector.h"
#include "monitor/pgmmonitor.h"
#include "monitor/prwmonitor.h"
#include "monitor/vumeter.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/monitorprobe.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTextDocument>
#include <QtTest>

// The main window's monitor column and its wiring to the program.
class TestMainWindowMonitors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void monitorColumnSitsBesideTheBoards();
    void programReportsReachThePgmMonitor();
    void previewRequestPlaysInThePreview();
    void outputEntryOpensTheSelector();
    void pgmPictureFollowsTheProgram();
    void closedMenuLeavesNothingInThePgmMonitor_data();
    void closedMenuLeavesNothingInThePgmMonitor();
    void screenshot_data();
    void screenshot();

private:
    MonitorBoard *board() const { return m_window->findChild<MonitorBoard *>(); }
    Crossfader *crossfader() const { return m_window->findChild<Crossfader *>(); }

    TestEnvironment *m_env = nullptr;
    MainWindow *m_window = nullptr;
};

void TestMainWindowMonitors::initTestCase()
{
    // Deleting the window after one test closes the last one, which would otherwise ask the
    // application to quit while more tests wait.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    // This has to come before init() creates the first MainWindow.
    m_env->redirectSettings();
}

void TestMainWindowMonitors::cleanupTestCase()
{
    // Runs after the last cleanup(), so no window outlives the environment it was built in.
    delete m_env;
}

void TestMainWindowMonitors::init()
{
    m_window = new MainWindow;
    m_window->resize(1280, 800);
    m_window->show();
    // The tests read geometry and screen pixels, which mean little until the window system has
    // exposed the window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowMonitors::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestMainWindowMonitors::monitorColumnSitsBesideTheBoards()
{
    MonitorBoard *column = board();
    QVERIFY(column && column->pgmMonitor() && column->prwMonitor() && column->addon());
    // Polled because the layout may still be settling after the first exposure; the position
    // checks below rely on it being done.
    QTRY_COMPARE(column->width(), 200);
    auto *selector = m_window->findChild<BoardSelector *>();
    QVERIFY(selector);
    QVERIFY(column->geometry().right() < selector->geometry().left());
    QCOMPARE(column->pgmMonitor()->findChild<QWidget *>(QStringLiteral("videoFrame"))->size(), QSize(160, 90));
    QCOMPARE(column->prwMonitor()->findChild<QWidget *>(QStringLiteral("videoFrame"))->size(), QSize(160, 90));
}

void TestMainWindowMonitors::programReportsReachThePgmMonitor()
{
    PGMMonitor *pgm = board()->pgmMonitor();
    // Start-up puts the colour bars (a picture, no end time) on air; a clip takes over.
    auto *components = m_window->findChild<UniversalComponents *>();
    QVERIFY(components);
    // No media plays here: the signal alone tells the monitor that a two-minute video has started,
    // with a null pad as its source.
    emit components->playing(nullptr, QStringLiteral("clip.mp4"), SinglePad, SingleDeck, DeckAOnly, 120000, pad::Video);
    // One millisecond short of a minute tests the rounding. IN drops the fraction and shows 59
    // seconds, while the 60001 ms left show as 61, so both labels still add up to 120 seconds. The
    // checks follow without a wait, so the report must arrive synchronously.
    emit crossfader()->playbackPositionChanged(59999, 120000);
    QCOMPARE(MonitorProbe::plainText(pgm, "inLabel"), QStringLiteral("IN 00:00:59"));
    QCOMPARE(MonitorProbe::plainText(pgm, "outLabel"), QStringLiteral("OUT 00:01:01"));
    emit crossfader()->audioLevelChanged(-14.0f, -14.0f);
    // An exact count, so a change to the meter's scale or height changes this number too.
    QCOMPARE(MonitorProbe::litRows(pgm->vumeter()), 52);
    emit crossfader()->audioClipChanged(true, true);
    // The clip light is read from a grab of the meter, in its middle column near the top edge.
    QCOMPARE(pgm->vumeter()->grab().toImage().pixelColor(pgm->vumeter()->width() / 2, 4), QColor(0xff, 0x20, 0x20));
}

void TestMainWindowMonitors::previewRequestPlaysInThePreview()
{
    OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::Clip6s));
    const QString path = TestMedia::path(QLatin1String(TestMedia::Clip6s));
    // Stands in for a pad's request: the signal is emitted on the selector, and the monitor must
    // have taken the path by the time emit returns.
    emit m_window->findChild<BoardSelector *>()->previewRequested(nullptr, path);
    PRWMonitor *preview = board()->prwMonitor();
    QCOMPARE(preview->source(), path);
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(preview, "statusLabel"), QStringLiteral("PLAYING"), 10000);
    // Previewing must leave the program alone, so deck A's player still has no source although the
    // preview is playing.
    QVERIFY(crossfader()->deckPlayer(Crossfader::DeckA)->source().isEmpty());
    preview->stopPreview();
}

void TestMainWindowMonitors::outputEntryOpensTheSelector()
{
    QMenu *menu = board()->pgmMonitor()->findChild<QMenu *>();
    QAction *entry = nullptr;
    // The entry is found by its visible text, so renaming it in the menu breaks this test.
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Select PGM output"))
            entry = action;
    QVERIFY(entry);
    // Besides silencing the line, this makes the test fail if the message never comes.
    QTest::ignoreMessage(QtDebugMsg, ">>> OPEN BROADCAST SELECTOR");
    bool shown = false;
    // Queued before the trigger because a modal dialog holds trigger() in its own event loop. The
    // timer fires inside that loop, notes that the selector is the active modal widget and rejects
    // it, which lets trigger() return.
    QTimer::singleShot(0, this, [&shown] {
        auto *selector = qobject_cast<BroadcastSelector *>(QApplication::activeModalWidget());
        shown = selector != nullptr;
        if (selector)
            selector->reject();
    });
    entry->trigger();
    QVERIFY(shown);
}

void TestMainWindowMonitors::pgmPictureFollowsTheProgram()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OTVP_REQUIRE_MEDIA(QStringLiteral("solid_red_3s.mp4"));
    ProgramThread *program = crossfader()->programThread();
    QVERIFY(program && program->device());
    crossfader()->loadDeckA(TestMedia::path(QStringLiteral("solid_red_3s.mp4")), 0);
    crossfader()->play();
    QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->monitor().presents() >= 3, 15000);
    const QColor centre = MonitorProbe::pgmCentre(program);
    // Video conversion may shift the colour a little: a red of 250 passes, being 5 away, while 240
    // fails, being 15 away.
    QVERIFY2(qAbs(centre.red() - 255) <= 12 && centre.green() <= 12 && centre.blue() <= 12,
             qPrintable(centre.name()));
    crossfader()->stop();
}

void TestMainWindowMonitors::closedMenuLeavesNothingInThePgmMonitor_data()
{
    QTest::addColumn<bool>("stillOnAir");
    QTest::newRow("still on air") << true;
    QTest::newRow("nothing on air") << false;
}

// Nothing new reaches the monitor while a still or nothing is on air: what
// the screen shows where a menu was is read back once the menu has closed.
void TestMainWindowMonitors::closedMenuLeavesNothingInThePgmMonitor()
{
    QFETCH(bool, stillOnAir);
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    ProgramThread *program = crossfader()->programThread();
    QVERIFY(program && program->device());
    QTemporaryDir media;
    QVERIFY(media.isValid());
    // A new QImage holds undefined pixels until it is filled. Its 16:9 shape matches the 160 by 90
    // picture area.
    QImage still(QSize(320, 180), QImage::Format_RGB32);
    still.fill(QColor(20, 200, 40));
    const QString path = media.filePath(QStringLiteral("green.png"));
    QVERIFY(still.save(path));
    crossfader()->loadDeckA(path, 0);
    crossfader()->play();
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(MonitorProbe::pgmCentre(program), QColor(20, 200, 40)), 15000);
    // The green is awaited first in both rows, so the black seen here is a real change and not a
    // monitor that never showed anything.
    if (!stillOnAir) {
        crossfader()->clean();
        QTRY_VERIFY_WITH_TIMEOUT(nearColour(MonitorProbe::pgmCentre(program), Qt::black), 15000);
    }
    const QColor onAir = stillOnAir ? QColor(20, 200, 40) : QColor(Qt::black);
    const QWidget *picture = board()->pgmMonitor()->findChild<QWidget *>(QStringLiteral("videoSurface"));
    QVERIFY(picture && picture->isVisible());
    const QPoint centre = picture->mapToGlobal(picture->rect().center());
    QScreen *screen = m_window->screen();
    // Reads one pixel from the screen itself, since a grab of the widget would not show what a
    // menu left over it. It grabs anew on every call, so the polling checks see the current state.
    const auto seen = [screen, centre] { return screen->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0); };
    // Settles the starting colour on the screen before the menu opens.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(seen(), onAir), 10000);

    // A menu of the program's own over the picture's centre, white so that it shows.
    QMenu menu(m_window);
    menu.setStyleSheet(QStringLiteral("QMenu { background: #ffffff; color: #000000; }"));
    // Eight long entries make the menu large enough to cover the sampled point, which lies 40
    // pixels in from its top left corner.
    for (int i = 0; i < 8; ++i)
        menu.addAction(QStringLiteral("Entry %1 of a long menu").arg(i));
    menu.popup(centre - QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Proves that the menu really covered the point; without this the check after closing could
    // pass with nothing ever drawn there.
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(seen(), Qt::white), qPrintable(seen().name()), 10000);
    // Taken for the log line below; the test sets no demand on how many presents happen.
    const quint64 presents = program->renderer()->monitor().presents();
    menu.hide();
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(seen(), onAir), qPrintable(seen().name()), 5000);
    qInfo() << "monitor presents while the menu closed:" << program->renderer()->monitor().presents() - presents;
    crossfader()->clean();
}

void TestMainWindowMonitors::screenshot_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("920x600") << QSize(920, 600);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// A picture of the whole window for a person to look at: boards of pads,
// something on air, a preview playing. The program's red is checked where
// the PGM monitor sits in it.
void TestMainWindowMonitors::screenshot()
{
    QFETCH(QSize, size);
    OTVP_REQUIRE_MEDIA(QStringLiteral("solid_red_3s.mp4"));
    OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::Clip6s));
    // Leaves any maximised or full-screen state first, so that the requested size can take effect.
    m_window->showNormal();
    m_window->resize(size);
    auto *selector = m_window->findChild<BoardSelector *>();
    SoundBoard *soundBoard = selector->currentBoard() ? selector->currentBoard() : selector->addBoard();
    QVERIFY(soundBoard);
    // The four files below go into columns 0 to 3 of the first row, so a fifth file would need a
    // wider grid.
    soundBoard->ensureGridSize(3, 4);
    const QStringList files{TestMedia::Clip6s, TestMedia::StillJpeg, TestMedia::Tone2s, TestMedia::ProRes};
    for (int each = 0; each < files.size(); ++each)
        soundBoard->padAt(0, each)->setMedia(TestMedia::path(files[each]));
    crossfader()->loadDeckA(TestMedia::path(QStringLiteral("solid_red_3s.mp4")), 0);
    crossfader()->play();
    emit selector->previewRequested(nullptr, TestMedia::path(QLatin1String(TestMedia::Clip6s)));
    ProgramThread *program = crossfader()->programThread();
    QVERIFY(program && program->device());
    QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->monitor().presents() >= 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(board()->prwMonitor(), "statusLabel"), QStringLiteral("PLAYING"), 10000);
    // The grab below is taken once and not retried, so the screen gets half a second to catch up
    // with both pictures.
    QTest::qWait(500);

    // The screen, not the widget: the PGM picture is a native window of its own.
    const QRect frame = m_window->frameGeometry();
    const QPixmap shot = m_window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // Kept only where asked for; otherwise gone with the run.
    QTemporaryDir scratch;
    const QDir shots(qEnvironmentVariable("OTVP_SHOTS_DIR", scratch.path()));
    // Creates the chosen directory itself if it does not exist yet.
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    const QString file = shots.filePath(QStringLiteral("mainwindow-%1x%2.png").arg(size.width()).arg(size.height()));
    // Saved before the colour is checked, so a failing run can still leave its picture behind.
    QVERIFY(shot.save(file));
    qInfo() << "screenshot written to" << file;
    QVERIFY(board()->isVisible());
    const QWidget *picture = board()->pgmMonitor()->findChild<QWidget *>(QStringLiteral("videoFrame"));
    QVERIFY(picture && picture->isVisible());
    // Turns a screen position into one inside the shot, whose origin is the window frame's corner:
    // a centre at (300, 250) with the frame at (100, 50) is pixel (200, 200).
    const QPoint centre = picture->mapToGlobal(picture->rect().center()) - frame.topLeft();
    const QColor seen = shot.toImage().pixelColor(centre);
    QVERIFY2(qAbs(seen.red() - 255) <= 12 && seen.green() <= 12 && seen.blue() <= 12, qPrintable(seen.name()));
    crossfader()->stop();
}

// The Q_OBJECT class is declared in this source file, so its generated moc code has to be included
// here as well.
OTVP_TEST_MAIN(TestMainWindowMonitors)
#include "tst_mainwindowmonitors.moc"
