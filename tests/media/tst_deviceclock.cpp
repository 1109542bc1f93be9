// The clock of an engine playing on a device, fed with made-up device
// readings so that late, stalled and vanished devices can be shown exactly.
#include "media/deviceclock.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {

constexpr double Frame = 0.04;
constexpr double Reading = 0.004; // the engine looks at its clock every 4 ms
using Device = std::function<double(double)>;

DeviceClock startedAtZero()
{
    DeviceClock clock;
    clock.setPosition(0.0);
    clock.start(0.0);
    return clock;
}

} // namespace

Q_DECLARE_METATYPE(Device)

class TestDeviceClock : public QObject
{
    Q_OBJECT

private slots:
    void followsTheDeviceAndKeepsRealTime_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<double>("deviceGoneAt"); // from then on only wall time counts
        QTest::addColumn<double>("startLate");    // how late the pictures may start
        // Transfers of 20 ms, the device's position moving in steps.
        QTest::newRow("in step") << Device([](double p_wall) { return std::floor(p_wall / 0.02) * 0.02; })
                                 << 99.0 << 0.0;
        QTest::newRow("starts 30 ms late") << Device([](double p_wall) { return std::max(0.0, p_wall - 0.03); })
                                           << 99.0 << 0.03;
        // A sink that takes its first transfer and then plays nothing for 1.9 s.
        QTest::newRow("stalls 1.9 s at the start")
            << Device([](double p_wall) { return p_wall < 1.9 ? 0.0 : p_wall - 1.9; }) << 0.0 << DeviceClock::StallSeconds;
        QTest::newRow("stands still from 1 s") << Device([](double p_wall) { return std::min(p_wall, 1.0); }) << 1.0
                                               << 0.0;
        QTest::newRow("gone at 1 s") << Device([](double p_wall) { return p_wall < 1.0 ? p_wall : -1.0; }) << 1.0
                                     << 0.0;
    }

    void followsTheDeviceAndKeepsRealTime()
    {
        QFETCH(Device, device);
        QFETCH(double, deviceGoneAt);
        QFETCH(double, startLate);
        DeviceClock clock = startedAtZero();
        double last = 0.0;
        for (double wall = 0.0; wall <= 3.0; wall += Reading) {
            const double played = device(wall);
            const double now = clock.read(wall, played);
            QVERIFY2(now >= last, qPrintable(QStringLiteral("back from %1 to %2 at %3").arg(last).arg(now).arg(wall)));
            last = now;
            // No picture before its sound while the device plays.
            if (wall < deviceGoneAt)
                QVERIFY2(now <= std::max(played, 0.0) + Frame,
                         qPrintable(QStringLiteral("%1 ahead of the device %2 at %3").arg(now).arg(played).arg(wall)));
            // Real time within a frame once started, with or without the device.
            if (wall > startLate + DeviceClock::StallSeconds + Frame)
                QVERIFY2(now >= wall - startLate - DeviceClock::StallSeconds - Frame,
                         qPrintable(QStringLiteral("%1 behind at %2").arg(now).arg(wall)));
        }
        QVERIFY2(last >= 3.0 - startLate - DeviceClock::StallSeconds - Frame, qPrintable(QString::number(last)));
        // A device that moves again steers once more (the sound is brought up to the clock).
        QCOMPARE(clock.isStalled(), deviceGoneAt > 0.0 && deviceGoneAt < 99.0);
    }

    void runsSmoothlyOnAnUnevenDevice_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<double>("spread"); // how far what the device reports may lag what it plays
        QTest::newRow("transfers of 20 ms") << Device([](double p_wall) { return std::floor(p_wall / 0.02) * 0.02; })
                                            << 0.02;
        QTest::newRow("transfers of 30 ms") << Device([](double p_wall) { return std::floor(p_wall / 0.03) * 0.03; })
                                            << 0.03;
        // The sound server's latency estimate grows by 12 ms: the position stands for 12 ms.
        QTest::newRow("latency estimate steps") << Device([](double p_wall) {
            return p_wall < 1.0 ? p_wall : std::max(1.0, p_wall - 0.012);
        }) << 0.012;
        QTest::newRow("readings 3 ms apart") << Device([](double p_wall) {
            return p_wall - 0.0015 + 0.0015 * std::sin(p_wall * 137.0);
        }) << 0.003;
    }

    void runsSmoothlyOnAnUnevenDevice()
    {
        // Pictures fall due by the clock: one that jumps or stands still
        // brings two pictures into one refresh. On a device that reports its
        // position unevenly the clock moves at wall speed within 10 % at each
        // reading, and stays within the device's own spread of what it plays.
        QFETCH(Device, device);
        QFETCH(double, spread);
        DeviceClock clock = startedAtZero();
        double last = 0.0;
        for (double wall = 0.0; wall <= 3.0; wall += Reading) {
            const double now = clock.read(wall, device(wall));
            const double step = now - last;
            last = now;
            if (wall < 0.5)
                continue;
            QVERIFY2(step >= 0.9 * Reading - 1e-9 && step <= 1.1 * Reading + 1e-9,
                     qPrintable(QStringLiteral("a step of %1 ms at %2 s").arg(step * 1000).arg(wall)));
            QVERIFY2(now <= wall + 0.002 && now >= wall - spread - 0.004,
                     qPrintable(QStringLiteral("%1 against %2 played at %3").arg(now).arg(wall).arg(wall)));
        }
    }

    void holdsWhilePausedAndGoesOnFromThere()
    {
        DeviceClock clock;
        clock.setPosition(5.0);
        clock.start(10.0);
        for (double wall = 10.0; wall <= 11.0; wall += Reading)
            clock.read(wall, 5.0 + (wall - 10.0));
        clock.stop();
        const double paused = clock.read(11.5, 6.0);
        QVERIFY(std::abs(paused - 6.0) < Frame);
        QCOMPARE(clock.read(20.0, 6.0), paused);
        // Resumed, it waits for the device to move again, then follows it.
        clock.start(20.0);
        QCOMPARE(clock.read(20.05, 6.0), paused);
        double now = paused;
        for (double wall = 20.05; wall <= 21.0; wall += Reading)
            now = clock.read(wall, 6.0 + (wall - 20.05));
        QVERIFY2(std::abs(now - 6.95) < Frame, qPrintable(QString::number(now)));
    }
};

QTEST_APPLESS_MAIN(TestDeviceClock)
#include "tst_deviceclock.moc"
