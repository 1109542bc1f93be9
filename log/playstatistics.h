#pragma once

#include <QList>
#include <QMap>
#include <QString>

// Play counts of one media item.
struct PlayStats
{
    QString key;
    int putInPlayback = 0;
    int playedThrough = 0;
};

// Play counts per media item, derived from the actions of play-log lines and
// kept in key order (case-sensitive, code unit by code unit).
class PlayStatistics
{
public:
    enum Count { Nothing, PutInPlayback, PlayedThrough };

    // What an action counts as, and for which key; Nothing for every other line.
    static Count classify(const QString &p_action, QString *p_key);

    void count(const QString &p_action);
    void merge(const PlayStatistics &p_other);
    void clear();

    bool isEmpty() const;
    QList<PlayStats> records() const;

private:
    QMap<QString, PlayStats> m_records;
};
