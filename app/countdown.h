#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

// Countdown to the next of the operator's target times of day. Targets are
// today only: a time already passed is never carried over to tomorrow.
class Countdown
{
public:
    struct Next
    {
        int index = -1;               // position in the target list, -1 when none
        QTime target;                 // the chosen target time
        qint64 remainingSeconds = -1; // whole seconds from now to the target

        bool isValid() const { return index >= 0; }
    };

    // The nearest target not yet passed; on equal distances the earlier one in
    // the list wins.
    static Next nextTarget(const QList<QTime> &p_targets, const QDateTime &p_now);

    // One tick of the display: picks the next target, drops it once it is
    // reached, and empties the list when every target lies in the past.
    static Next advance(QList<QTime> &p_targets, const QDateTime &p_now);
};
