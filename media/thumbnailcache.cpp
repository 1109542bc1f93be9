/*
 * Keeps finished thumbnails in a QCache behind one mutex, for the whole process. A key made by
 * keyFor() serves both find() and insert(), and both refuse an invalid one.
 */
#include "thumbnailcache.h"

#include <QDebug>
#include <QFileInfo>

QString ThumbnailCache::Key::text() const
{
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(path)
        .arg(size)
        .arg(changed.toMSecsSinceEpoch())
        .arg(bound.width())
        .arg(bound.height());
}

ThumbnailCache::ThumbnailCache()
    : m_entries(int(BudgetBytes / 1024))
{
}

ThumbnailCache &ThumbnailCache::instance()
{
    static ThumbnailCache cache;
    return cache;
}

ThumbnailCache::Key ThumbnailCache::keyFor(const QString &p_path, const QSize &p_bound)
{
    const QFileInfo info(p_path);
    if (!info.isFile())
        return {};
    return {info.absoluteFilePath(), info.size(), info.lastModified(), p_bound};
}

bool ThumbnailCache::find(const Key &p_key, Entry *p_entry) const
{
    if (!p_key.isValid())
        return false;
    // Needed for reading too: looking up an entry also changes its place in the QCache's order of
    // use.
    std::lock_guard<std::mutex> lock(m_mutex);
    const Entry *entry = m_entries.object(p_key.text());
    if (!entry)
        return false;
    *p_entry = *entry;
    return true;
}

void ThumbnailCache::insert(const Key &p_key, const Entry &p_entry)
{
    if (!p_key.isValid() || p_entry.image.isNull())
        return;
    // Costs are in KiB, like the limit: a 320x180 picture of 4 bytes a pixel counts 225, one below
    // 1 KiB counts 1.
    const qsizetype cost = std::max<qsizetype>(1, p_entry.image.sizeInBytes() / 1024);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.insert(p_key.text(), new Entry(p_entry), cost);
}

void ThumbnailCache::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

int ThumbnailCache::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.count());
}
