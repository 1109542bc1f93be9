#include "cartwall/padicons.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>

namespace {

// Lives as a child of the application, so the icons go before the GUI does.
class IconCache : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, QIcon> m_icons;
};

} // namespace

QIcon PadIcons::icon(const QString &p_resource)
{
    static QPointer<IconCache> cache;
    if (!cache)
        cache = new IconCache(QCoreApplication::instance());
    auto found = cache->m_icons.constFind(p_resource);
    if (found == cache->m_icons.cend())
        found = cache->m_icons.insert(p_resource, QIcon(p_resource));
    return *found;
}
