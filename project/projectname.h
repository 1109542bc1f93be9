#pragma once

#include <QString>

// Project names are plain file names inside the projects folder. A name that
// would leave the folder or hide there ("../Show", "/srv/Show", "News 18/06",
// ".Show") is refused with a reason the operator reads; nothing is replaced
// behind the operator's back.
class ProjectName
{
public:
    // The file name for what the operator typed ("Show" gives "Show.vcw"):
    // trimmed, with ".vcw" added unless it ends so in any case. Empty when
    // refused; p_error then says why (empty too for an empty answer).
    static QString fileName(const QString &p_text, QString *p_error = nullptr);
    // True when p_name is already a file name the folder may hold.
    static bool isValid(const QString &p_name, QString *p_error = nullptr);
};
