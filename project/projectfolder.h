#pragma once

#include <QString>
#include <QStringList>

// Start-up care of the projects folder: what a kill or a full disk may have
// left there.
class ProjectFolder
{
public:
    // A save killed between naming its temporary copy and the rename leaves
    // "Name.vcw.XXXXXX" beside the project. A complete copy whose project is
    // gone becomes the project again; every other copy is removed. Returns
    // the projects that were recovered.
    static QStringList cleanTemporaryCopies(const QString &p_dir);
    // True when p_path is a regular file that reads as a project; p_error says
    // why not.
    static bool isReadableProject(const QString &p_path, QString *p_error = nullptr);
};
