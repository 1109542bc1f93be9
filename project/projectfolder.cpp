/*
 * Decides at start-up whether each leftover temporary copy of a project becomes the project again
 * or is deleted, with a full trial read as the test of a complete copy.
 */
#include "project/projectfolder.h"

#include "project/projectfilereader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

bool ProjectFolder::isReadableProject(const QString &p_path, QString *p_error)
{
    ProjectFileReader reader;
    const bool read = reader.readFile(p_path);
    // Filled after a success too, with whatever errorString() then holds, so the return value is
    // what decides.
    if (p_error)
        *p_error = reader.errorString();
    return read;
}

QStringList ProjectFolder::cleanTemporaryCopies(const QString &p_dir)
{
    // QSaveFile's temporary name: the target's name and six letters or digits.
    static const QRegularExpression temporary(QStringLiteral("^(.+\\.vcw)\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QDir dir(p_dir);
    QStringList recovered;
    // Sorted by name, so of two readable copies of one lost project the first takes its place; the
    // second then finds the target there and is removed.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = temporary.match(name);
        if (!match.hasMatch())
            continue;
        const QString copy = dir.absoluteFilePath(name);
        // "Show.vcw.a1B2c3" gives "Show.vcw".
        const QString project = match.captured(1);
        const QString target = dir.absoluteFilePath(project);
        if (!QFileInfo::exists(target) && isReadableProject(copy) && QFile::rename(copy, target)) {
            qWarning() << "[PROJECT] recovered an interrupted save:" << name << "->" << project;
            recovered << project;
        } else if (QFile::remove(copy)) {
            qDebug() << "[PROJECT] removed the temporary copy of an interrupted save:" << name;
        } else {
            qWarning() << "[PROJECT] unable to remove a temporary copy:" << copy;
        }
    }
    return recovered;
}
