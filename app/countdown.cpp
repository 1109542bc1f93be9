/*
 * Finds the nearest remaining time of day in a list and prunes that list as time goes on. Passed
 * targets are skipped, but stay in the list until none is left ahead.
 */
#include "countdown.h"

#include <QDebug>

Countdown::Next Countdown::nextTarget(const QList<QTime> &p_targets, const QDateTime &p_now)
{
    Next next;
    for (int i = 0; i < p_targets.size(); ++i) {
        const qint64 remaining = p_now.secsTo(QDateTime(p_now.date(), p_targets.at(i)));
        if (remaining < 0)
            continue;
        // At 12:00:00 with targets 11:00, 12:30 and 12:10, the first gives -3600 and is skipped,
        // 1800 is taken, then 600 replaces it.
        if (!next.isValid() || remaining < next.remainingSeconds) {
            next.index = i;
            next.target = p_targets.at(i);
            next.remainingSeconds = remaining;
        }
    }
    return next;
}

Countdown::Next Countdown::advance(QList<QTime> &p_targets, const QDateTime &p_now)
{
    if (p_targets.isEmpty())
        return {};

    const Next next = nextTarget(p_targets, p_now);
    if (!next.isValid()) {
        qDebug() << ">>> COUNTDOWN: ALL TARGETS PASSED, LIST CLEARED" << p_targets.size();
        p_targets.clear();
        return next;
    }
    if (next.remainingSeconds == 0) {
        qDebug() << ">>> COUNTDOWN: TARGET REACHED" << next.target.toString(QStringLiteral("HH:mm:ss"));
        // Removes one entry only, so a duplicate time is found by the next call. The returned
        // index is the position before removal.
        p_targets.removeAt(next.index);
    }
    return next;
}
