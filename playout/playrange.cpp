#include "playout/playrange.h"

#include <QStringList>

namespace {

QString seconds(qint64 p_ms)
{
    return QString::number(double(p_ms) / 1000.0, 'f', 3);
}

} // namespace

QUrl PlayRange::toUrl(const QString &p_path) const
{
    QUrl url = QUrl::fromLocalFile(p_path);
    if (!isWhole())
        url.setFragment(QStringLiteral("t=%1,%2").arg(seconds(inMs), outMs > 0 ? seconds(outMs) : QString()));
    return url;
}

PlayRange PlayRange::fromUrl(const QUrl &p_source)
{
    PlayRange range;
    const QString fragment = p_source.fragment();
    if (!fragment.startsWith(QLatin1String("t=")))
        return range;
    const QStringList parts = fragment.mid(2).split(QLatin1Char(','));
    bool inOk = false;
    const double in = parts.value(0).toDouble(&inOk);
    bool outOk = false;
    const double out = parts.value(1).toDouble(&outOk);
    if (inOk && in > 0.0)
        range.inMs = qRound64(in * 1000.0);
    if (outOk && out * 1000.0 > double(range.inMs))
        range.outMs = qRound64(out * 1000.0);
    return range;
}
