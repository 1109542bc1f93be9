/*
 * Derives play counts per media item from the action texts of the play log. count() lets
 * classify() find the kind and the key, then adds to that key's record; merge() sums two sets by
 * key, so counts made per chunk add up to those of the whole log. An empty key is never counted.
 */
#include "playstatistics.h"

#include <QStringList>

namespace {
// The text between the opening quote ending p_prefix and the final quote; null when absent.
QString quotedKey(const QString &p_action, QLatin1String p_prefix)
{
    // The size check rejects an action that is only the prefix, whose one quote would pass as both
    // opening and closing. For Start playing "a.mp4" the length is 21 - 15 - 1 = 5.
    if (!p_action.startsWith(p_prefix) || !p_action.endsWith(QLatin1Char('"'))
        || p_action.size() < p_prefix.size() + 1)
        return QString();
    const qsizetype length = p_action.size() - p_prefix.size() - 1;
    return p_action.mid(p_prefix.size(), length);
}

// Everything after the second bar, so a media id that holds a bar keeps it.
QString barKey(const QString &p_action)
{
    // "PLAYING | Single Pad | a|b.mp4" splits into four parts; joining from the third gives
    // "a|b.mp4" again.
    const QStringList parts = p_action.split(QLatin1Char('|'));
    if (parts.size() < 3)
        return QString();
    return parts.mid(2).join(QLatin1Char('|')).trimmed();
}
} // namespace

PlayStatistics::Count PlayStatistics::classify(const QString &p_action, QString *p_key)
{
    if (p_action.startsWith(QLatin1String("Start playing \""))) {
        *p_key = quotedKey(p_action, QLatin1String("Start playing \""));
        return p_key->isNull() ? Nothing : PutInPlayback;
    }
    if (p_action.startsWith(QLatin1String("Finished playing \""))) {
        *p_key = quotedKey(p_action, QLatin1String("Finished playing \""));
        return p_key->isNull() ? Nothing : PlayedThrough;
    }
    // The colour bars are the standby picture, not a play.
    const bool bars = p_action.section(QLatin1Char('|'), 1, 1).trimmed() == QLatin1String("Colorbars");
    if (p_action.startsWith(QLatin1String("PLAYING |"), Qt::CaseInsensitive)) {
        if (bars)
            return Nothing;
        *p_key = barKey(p_action);
        // Returned even when the key came out null for want of a second bar; count() drops such a
        // line.
        return PutInPlayback;
    }
    if (p_action.startsWith(QLatin1String("ENDED |"), Qt::CaseInsensitive)) {
        if (bars)
            return Nothing;
        *p_key = barKey(p_action);
        return PlayedThrough;
    }
    // STOPPED lines end up here, so a play that was broken off counts as put in playback but not
    // as played through.
    return Nothing;
}

void PlayStatistics::count(const QString &p_action)
{
    QString key;
    const Count kind = classify(p_action, &key);
    if (kind == Nothing || key.isEmpty())
        return;
    PlayStats &record = m_records[key];
    record.key = key;
    if (kind == PutInPlayback)
        ++record.putInPlayback;
    else
        ++record.playedThrough;
}

void PlayStatistics::merge(const PlayStatistics &p_other)
{
    for (const PlayStats &other : p_other.m_records) {
        PlayStats &record = m_records[other.key];
        record.key = other.key;
        record.putInPlayback += other.putInPlayback;
        record.playedThrough += other.playedThrough;
    }
}

void PlayStatistics::clear()
{
    m_records.clear();
}

bool PlayStatistics::isEmpty() const
{
    return m_records.isEmpty();
}

QList<PlayStats> PlayStatistics::records() const
{
    return m_records.values();
}
