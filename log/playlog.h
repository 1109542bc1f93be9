#pragma once

#include <QString>

// The play log: one time-stamped, tab-separated line per event, appended to
// "OrinexTaliverCoVideoPlayer.log" in the data folder.

// Full path of the play log file.
QString playLogFilePath();

// Appends "dd/MM/yyyy HH:mm:ss<TAB>[type]<TAB>text". A file that cannot be
// opened loses the line silently.
void writePlayLog(const QString &p_type, const QString &p_text);
void logInfo(const QString &p_text);
void logWarning(const QString &p_text);

// A text as it stands in one play-log line: a backslash, line feed or carriage
// return becomes the two characters \\, \n or \r, so no text can start a line
// of its own.
QString escapePlayLogText(const QString &p_text);
// The reverse of escapePlayLogText, for readers of the play log.
QString unescapePlayLogText(const QString &p_text);
