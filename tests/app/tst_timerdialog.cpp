/*
 * Checks the countdown dialog as a list of target times that its buttons lengthen or shorten at
 * the end. The tests set rows through setTimes() or button clicks and read them back through
 * times() and timerCount(), with the list widget as a cross-check. The list may be empty and is
 * capped at 15 rows by both routes. Each test builds its own dialog, so they share no state.
 */
#include "app/timerdialog.h"
#include "support/testmain.h"

#include <QListWidget>
#include <QToolButton>
#include <QtTest>

class TestTimerDialog : public QObject
{
    Q_OBJECT

private slots:
    void startsWithOneRow();
    void addStopsAtFifteen();
    void removeDropsLastRow();
    void setTimesReplacesRows();
    void defaultTimeRoundsUpToMinute_data();
    void defaultTimeRoundsUpToMinute();
    void validateAccepts();
};

namespace {
void click(TimerDialog &p_dialog, const char *p_button)
{
    QTest::mouseClick(p_dialog.findChild<QToolButton *>(QLatin1String(p_button)), Qt::LeftButton);
}
} // namespace

void TestTimerDialog::startsWithOneRow()
{
    TimerDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("TimerDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Target times for countdown"));
    QCOMPARE(dialog.timerCount(), 1);
    QCOMPARE(dialog.findChild<QListWidget *>(QStringLiteral("timerListWidget"))->count(), 1);
    QCOMPARE(dialog.times().size(), 1);
    // The initial time falls on a full minute, in line with the rounding done by defaultTime().
    QCOMPARE(dialog.times().first().second(), 0);
}

void TestTimerDialog::addStopsAtFifteen()
{
    TimerDialog dialog;
    // An empty list removes the initial row, so the clicks below are counted from zero.
    dialog.setTimes({});
    QCOMPARE(dialog.timerCount(), 0);
    // The sixteenth click must have no effect: 16 clicks leave 15 rows.
    for (int i = 0; i < 16; ++i)
        click(dialog, "addTimerButton");
    QCOMPARE(dialog.timerCount(), 15);
    QCOMPARE(dialog.findChild<QListWidget *>(QStringLiteral("timerListWidget"))->count(), 15);
}

void TestTimerDialog::removeDropsLastRow()
{
    TimerDialog dialog;
    dialog.setTimes({QTime(9, 0), QTime(10, 0), QTime(11, 0)});
    click(dialog, "removeTimerButton");
    QCOMPARE(dialog.times(), (QList<QTime>{QTime(9, 0), QTime(10, 0)}));
    click(dialog, "removeTimerButton");
    click(dialog, "removeTimerButton");
    // Two rows were left after the first click, so this one meets an empty list and must do
    // nothing.
    click(dialog, "removeTimerButton");
    QCOMPARE(dialog.timerCount(), 0);
    // Adding must still work after the list has been emptied.
    click(dialog, "addTimerButton");
    QCOMPARE(dialog.timerCount(), 1);
}

void TestTimerDialog::setTimesReplacesRows()
{
    TimerDialog dialog;
    // Unsorted, with a duplicate and with seconds, to show that the times are kept exactly as
    // given.
    const QList<QTime> times{QTime(10, 0), QTime(9, 0, 30), QTime(10, 0)};
    dialog.setTimes(times);
    QCOMPARE(dialog.times(), times);

    QList<QTime> tooMany;
    // Gives 0:00 to 19:00; the cap keeps the first 15, so 14:00 is the last time that remains.
    for (int i = 0; i < 20; ++i)
        tooMany << QTime(i, 0);
    dialog.setTimes(tooMany);
    QCOMPARE(dialog.times(), tooMany.mid(0, 15));
}

void TestTimerDialog::defaultTimeRoundsUpToMinute_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QTime>("expected");
    // Milliseconds alone do not push the time on: 8:30:00.400 stays at 8:30:00, while a single
    // full second moves it to 8:31.
    QTest::newRow("on the minute") << QTime(8, 30, 0, 400) << QTime(8, 30, 0);
    QTest::newRow("within the minute") << QTime(8, 30, 1) << QTime(8, 31, 0);
    // Rounding carries into the hour, from 8:59:59.999 to 9:00:00.
    QTest::newRow("end of hour") << QTime(8, 59, 59, 999) << QTime(9, 0, 0);
}

void TestTimerDialog::defaultTimeRoundsUpToMinute()
{
    QFETCH(QTime, now);
    QFETCH(QTime, expected);
    QCOMPARE(TimerDialog::defaultTime(now), expected);
}

void TestTimerDialog::validateAccepts()
{
    TimerDialog dialog;
    dialog.show();
    click(dialog, "validateTimerButton");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

OTVP_TEST_MAIN(TestTimerDialog)
#include "tst_timerdialog.moc"
