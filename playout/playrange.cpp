/*
 * Writes a play range into the fragment of a file URL and reads it back. Times are kept in ms but
 * written as seconds with three decimals, so 1500 becomes "1.500" and returns as 1500.
 */
#include "playout/playrange.h"

#include <QStringList>

namespace {

QString seconds(qint64 p_ms)
{
    return QString::number(double(p_ms) / 1000.0, 'f', 3);
}

// "a,b" as two times in ms; a missing or bad one is -1.
void readPair(const QString &p_text, qint64 *p_first, qint64 *p_second)
{
    const QStringList parts = p_text.split(QLatin1Char(','));
    bool ok = false;
    // A missing part reads as an empty string, which fails to convert and so gives -1.
    const double first = parts.value(0).toDouble(&ok);
    *p_first = ok && first >= 0.0 ? qRound64(first * 1000.0) : -1;
    const double second = parts.value(1).toDouble(&ok);
    *p_second = ok && second >= 0.0 ? qRound64(second * 1000.0) : -1;
}

} // namespace

QUrl PlayRange::toUrl(const QString &p_path) const
{
    QUrl url = QUrl::fromLocalFile(p_path);
    if (isWhole())
        return url;
    // The t part is written even when only fades are set. An open end stays empty: in 2000 with
    // out 0 gives "t=2.000,", which fromUrl reads back as 0.
    QStringList parts{QStringLiteral("t=%1,%2").arg(seconds(inMs), outMs > 0 ? seconds(outMs) : QString())};
    if (fadeInMs > 0 || fadeOutMs > 0)
        parts << QStringLiteral("fade=%1,%2").arg(seconds(fadeInMs), seconds(fadeOutMs));
    if (blackAtEnd)
        parts << QStringLiteral("end=black");
    url.setFragment(parts.join(QLatin1Char('&')));
    return url;
}

PlayRange PlayRange::fromUrl(const QUrl &p_source)
{
    PlayRange range;
    const QStringList parts = p_source.fragment().split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        qint64 first = -1;
        qint64 second = -1;
        if (part.startsWith(QLatin1String("t="))) {
            readPair(part.mid(2), &first, &second);
            range.inMs = qMax<qint64>(0, first);
            // An end not after the start means to the end: "t=5,3" gives 5000 and 0.
            range.outMs = second > range.inMs ? second : 0;
        } else if (part.startsWith(QLatin1String("fade="))) {
            readPair(part.mid(5), &first, &second);
            // A bad fade of -1 becomes 0, and the cap of one hour keeps the value within an int.
            range.fadeInMs = int(qBound(qint64(0), first, qint64(3600000)));
            range.fadeOutMs = int(qBound(qint64(0), second, qint64(3600000)));
        } else if (part == QLatin1String("end=black")) {
            range.blackAtEnd = true;
        }
    }
    return range;
}
