#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/modalanswer.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Upper bound in milliseconds for anything that has to pass through rendering. The waits end as
// soon as their condition holds, so a large value costs time only when a test fails.
constexpr int OnAirTimeoutMs = 20000;

// Mean colour of the central half of an image, which ignores edges and borders.
QColor centralMean(const QImage &p_image)
{
    // An invalid colour lets a caller tell "no picture" from a black one.
    if (p_image.isNull())
        return QColor();
    // A 1920x1080 image is cut to 960x540 starting at (480, 270).
    const QImage small = p_image.copy(p_image.width() / 4, p_image.height() / 4, p_image.width() / 2,
                                      p_image.height() / 2)
                             .convertToFormat(QImage::Format_RGB32);
    // For a 960x540 cut one channel can reach 960 * 540 * 255 = 132192000; 64 bits leave room for
    // far larger images.
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            const QRgb c = small.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
    // The lower bound of 1 keeps the division defined when the cut holds no pixels; the result is
    // then black.
    const qint64 n = qMax<qint64>(1, qint64(small.width()) * small.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

// What X shows over the output window's rectangle.
QColor screenColourOver(const QWindow *p_window)
{
    // Window id 0 stands for the whole screen, so the grab holds what is visible at that place,
    // including anything that covers the output window.
    QScreen *screen = p_window->screen();
    const QRect r = p_window->geometry();
    return centralMean(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage());
}

QString shotsDir()
{
    // Kept only where asked for; otherwise gone with the run.
    static QTemporaryDir scratch;
    return qEnvironmentVariable("OTVP_SHOTS_DIR", scratch.path());
}

} // namespace

// The whole program under a real X server: pads fired by real input reach
// the output window on the screen.
class TestEndToEndOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void padClickPutsItsColourOnTheOutput();
    void emergencyButtonKeepsTheFallbackContentOnAir();
    void screenshotOfTheWholeWindow_data();
    void screenshotOfTheWholeWindow();

private:
    void selectScreenOutput();
    pad *padWith(int p_row, int p_column, const char *p_fileName);

    MainWindowFixture m_desk;
};

void TestEndToEndOnAir::initTestCase()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    if (!TestMedia::exists(TestMedia::SolidRed1s) || !TestMedia::exists(TestMedia::Clip10s))
        QFAIL("test media missing");
    QVERIFY(m_desk.isValid());
}

void TestEndToEndOnAir::init()
{
    QVERIFY(m_desk.open());
}

void TestEndToEndOnAir::cleanup()
{
    m_desk.close();
}

// The operator's way to the screen, and the output then covers the whole screen.
void TestEndToEndOnAir::selectScreenOutput()
{
    m_desk.selectScreenOutput();
    if (!QTest::currentTestFailed())
        QCOMPARE(m_desk.window()->outputWindow()->geometry(), QGuiApplication::primaryScreen()->geometry());
}

pad *TestEndToEndOnAir::padWith(int p_row, int p_column, const char *p_fileName)
{
    m_desk.board()->ensureGridSize(p_row + 1, p_column + 1);
    pad *p = m_desk.board()->padAt(p_row, p_column);
    if (p)
        p->setMedia(TestMedia::path(QLatin1String(p_fileName)));
    return p;
}

void TestEndToEndOnAir::padClickPutsItsColourOnTheOutput()
{
    selectScreenOutput();
    pad *red = padWith(0, 0, TestMedia::SolidRed1s);
    QVERIFY(red);
    QTRY_VERIFY(red->hasMedia());
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    ProgramThread *program = m_desk.crossfader()->programThread();
    const ProgramRenderer::Counters &counters = program->renderer()->counters();

    const quint64 framesBefore = counters.deckFrames;
    QElapsedTimer clock;
    clock.start();
    m_desk.clickPad(red);
    // Counters are polled on the GUI thread, so the figures carry up to a
    // millisecond of polling on top.
    qint64 firstFrameMs = -1;
    qint64 firstPresentMs = -1;
    quint64 presentsAtFrame = 0;
    while (firstPresentMs < 0 && clock.elapsed() < OnAirTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (firstFrameMs < 0 && counters.deckFrames > framesBefore) {
            firstFrameMs = clock.elapsed();
            presentsAtFrame = counters.presents;
        } else if (firstFrameMs >= 0 && counters.presents > presentsAtFrame) {
            firstPresentMs = clock.elapsed();
        }
        QThread::usleep(200);
    }
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(presentedCentre(program), QColor(255, 0, 0)), OnAirTimeoutMs);
    const qint64 readBackMs = clock.elapsed();
    qInfo().nospace() << "MEASURE: pad click to first deck frame " << firstFrameMs << " ms, to first present "
                      << firstPresentMs << " ms, to red read back " << readBackMs << " ms";
    QCOMPARE(playing.size(), 1);
    QCOMPARE(playing.first().at(0).value<pad *>(), red);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), red);
    const QImage presented = presentedFrame(program);
    QCOMPARE(presented.size(), QGuiApplication::primaryScreen()->geometry().size());
    QVERIFY2(nearColour(centralMean(presented), QColor(255, 0, 0)), qPrintable(centralMean(presented).name()));
    // A present reaches X as several image requests, so a grab can land
    // between two of them; the screen settles on the presented frame.
    QColor onScreen;
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(onScreen = screenColourOver(m_desk.window()->outputWindow()), QColor(255, 0, 0)),
                              qPrintable(onScreen.name()), OnAirTimeoutMs);

    m_desk.clickPad(red);
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).value<pad *>(), red);
    QVERIFY(!MainWindowTestAccess::currentPGMSource(*m_desk.window()));
    QVERIFY(!m_desk.components()->isProgramOwner(red));
    QCOMPARE(playing.size(), 1);
    // Off air means off the screen too.
    QTRY_VERIFY_WITH_TIMEOUT(!nearColour(centralMean(presentedFrame(program)), QColor(255, 0, 0)), OnAirTimeoutMs);
}

// The emergency button fires the board's fallback pad through the routing;
// a second press keeps it on air, and the next pad fired takes it off.
void TestEndToEndOnAir::emergencyButtonKeepsTheFallbackContentOnAir()
{
    selectScreenOutput();
    pad *fallback = m_desk.board()->fallbackPad();
    QVERIFY(fallback);
    QTRY_VERIFY(fallback->hasMedia());
    const QColor expected = centralMean(QImage(fallback->filePath()));
    QVERIFY2(expected.isValid(), qPrintable(fallback->filePath()));
    auto *emergency = m_desk.window()->findChild<MonitorBoard *>()->findChild<QPushButton *>(
        QStringLiteral("emergencyStopButton"));
    QVERIFY(emergency);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    ProgramThread *program = m_desk.crossfader()->programThread();

    QTest::mouseClick(emergency, Qt::LeftButton, {}, emergency->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, OnAirTimeoutMs);
    QCOMPARE(playing.first().at(0).value<pad *>(), fallback);
    QCOMPARE(playing.first().at(1).toString(), fallback->filePath());
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), fallback);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(centralMean(presentedFrame(program)), expected), OnAirTimeoutMs);

    QTest::mouseClick(emergency, Qt::LeftButton, {}, emergency->rect().center());
    // A stop would have put black there by the refresh after the next.
    const quint64 refreshes = program->renderer()->counters().refreshes;
    QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->counters().refreshes >= refreshes + 3, OnAirTimeoutMs);
    QCOMPARE(stopped.size(), 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), fallback);
    QVERIFY(nearColour(centralMean(presentedFrame(program)), expected));

    pad *red = padWith(0, 0, TestMedia::SolidRed1s);
    QTRY_VERIFY(red->hasMedia());
    m_desk.clickPad(red);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).value<pad *>(), fallback);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), red);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(centralMean(presentedFrame(program)), QColor(255, 0, 0)), OnAirTimeoutMs);
}

void TestEndToEndOnAir::screenshotOfTheWholeWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("920x600") << QSize(920, 600);
}

// The pictures are looked at by a person. What is checked is that the
// program's picture (red, held after its end) is on the PGM monitor in it.
void TestEndToEndOnAir::screenshotOfTheWholeWindow()
{
    QFETCH(QSize, size);
    m_desk.board()->ensureGridSize(3, 4);
    const char *clips[] = {TestMedia::Clip10s, TestMedia::SolidRed1s, TestMedia::SolidBlue1s, TestMedia::Clip6s};
    for (int i = 0; i < 4; ++i)
        padWith(i / 2, i % 2 * 2, clips[i]);
    pad *onAir = m_desk.board()->padAt(0, 2);
    QTRY_VERIFY(onAir->hasMedia());
    m_desk.window()->setGeometry(QRect(QPoint(0, 0), size));
    QTRY_COMPARE(m_desk.window()->size(), size);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    m_desk.clickPad(onAir);
    QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, OnAirTimeoutMs);
    // Let the monitor show a few seconds of the clip and the thumbnails arrive.
    QTest::qWait(2500);
    const QImage shot = m_desk.window()->screen()->grabWindow(0, 0, 0, size.width(), size.height()).toImage();
    QCOMPARE(shot.size(), size);
    QVERIFY(QDir().mkpath(shotsDir()));
    const QString file = QDir(shotsDir()).filePath(QStringLiteral("mainwindow-%1x%2.png").arg(size.width()).arg(size.height()));
    QVERIFY(shot.save(file));
    qInfo() << "SCREENSHOT:" << file;
    auto *monitors = m_desk.window()->findChild<MonitorBoard *>();
    QVERIFY(monitors);
    const QWidget *picture = monitors->pgmMonitor()->findChild<QWidget *>(QStringLiteral("videoFrame"));
    QVERIFY(picture && picture->isVisible());
    const QColor seen = shot.pixelColor(picture->mapToGlobal(picture->rect().center()));
    QVERIFY2(nearColour(seen, QColor(255, 0, 0)), qPrintable(seen.name()));
}

OTVP_TEST_MAIN(TestEndToEndOnAir)
#include "tst_endtoendonair.moc"
