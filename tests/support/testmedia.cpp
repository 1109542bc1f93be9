/*
 * Resolves media file names against one folder, chosen at run time or fixed at build time.
 */
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>

namespace TestMedia {

QString dir()
{
    const QString fromEnv = qEnvironmentVariable("OTVP_TEST_MEDIA_DIR");
    // A variable set to nothing counts as unset.
    return fromEnv.isEmpty() ? QStringLiteral(OTVP_TEST_MEDIA_DIR) : fromEnv;
}

QString path(const QString &fileName)
{
    return QDir(dir()).filePath(fileName);
}

bool exists(const QString &fileName)
{
    return QFileInfo::exists(path(fileName));
}

} // namespace TestMedia
