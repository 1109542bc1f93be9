/*
 * Converts between typed timecodes and milliseconds by way of whole frame numbers. Both directions
 * let second s begin at frame round(s * rate), so they agree on frame numbers at fractional rates
 * too. A zero or negative rate is replaced by the default.
 */
#include "playout/cuetimecode.h"

#include <QStringList>
#include <QtMath>

namespace {

// The start of frame p_frame in whole milliseconds, rounded up so that the
// frame that starts there is the one meant, whatever the rate.
qint64 frameStartMs(qint64 p_frame, double p_frameRate)
{
    // At 30 fps frame 1 starts at 33.33 ms and gives 34, since 33 would still belong to frame 0.
    // The 1e-6 stops a rounding error just above a whole number from adding a millisecond.
    return qint64(qCeil(double(p_frame) * 1000.0 / p_frameRate - 1e-6));
}

} // namespace

qint64 CueTimecode::parseMs(const QString &p_text, double p_frameRate)
{
    const QString text = p_text.trimmed();
    if (text.isEmpty())
        return 0;
    // Refused up front, because the number parsing below would accept "+5" and read "-0" as zero.
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('+')))
        return -1;
    if (p_frameRate <= 0.0)
        p_frameRate = DefaultFrameRate;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 4)
        return -1;
    bool ok = true;
    const bool withFrames = parts.size() == 4;
    qint64 frames = 0;
    if (withFrames) {
        frames = parts.last().toLongLong(&ok);
        // At 29.97 the ceiling is 30, so frames 0 to 29 pass.
        if (!ok || frames < 0 || frames >= qCeil(p_frameRate))
            return -1;
    }
    const int secondsIndex = withFrames ? 2 : parts.size() - 1;
    const double seconds = parts.at(secondsIndex).toDouble(&ok);
    // Only the leading field may pass 59: "90" is 90 seconds, but "1:90" is refused.
    if (!ok || seconds < 0.0 || (secondsIndex > 0 && seconds >= 60.0) || (withFrames && seconds != qFloor(seconds)))
        return -1;
    qint64 wholeMinutes = 0;
    for (int i = 0; i < secondsIndex; ++i) {
        const qint64 value = parts.at(i).toLongLong(&ok);
        if (!ok || value < 0 || (i > 0 && value >= 60))
            return -1;
        // For "1:02:03" this gives 1, then 1 * 60 + 2 = 62 minutes.
        wholeMinutes = wholeMinutes * 60 + value;
    }
    if (!withFrames)
        return qRound64((double(wholeMinutes) * 60.0 + seconds) * 1000.0);
    const qint64 wholeSeconds = wholeMinutes * 60 + qint64(seconds);
    // "00:00:01:05" at 25 fps is frame 25 + 5 = 30, so 1200 ms.
    return frameStartMs(qRound64(double(wholeSeconds) * p_frameRate) + frames, p_frameRate);
}

QString CueTimecode::format(qint64 p_ms, double p_frameRate)
{
    if (p_frameRate <= 0.0)
        p_frameRate = DefaultFrameRate;
    const qint64 ms = qMax<qint64>(0, p_ms);
    const qint64 frame = qint64(qFloor(double(ms) * p_frameRate / 1000.0 + 1e-6));
    // Second s starts at frame round(s * rate), as parseMs counts them.
    qint64 seconds = qint64(qFloor(double(frame) / p_frameRate));
    // The division is only an estimate: at 29.97 frame 599 gives 19, yet second 20 starts at
    // round(599.4) = 599, so it moves on to 20 with frame 0.
    while (qRound64(double(seconds + 1) * p_frameRate) <= frame)
        ++seconds;
    while (seconds > 0 && qRound64(double(seconds) * p_frameRate) > frame)
        --seconds;
    const qint64 frames = frame - qRound64(double(seconds) * p_frameRate);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(frames, 2, 10, QLatin1Char('0'));
}
