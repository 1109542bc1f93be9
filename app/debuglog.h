#pragma once

#include "base/appsettings.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

class QDateTime;

// The per-run technical debug log: every message emitted through Qt's message
// functions becomes one flushed line of a numbered file in the data folder's
// "log" folder. One file per run; numbering restarts each calendar day.
class DebugLog
{
public:
    // Creates today's next log file below the data folder and writes its header.
    // False when no file could be created (the program then runs without a log).
    static bool initDebugLog();
    // Same, for a given folder and date; p_createdPath receives the file's path.
    static bool initDebugLog(const QString &p_logFolder, const QDate &p_date,
                             QString *p_createdPath = nullptr);

    // Installed as Qt's message handler when a log file is open.
    static void debugMessageHandler(QtMsgType p_type, const QMessageLogContext &p_context,
                                    const QString &p_message);
    static QString levelName(QtMsgType p_type);
    // Restores Qt's default handler, then flushes and closes the file.
    static void closeDebugLog();

    // Path of the open log file, empty when none is open.
    static QString currentFilePath();

    // Once the open file holds this many bytes, lines of the "frame" category
    // are no longer written one by one: one summary line a second says how
    // many there were and gives the last. The default is 1 GB.
    static void setFrameLineLimit(qint64 p_bytes);
    static qint64 frameLineLimit();
    static constexpr qint64 kDefaultFrameLineLimit = 1000LL * 1000 * 1000;

    // Building blocks, kept apart from the file so they can be checked alone.
    static QString fileName(const QDate &p_date, int p_index);
    static int nextIndex(const QString &p_logFolder, const QDate &p_date);
    static QString headerTemplate();
    static QString header(const QDateTime &p_sessionStart, const QString &p_filePath);
    static QByteArray formatLine(const QDateTime &p_time, QtMsgType p_type,
                                 const QMessageLogContext &p_context, const QString &p_message);
};
