#pragma once

#include <QString>

// Texts of a project file (names, paths, output fields) as XML can hold them.
//
// XML 1.0 cannot hold most control characters (BEL, ESC, VT...), U+FFFE,
// U+FFFF or a lone surrogate; writers drop them or write a broken file. Each
// such UTF-16 unit is written as the private-use character U+E000 followed by
// the unit's four upper-case hex digits ("\uE000" "0007" for BEL); a U+E000 of
// the text itself is written the same way ("\uE000" "E000"), so the escape
// reads back to the very same text. Texts without these characters (every
// ordinary project) are written unchanged. A U+E000 not followed by four hex
// digits is read as it stands.
class ProjectText
{
public:
    static QString escape(const QString &p_text);
    static QString unescape(const QString &p_text);
    // True when the unit at p_index must be escaped.
    static bool needsEscape(const QString &p_text, qsizetype p_index);
};
