#pragma once

#include "project/projectfilereader.h"

#include <QFile>
#include <QStringList>

// Reading back project files the program wrote, for the tests.
namespace ProjectFiles {

inline QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The boards' names in the file, or one line saying why it cannot be read.
inline QStringList boardNamesIn(const QString &p_path)
{
    ProjectFileReader reader;
    QStringList names;
    if (!reader.readFile(p_path))
        return {QStringLiteral("unreadable: ") + reader.errorString()};
    for (const ProjectBoard &board : reader.document().boards)
        names << board.name;
    return names;
}

} // namespace ProjectFiles
