/*
 * Feeds levels, peak reports and clip flags to a Vumeter, draws it into an image and compares the
 * pixels with the expected layout. Each test builds its own meter, and zoneHeights() and
 * peakRows() turn one pixel column of the picture from render() into row counts or row numbers.
 * The hold and release tests replace the meter's clock with m_now, so time moves only when a test
 * writes it, and attachClock() has to run before the first report. The row arithmetic relies on 10
 * rows above a bar and 15 below it.
 */
#include "monitor/vumeter.h"
#include "support/testmain.h"

#include <QImage>
#include <QtTest>

namespace {

const QColor Background(0x15, 0x15, 0x15);
const QColor Empty(0x25, 0x25, 0x25);
const QColor Green(0x20, 0xc0, 0x60);
const QColor Yellow(0xe0, 0xc0, 0x20);
const QColor Red(0xe0, 0x40, 0x40);
const QColor PeakLine(0xf0, 0xf0, 0xf0);
const QColor LampOn(0xff, 0x20, 0x20);
const QColor LampOff(0x40, 0x18, 0x18);

constexpr int MeterWidth = 21; // two bars of 10 px
constexpr int BarTop = 10;

// Compares channel by channel with a tolerance of 2. Palette colours must stay further apart than
// that in at least one channel; Background and Empty, the closest greys, differ by 16.
bool near(const QColor &p_a, const QColor &p_b)
{
    constexpr int Fuzz = 2;
    return qAbs(p_a.red() - p_b.red()) <= Fuzz && qAbs(p_a.green() - p_b.green()) <= Fuzz
        && qAbs(p_a.blue() - p_b.blue()) <= Fuzz;
}

// grab() paints the widget without showing it. Image coordinates equal widget coordinates only at
// a device pixel ratio of 1, which the pixel checks depend on.
QImage render(Vumeter &p_meter)
{
    return p_meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows of one colour in a column of the bar, counted from the bar's bottom row
// upward; the colours must follow each other without a gap.
QList<int> zoneHeights(const QImage &p_image, int p_x, int p_barHeight)
{
    const QList<QColor> order{Green, Yellow, Red, Empty};
    QList<int> heights(order.size(), 0);
    int zone = 0;
    for (int y = BarTop + p_barHeight - 1; y >= BarTop; --y) {
        const QColor pixel = p_image.pixelColor(p_x, y);
        // The zone index only moves forward, so a skipped colour keeps a count of 0 and an earlier
        // colour seen again runs off the end. At -14 dB the walk counts 70 green and 10 yellow,
        // passes red and ends with {70, 10, 0, 20}.
        while (zone < order.size() && !near(pixel, order[zone]))
            ++zone;
        if (zone == order.size())
            return {}; // a colour out of order or out of the palette
        ++heights[zone];
    }
    return heights;
}

// Rows of the bar's middle column that show the peak line.
QList<int> peakRows(const QImage &p_image, int p_x)
{
    QList<int> rows;
    // Scans the whole image, not just the bar, because a peak at -70 dB is drawn below it.
    // Comparing with a one-element list also catches a second line.
    for (int y = 0; y < p_image.height(); ++y) {
        if (near(p_image.pixelColor(p_x, y), PeakLine))
            rows << y;
    }
    return rows;
}

int rowOf(int p_height, float p_db)
{
    // Maps -70..0 dB onto the bar and truncates. With height 125, -10 dB gives int(85.7) = 85 and
    // row 25, 0 dB gives the top row 10, and -70 dB gives row 110, just under the last bar row
    // 109.
    return p_height - int(float(p_height - 25) * (p_db + 70.0f) / 70.0f) - 15;
}

} // namespace

class TestVumeter : public QObject
{
    Q_OBJECT

private slots:
    void zones_data();
    void zones();
    void tooSmallShowsOnlyBackground_data();
    void tooSmallShowsOnlyBackground();
    void peakHoldAndRelease_data();
    void peakHoldAndRelease();
    void peakHoldsThroughRepeatedLowerReports();
    void clipLampHold_data();
    void clipLampHold();
    void resetEmptiesEverything();

private:
    qint64 m_now = 0;
    void attachClock(Vumeter &p_meter)
    {
        m_now = 0;
        // The meter reads m_now through this test object at each call, so it must not outlive the
        // object; the meters here are locals of the test functions.
        p_meter.setClock([this] { return m_now; });
    }
};

void TestVumeter::zones_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("leftDb");
    QTest::addColumn<float>("rightDb");
    QTest::addColumn<QList<int>>("left");  // green, yellow, red, empty rows
    QTest::addColumn<QList<int>>("right");

    // At height 125 the bar has 100 rows for 70 dB: -14 dB fills 100 * 56 / 70 = 80 rows. The zone
    // limits are fixed rows, 70 and 90, and levels outside -70..0 dB are clamped.
    QTest::newRow("-14 dB: green and yellow") << 125 << -14.0f << -70.0f
                                              << QList<int>{70, 10, 0, 20} << QList<int>{0, 0, 0, 100};
    QTest::newRow("-5 dB adds two red rows") << 125 << -5.0f << -14.0f
                                             << QList<int>{70, 20, 2, 8} << QList<int>{70, 10, 0, 20};
    QTest::newRow("+3 dB is a full bar") << 125 << 3.0f << 0.0f
                                         << QList<int>{70, 20, 10, 0} << QList<int>{70, 20, 10, 0};
    QTest::newRow("-90 dB is empty") << 125 << -90.0f << -35.0f
                                     << QList<int>{0, 0, 0, 100} << QList<int>{50, 0, 0, 50};
    QTest::newRow("monitor height: zones of 45 and 13") << 90 << 0.0f << -21.0f
                                                        << QList<int>{45, 13, 7, 0} << QList<int>{45, 0, 0, 20};
}

void TestVumeter::zones()
{
    QFETCH(int, height);
    QFETCH(float, leftDb);
    QFETCH(float, rightDb);
    QFETCH(QList<int>, left);
    QFETCH(QList<int>, right);

    Vumeter meter;
    meter.setFixedSize(MeterWidth, height);
    meter.setLevels(leftDb, rightDb);
    const QImage image = render(meter);

    const int barHeight = height - 25;
    QCOMPARE(zoneHeights(image, 5, barHeight), left);
    QCOMPARE(zoneHeights(image, 11 + 5, barHeight), right);
    // The gap between the bars stays background.
    for (int y = BarTop; y < BarTop + barHeight; ++y)
        QVERIFY2(near(image.pixelColor(10, y), Background), qPrintable(QString::number(y)));
}

void TestVumeter::tooSmallShowsOnlyBackground_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("2 px wide") << QSize(2, 125);
    QTest::newRow("20 px high") << QSize(21, 20);
    // 27 - 25 leaves a bar of 2 rows, which still counts as too small.
    QTest::newRow("bar of 2 rows") << QSize(21, 27);
}

void TestVumeter::tooSmallShowsOnlyBackground()
{
    QFETCH(QSize, size);
    Vumeter meter;
    meter.setMinimumSize(0, 0);
    meter.setFixedSize(size);
    // Full levels and both clip flags are set so that any bar or lamp still drawn would show up.
    meter.setLevels(0.0f, 0.0f);
    meter.setClip(true, true);
    const QImage image = render(meter);
    QCOMPARE(image.size(), size);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(near(image.pixelColor(x, y), Background), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void TestVumeter::peakHoldAndRelease_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<qint64>("reportAt");
    QTest::addColumn<float>("report");
    QTest::addColumn<float>("expectedDb");

    QTest::newRow("held at 1000 ms") << -70.0f << qint64(1000) << -40.0f << -10.0f;
    QTest::newRow("falls from the held peak at 1100 ms") << -70.0f << qint64(1100) << -40.0f << -12.0f;
    // The peak of -10 dB is set at 0 ms and holds for 1000 ms. At 1500 ms it has fallen for 0.5 s
    // at 20 dB/s, which gives -20 dB; at 2500 ms the line would be at -40 dB.
    QTest::newRow("20 dB/s: 500 ms past the hold") << -70.0f << qint64(1500) << -70.0f << -20.0f;
    QTest::newRow("20 dB/s: 1000 ms past the hold") << -70.0f << qint64(2000) << -70.0f << -30.0f;
    QTest::newRow("a report above the falling line raises it") << -70.0f << qint64(2500) << -30.0f << -30.0f;
    QTest::newRow("a report below the falling line leaves it") << -70.0f << qint64(2500) << -50.0f << -40.0f;
    // By 3000 ms the line alone would be at -50 dB, but the bar at -20 dB stops it.
    QTest::newRow("never below the bar") << -20.0f << qint64(3000) << -70.0f << -20.0f;
}

void TestVumeter::peakHoldAndRelease()
{
    QFETCH(float, level);
    QFETCH(qint64, reportAt);
    QFETCH(float, report);
    QFETCH(float, expectedDb);

    Vumeter meter;
    attachClock(meter);
    meter.setFixedSize(MeterWidth, 125);
    meter.setLevels(level, level);
    meter.setPeaks(-10.0f, -10.0f);
    m_now = reportAt;
    meter.setPeaks(report, report);
    meter.setLevels(level, level);
    const QImage image = render(meter);

    const QList<int> expected{rowOf(125, expectedDb)};
    QCOMPARE(peakRows(image, 5), expected);
    QCOMPARE(peakRows(image, 16), expected);
}

void TestVumeter::peakHoldsThroughRepeatedLowerReports()
{
    Vumeter meter;
    attachClock(meter);
    meter.setFixedSize(MeterWidth, 125);
    meter.setPeaks(-10.0f, -70.0f);
    // The clock itself is the loop variable. Lower reports every 100 ms must neither end the hold
    // early nor start it again.
    for (m_now = 100; m_now <= 1000; m_now += 100) {
        meter.setPeaks(-40.0f, -70.0f);
        meter.setLevels(-70.0f, -70.0f);
        QCOMPARE(peakRows(render(meter), 5), QList<int>{rowOf(125, -10.0f)});
    }
    // The loop leaves m_now at 1100, so this report falls 100 ms after the hold has ended.
    meter.setPeaks(-40.0f, -70.0f);
    meter.setLevels(-70.0f, -70.0f);
    // 1100 ms: 100 ms of falling at 20 dB/s from the held -10 dB.
    QCOMPARE(peakRows(render(meter), 5), QList<int>{rowOf(125, -12.0f)});
    // The right side never moved: its line sits below the bar.
    QCOMPARE(peakRows(render(meter), 16), QList<int>{125 - 15});
}

void TestVumeter::clipLampHold_data()
{
    QTest::addColumn<bool>("leftClip");
    QTest::addColumn<qint64>("quietReportAt");
    QTest::addColumn<bool>("lit");

    QTest::newRow("left clip, at once") << true << qint64(0) << true;
    // The hold limit is inclusive: still lit at 500 ms, dark at 501 ms.
    QTest::newRow("left clip, 500 ms later") << true << qint64(500) << true;
    QTest::newRow("left clip, 501 ms later") << true << qint64(501) << false;
    QTest::newRow("right clip, 300 ms later") << false << qint64(300) << true;
    QTest::newRow("right clip, 2 s later") << false << qint64(2000) << false;
}

void TestVumeter::clipLampHold()
{
    QFETCH(bool, leftClip);
    QFETCH(qint64, quietReportAt);
    QFETCH(bool, lit);

    Vumeter meter;
    attachClock(meter);
    meter.setFixedSize(MeterWidth, 125);
    QVERIFY(near(render(meter).pixelColor(10, 4), LampOff));
    // Exactly one channel clips; either one must light the same lamp, which spans both bars.
    meter.setClip(leftClip, !leftClip);
    m_now = quietReportAt;
    meter.setClip(false, false);
    const QImage image = render(meter);
    const QColor expected = lit ? LampOn : LampOff;
    for (int x = 1; x < MeterWidth - 1; ++x)
        for (int y = 2; y < 7; ++y)
            QVERIFY2(near(image.pixelColor(x, y), expected), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void TestVumeter::resetEmptiesEverything()
{
    Vumeter meter;
    attachClock(meter);
    meter.setFixedSize(MeterWidth, 125);
    meter.setLevels(-5.0f, -5.0f);
    meter.setPeaks(-3.0f, -3.0f);
    meter.setClip(true, true);
    meter.reset();
    const QImage image = render(meter);
    QCOMPARE(zoneHeights(image, 5, 100), (QList<int>{0, 0, 0, 100}));
    QCOMPARE(peakRows(image, 5), QList<int>{110});
    QVERIFY(near(image.pixelColor(10, 4), LampOff));
    // After a reset a lower peak is taken at once: no hold from before.
    meter.setPeaks(-50.0f, -50.0f);
    // m_now is still 0, so a hold surviving from the -3 dB peak would keep the line high instead
    // of at row 82.
    QCOMPARE(peakRows(render(meter), 5), QList<int>{rowOf(125, -50.0f)});
}

OTVP_TEST_MAIN(TestVumeter)
#include "tst_vumeter.moc"
