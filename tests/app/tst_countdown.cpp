/*
 * Pins how Countdown::advance picks the next target, counts whole seconds and edits the caller's
 * list in place. The table gives the list before and after a single call; the last test passes one
 * list through three calls to show the changes adding up. Times are fixed, so the clock of the
 * machine plays no part.
 */
#include "app/countdown.h"

#include <QtTest>

class TestCountdown : public QObject
{
    Q_OBJECT

private slots:
    void advance_data();
    void advance();
    void reachedTargetShowsZeroThenClears();
};

namespace {
// The text must include milliseconds, as in "08:30:00.000"; without them the time does not parse
// and is invalid.
QDateTime at(const char *time)
{
    return QDateTime(QDate(2025, 3, 14), QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss.zzz")));
}
QTime t(const char *time)
{
    return QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss"));
}
} // namespace

void TestCountdown::advance_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QList<QTime>>("targets");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QList<QTime>>("targetsAfter");

    // An index and a remainder of -1 together mean that no target is left.
    QTest::newRow("empty") << at("08:30:00.000") << QList<QTime>{} << -1 << qint64(-1) << QList<QTime>{};
    QTest::newRow("nearest wins over list order")
        << at("08:30:00.000") << QList<QTime>{t("10:00:00"), t("09:00:00")} << 1 << qint64(1800)
        << QList<QTime>{t("10:00:00"), t("09:00:00")};
    QTest::newRow("past targets stay while a later one exists")
        << at("08:30:00.000") << QList<QTime>{t("07:00:00"), t("09:00:00")} << 1 << qint64(1800)
        << QList<QTime>{t("07:00:00"), t("09:00:00")};
    // The index counts in the list as it was before the call, and one of the two equal entries is
    // taken out, not both.
    QTest::newRow("equal targets: first reached and removed")
        << at("09:00:00.000") << QList<QTime>{t("09:00:00"), t("09:00:00")} << 0 << qint64(0)
        << QList<QTime>{t("09:00:00")};
    QTest::newRow("last target reached")
        << at("10:00:00.000") << QList<QTime>{t("10:00:00")} << 0 << qint64(0) << QList<QTime>{};
    QTest::newRow("all targets past: list cleared")
        << at("08:30:00.000") << QList<QTime>{t("07:00:00"), t("08:00:00")} << -1 << qint64(-1)
        << QList<QTime>{};
    // Half a second is left, which is 0 whole seconds, so the target counts as reached and is
    // removed already.
    QTest::newRow("fraction before target truncates to zero")
        << at("08:59:59.500") << QList<QTime>{t("09:00:00")} << 0 << qint64(0) << QList<QTime>{};
    QTest::newRow("fraction after target still counts as reached")
        << at("09:00:00.400") << QList<QTime>{t("09:00:00")} << 0 << qint64(0) << QList<QTime>{};
    QTest::newRow("one second after target is past")
        << at("09:00:01.000") << QList<QTime>{t("09:00:00")} << -1 << qint64(-1) << QList<QTime>{};
    // Targets belong to the day of "now": 00:00:30 is taken as past, not as 32 seconds ahead, and
    // stays because 23:59:59 is still to come.
    QTest::newRow("just before midnight")
        << at("23:59:58.000") << QList<QTime>{t("23:59:59"), t("00:00:30")} << 0 << qint64(1)
        << QList<QTime>{t("23:59:59"), t("00:00:30")};
}

void TestCountdown::advance()
{
    QFETCH(QDateTime, now);
    QFETCH(QList<QTime>, targets);
    QFETCH(int, index);
    QFETCH(qint64, remaining);
    QFETCH(QList<QTime>, targetsAfter);

    // The call may remove the very target it returns, so the index has to be looked up in a copy
    // of the old list.
    const QList<QTime> before = targets;
    const Countdown::Next next = Countdown::advance(targets, now);
    QCOMPARE(next.index, index);
    QCOMPARE(next.remainingSeconds, remaining);
    if (index >= 0)
        QCOMPARE(next.target, before.at(index));
    QCOMPARE(targets, targetsAfter);
}

void TestCountdown::reachedTargetShowsZeroThenClears()
{
    QList<QTime> targets{t("10:00:00"), t("10:00:00")};
    // Both equal targets are shown at zero in turn, one per tick, then nothing is left.
    Countdown::Next next = Countdown::advance(targets, at("10:00:00.000"));
    QCOMPARE(next.remainingSeconds, qint64(0));
    QCOMPARE(targets.size(), 1);
    // At 900 ms past the target it is still within the same second, so the remaining twin is shown
    // at zero as well.
    next = Countdown::advance(targets, at("10:00:00.900"));
    QCOMPARE(next.remainingSeconds, qint64(0));
    QVERIFY(targets.isEmpty());
    next = Countdown::advance(targets, at("10:00:01.900"));
    QVERIFY(!next.isValid());
}

QTEST_APPLESS_MAIN(TestCountdown)
#include "tst_countdown.moc"
