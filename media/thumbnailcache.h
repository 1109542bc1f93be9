#pragma once

#include "mediaprobe.h"

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <mutex>

// What the thumbnail work found out about a file, kept by its path, its size,
// its time of change and the bound it was scaled to: a board of pads sharing
// a few files, a cloned board and a reopened project read each file once.
// Shared by the thumbnail workers; a changed file is read again.
class ThumbnailCache
{
public:
    static constexpr qint64 BudgetBytes = 96LL * 1024 * 1024;

    struct Key
    {
        QString path;
        qint64 size = -1;
        QDateTime changed;
        QSize bound;

        bool isValid() const { return !path.isEmpty() && size >= 0; }
        QString text() const;
    };

    struct Entry
    {
        MediaInfo info;
        QSize nativeSize; // a picture's size before scaling
        QImage image;
    };

    static ThumbnailCache &instance();
    // A stat of the file: invalid when it is gone.
    static Key keyFor(const QString &p_path, const QSize &p_bound);

    bool find(const Key &p_key, Entry *p_entry) const;
    void insert(const Key &p_key, const Entry &p_entry);
    void clear();
    int count() const;

private:
    ThumbnailCache();

    mutable std::mutex m_mutex;
    QCache<QString, Entry> m_entries;
};
