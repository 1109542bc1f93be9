/*
 * Works out the data folder afresh on each call, so filePath() and ensureExists() follow the same
 * fallback order as path().
 */
#include "datafolder.h"

#include <QDir>
#include <QStandardPaths>

QString DataFolder::folderName()
{
    return QStringLiteral("OrinexTaliverCoVideoPlayer");
}

QString DataFolder::path()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        // GenericDataLocation does not depend on the application name, which
        // changes during start-up.
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    // The home folder is the last resort; an empty base would resolve against the current
    // directory.
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(QDir(base).absoluteFilePath(folderName()));
}

QString DataFolder::filePath(const QString &p_name)
{
    return QDir(path()).filePath(p_name);
}

bool DataFolder::ensureExists()
{
    // mkpath() also creates missing parents and succeeds when the folder already exists.
    return QDir().mkpath(path());
}
