#pragma once

#include <QString>

// The per-user settings of the program's session: whether the last show is
// reopened at start, which one it was, how often unsaved changes are
// written for recovery, and the program's sound level.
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

    // Tenths of a dB; out-of-range values are brought to the control's bounds.
    static int programLevelTenthsDb();
    static void setProgramLevelTenthsDb(int p_tenthsDb);
};
