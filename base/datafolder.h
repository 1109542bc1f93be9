#pragma once

#include <QString>

// The one place that knows where the application keeps its files: the folder
// named by APPDATA when it is set, otherwise the user's data location, joined
// with the application's folder name. Logs, projects, the play log and the
// prepared pictures all live below it.
class DataFolder
{
public:
    static QString folderName();
    // Absolute path of the data folder (not created).
    static QString path();
    // Absolute path of a file or sub-folder inside the data folder.
    static QString filePath(const QString &p_name);
    // Creates the data folder when missing; false when it cannot be created.
    static bool ensureExists();
};
