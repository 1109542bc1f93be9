/*
 * Checks the board that holds the program and preview monitors, their meters and the emergency
 * button. Each test builds its own MonitorBoard; those that look at sizes or painted pixels show
 * it first and wait until it is exposed, as layout and painting are settled only then. The
 * emergency test leaves the board hidden and follows a click from the addon's button to the pad's
 * signal. Between tests only the environment is shared, and it is checked once, before the first.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "monitor/prwmonitor.h"
#include "monitor/vumeter.h"
#include "support/monitorprobe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestMonitorBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programLevelsReachThePgmMeter();
    void picturesStay160x90_data();
    void picturesStay160x90();
    void emergencyButton_data();
    void emergencyButton();

private:
    TestEnvironment m_environment;
};

void TestMonitorBoard::initTestCase()
{
    QVERIFY(m_environment.isValid());
}

void TestMonitorBoard::programLevelsReachThePgmMeter()
{
    MonitorBoard board;
    board.resize(300, 700);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    Vumeter *meter = board.pgmMonitor()->vumeter();
    QCOMPARE(meter->height(), 90);
    QCOMPARE(MonitorProbe::litRows(meter), 0);
    board.setProgramAudioLevels(-14.0f, -70.0f);
    // 65 rows at the monitors' height: floor(65 * 56 / 70) = 52.
    QCOMPARE(MonitorProbe::litRows(meter), 52);
    board.setProgramAudioClip(true, false);
    // grab() paints the widget on the spot, so the clip flag needs no turn of the event loop to
    // show. The image is in device pixels: the coordinates below hold at a pixel ratio of 1.
    const QImage image = meter->grab().toImage();
    QCOMPARE(image.pixelColor(meter->width() / 2, 4), QColor(0xff, 0x20, 0x20));
    // The preview's meter is its own.
    QCOMPARE(MonitorProbe::litRows(board.prwMonitor()->vumeter()), 0);
}

void TestMonitorBoard::picturesStay160x90_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 200;
    QTest::newRow("widest") << 420;
    QTest::newRow("wider than allowed") << 900;
}

void TestMonitorBoard::picturesStay160x90()
{
    QFETCH(int, width);
    MonitorBoard board;
    board.resize(width, 800);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QVERIFY(board.width() <= MonitorBoard::MaximumWidth);
    // The casts give the list one element type, which two different monitor classes would not.
    for (QWidget *monitor : {static_cast<QWidget *>(board.pgmMonitor()), static_cast<QWidget *>(board.prwMonitor())})
        QCOMPARE(monitor->findChild<QWidget *>(QStringLiteral("videoFrame"))->size(), QSize(160, 90));
}

void TestMonitorBoard::emergencyButton_data()
{
    QTest::addColumn<bool>("withPad");
    QTest::addColumn<bool>("withMedia");
    QTest::addColumn<bool>("onBoard");
    QTest::addColumn<int>("requests");
    QTest::newRow("no emergency pad") << false << false << false << 0;
    QTest::newRow("pad without media") << true << false << true << 0;
    QTest::newRow("pad without board") << true << true << false << 0;
    QTest::newRow("pad with media on a board") << true << true << true << 1;
}

void TestMonitorBoard::emergencyButton()
{
    QFETCH(bool, withPad);
    QFETCH(bool, withMedia);
    QFETCH(bool, onBoard);
    QFETCH(int, requests);
    // Only the rows that load the picture ask for it.
    if (withMedia) {
        OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::StillJpeg));
    }

    SoundBoard soundBoard;
    // Declared after soundBoard and before the MonitorBoard: locals go in reverse order, so the
    // pad outlives the board that is given its address and goes before its owner.
    pad emergency;
    emergency.setOwnerBoard(onBoard ? &soundBoard : nullptr);
    const QString path = TestMedia::path(QLatin1String(TestMedia::StillJpeg));
    if (withMedia)
        emergency.setMedia(path);
    QCOMPARE(emergency.hasMedia(), withMedia);
    QSignalSpy spy(&emergency, &pad::deckASingleContentRequested);

    MonitorBoard board;
    if (withPad)
        board.addon()->setEmergencyPad(&emergency);
    QCOMPARE(board.addon()->emergencyButton()->text(), QStringLiteral("EMERGENCY STOP\nCut to Emergency Content"));
    board.addon()->emergencyButton()->click();
    // Read with no wait: the request has to come within the click itself.
    QCOMPARE(spy.count(), requests);
    if (requests > 0)
        QCOMPARE(spy.at(0).at(1).toString(), path);
}

OTVP_TEST_MAIN(TestMonitorBoard)
#include "tst_monitorboard.moc"
