#pragma once

#include <QString>

// The per-user settings of the program's session: whether the last show is
// reopened at start, which one it was, and how often unsaved changes are
// written for recovery.
class SessionSettings
{
public:
    static bool reopenLastProject();
    static void setReopenLastProject(bool p_reopen);

    static QString lastProject();
    static void setLastProject(const QString &p_name);

    // Seconds between autosaves; 0 turns autosave off.
    static int autosaveSeconds();
    static void setAutosaveSeconds(int p_seconds);
};
