/*
 * Writes Qt's messages to a numbered log file, one flushed line each. initDebugLog opens the file
 * and resets the counters, the message handler formats a line and appends it under g_logMutex, and
 * closeDebugLog removes the handler before it closes the file. Once the file reaches its byte
 * limit, per-frame lines are only counted and summed up, while other lines are still written in
 * full. The mutex guards the file and the counters; g_thinning mirrors one flag so that it can be
 * read without the lock.
 */
#include "debuglog.h"

#include "base/datafolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds the search for a free name in initDebugLog, so that it ends.
constexpr int kMaxIndex = 999999;
// The category of per-frame lines (see log/framelog.h).
constexpr char kFrameCategory[] = "otvp.frame";

// Constant-initialised, so usable by messages from any static initialiser.
QBasicMutex g_logMutex;
// Never deleted: messages may still arrive from static destructors at exit.
QFile *g_logFile = nullptr;
// Set while the handler runs on this thread; a message emitted from inside the
// handler is dropped instead of recursing into the mutex.
thread_local bool t_inHandler = false;

// Guarded by g_logMutex: the size of the open file and the per-frame summary.
struct FrameLines
{
    qint64 limit = DebugLog::kDefaultFrameLineLimit;
    qint64 bytesWritten = 0;
    bool thinning = false;
    qint64 summaryStartMs = 0;
    qint64 dropped = 0;
    QString lastDropped;
};
FrameLines g_frameLines;
// Read without the lock to skip formatting lines that will only be counted.
std::atomic_bool g_thinning{false};

bool isFrameLine(const QMessageLogContext &p_context)
{
    return p_context.category && std::strcmp(p_context.category, kFrameCategory) == 0;
}

QFile &logFile()
{
    // Created on first use. Callers hold g_logMutex, which keeps two threads from creating it
    // twice.
    if (!g_logFile)
        g_logFile = new QFile;
    return *g_logFile;
}

QString timeFormat()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

QString dateText(const QDate &p_date)
{
    return p_date.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

QString DebugLog::fileName(const QDate &p_date, int p_index)
{
    // The index is padded to two digits but may grow past them: 7 gives 07, 123 stays 123.
    return QStringLiteral("OTVP_debug_%1_%2.log")
        .arg(dateText(p_date))
        .arg(p_index, 2, 10, QLatin1Char('0'));
}

int DebugLog::nextIndex(const QString &p_logFolder, const QDate &p_date)
{
    const QString date = dateText(p_date);
    const QStringList names =
        QDir(p_logFolder).entryList({QStringLiteral("OTVP_debug_%1_*.log").arg(date)},
                                    QDir::Files, QDir::Name);
    // The wildcard above also lets through names with letters in place of the number; this pattern
    // accepts digits only.
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("OTVP_debug_%1_(\\d+)\\.log").arg(date)));
    // Continues after the highest number and leaves gaps alone: with 01, 02 and 05 present the
    // result is 6. An empty folder gives 1, and a number too large for int is skipped.
    int maximum = 0;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int index = match.captured(1).toInt(&ok);
        if (ok && index > maximum)
            maximum = index;
    }
    return maximum + 1;
}

QString DebugLog::headerTemplate()
{
    const QString rule(60, QLatin1Char('='));
    return rule + QStringLiteral("\nOTVP TECHNICAL DEBUG LOG\nSession started: %1\nLog file: %2\n")
        + rule + QStringLiteral("\n\n");
}

QString DebugLog::header(const QDateTime &p_sessionStart, const QString &p_filePath)
{
    // Two-argument arg() substitutes in one pass: a '%' in the path stays as it is.
    return headerTemplate().arg(p_sessionStart.toString(timeFormat()),
                                QDir::toNativeSeparators(p_filePath));
}

bool DebugLog::initDebugLog()
{
    return initDebugLog(QDir(DataFolder::path()).filePath(QStringLiteral("log")),
                        QDate::currentDate());
}

bool DebugLog::initDebugLog(const QString &p_logFolder, const QDate &p_date, QString *p_createdPath)
{
    if (p_logFolder.isEmpty() || !QDir().mkpath(p_logFolder))
        return false;

    const QDir folder(p_logFolder);
    QMutexLocker locker(&g_logMutex);
    QFile &file = logFile();
    // QFile must be closed before setFileName may give it another name.
    if (file.isOpen())
        file.close();

    for (int index = nextIndex(p_logFolder, p_date); index <= kMaxIndex; ++index) {
        const QString path = folder.absoluteFilePath(fileName(p_date, index));
        file.setFileName(path);
        // NewOnly fails if the name exists, so two runs starting together cannot share a file. A
        // failure without such a file, for instance in a folder that cannot be written, ends the
        // search.
        if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly)) {
            const QByteArray text = header(QDateTime::currentDateTime(), path).toUtf8();
            file.write(text);
            file.flush();
            // A new file starts with fresh counters; only the configured limit is carried over,
            // and the header counts towards it.
            const qint64 limit = g_frameLines.limit;
            g_frameLines = FrameLines();
            g_frameLines.limit = limit;
            g_thinning = false;
            g_frameLines.bytesWritten = text.size();
            if (p_createdPath)
                *p_createdPath = path;
            return true;
        }
        // Another run took this name in the meantime: try the next one.
        if (!QFile::exists(path))
            return false;
    }
    return false;
}

QString DebugLog::levelName(QtMsgType p_type)
{
    switch (p_type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return QStringLiteral("UNKNOWN");
}

QByteArray DebugLog::formatLine(const QDateTime &p_time, QtMsgType p_type,
                                const QMessageLogContext &p_context, const QString &p_message)
{
    QByteArray line = p_time.toString(timeFormat()).toUtf8();
    line += " [";
    line += levelName(p_type).toLatin1();
    line += "] ";
    // Context parts that are null or empty are left out. Qt gives no file, line or function in
    // release builds unless they are asked for, so such lines end after the message.
    if (p_context.category && *p_context.category) {
        line += '[';
        line += p_context.category;
        line += "] ";
    }
    line += p_message.toUtf8();
    if (p_context.file && *p_context.file) {
        line += " | File: ";
        line += p_context.file;
        if (p_context.line > 0) {
            line += ':';
            line += QByteArray::number(p_context.line);
        }
    }
    if (p_context.function && *p_context.function) {
        line += " | Function: ";
        line += p_context.function;
    }
    line += '\n';
    return line;
}

namespace {

QByteArray frameSummaryLine(const QDateTime &p_time, qint64 p_count, const QString &p_last)
{
    // Formatted directly, because a qDebug() from here would be dropped as a nested message. The
    // category matches that of the lines being summed up.
    const QMessageLogContext context(nullptr, 0, nullptr, kFrameCategory);
    return DebugLog::formatLine(p_time, QtDebugMsg, context,
                                QStringLiteral("DEBUGLOG: %1 per-frame line(s) in the last second, last: %2")
                                    .arg(p_count)
                                    .arg(p_last));
}

// Under g_logMutex, once the file has passed the limit: counts a per-frame
// line and returns what to write instead (mostly nothing).
QByteArray thinnedFrameLine(const QString &p_message)
{
    FrameLines &lines = g_frameLines;
    QByteArray text;
    // A monotonic clock: the wall clock costs a time zone lookup per line.
    const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    // The first line past the limit switches thinning on and writes one notice; the line itself is
    // already counted below.
    if (!lines.thinning) {
        lines.thinning = true;
        g_thinning = true;
        lines.summaryStartMs = nowMs;
        const QMessageLogContext context(nullptr, 0, nullptr, kFrameCategory);
        text = DebugLog::formatLine(
            QDateTime::currentDateTime(), QtInfoMsg, context,
            QStringLiteral("DEBUGLOG: the log holds %1 bytes, over its limit of %2: per-frame lines are now "
                           "summed up in one line a second")
                .arg(lines.bytesWritten)
                .arg(lines.limit));
    }
    ++lines.dropped;
    lines.lastDropped = p_message;
    // No timer is involved: a summary is due with the first frame line at least 1000 ms after the
    // last one. With a line every 40 ms the first summary counts 26 lines, as it includes both
    // ends, and the next ones 25.
    if (nowMs - lines.summaryStartMs >= 1000) {
        text += frameSummaryLine(QDateTime::currentDateTime(), lines.dropped, lines.lastDropped);
        lines.summaryStartMs = nowMs;
        lines.dropped = 0;
        lines.lastDropped.clear();
    }
    return text;
}

// The caller holds g_logMutex. Flushing each line hands it to the system, so the last lines before
// a crash of the program are not lost in QFile's buffer.
void writeLine(QFile &p_file, const QByteArray &p_line)
{
    p_file.write(p_line);
    p_file.flush();
    g_frameLines.bytesWritten += p_line.size();
}

} // namespace

void DebugLog::debugMessageHandler(QtMsgType p_type, const QMessageLogContext &p_context,
                                   const QString &p_message)
{
    if (t_inHandler) {
        // A nested fatal message is not logged, but it must still end the process.
        if (p_type == QtFatalMsg)
            std::abort();
        return;
    }
    t_inHandler = true;

    const bool frameLine = isFrameLine(p_context);
    // Built outside the lock; per-frame lines past the limit are only counted.
    const bool counted = frameLine && g_thinning;
    QByteArray line =
        counted ? QByteArray() : formatLine(QDateTime::currentDateTime(), p_type, p_context, p_message);
    {
        QMutexLocker locker(&g_logMutex);
        QFile &file = logFile();
        if (file.isOpen()) {
            // Under the lock the byte count decides, since g_thinning may have changed after it
            // was read. Lines of other categories are never thinned.
            if (frameLine && g_frameLines.bytesWritten >= g_frameLines.limit) {
                line = thinnedFrameLine(p_message);
            } else if (counted) {
                // A new file began meanwhile.
                line = formatLine(QDateTime::currentDateTime(), p_type, p_context, p_message);
            }
            if (!line.isEmpty())
                writeLine(file, line);
        }
    }

    t_inHandler = false;
    if (p_type == QtFatalMsg)
        std::abort();
}

void DebugLog::setFrameLineLimit(qint64 p_bytes)
{
    // A limit below the size of the open file starts the thinning with the next frame line.
    QMutexLocker locker(&g_logMutex);
    g_frameLines.limit = p_bytes;
}

qint64 DebugLog::frameLineLimit()
{
    QMutexLocker locker(&g_logMutex);
    return g_frameLines.limit;
}

void DebugLog::closeDebugLog()
{
    // Removed first, so new messages go to Qt's default handler. A thread already inside ours
    // waits for the mutex and then finds the file closed.
    qInstallMessageHandler(nullptr);
    QMutexLocker locker(&g_logMutex);
    QFile &file = logFile();
    if (file.isOpen()) {
        // The lines of the last, unfinished second.
        if (g_frameLines.dropped > 0)
            writeLine(file, frameSummaryLine(QDateTime::currentDateTime(), g_frameLines.dropped,
                                             g_frameLines.lastDropped));
        g_frameLines.dropped = 0;
        file.flush();
        file.close();
    }
}

QString DebugLog::currentFilePath()
{
    QMutexLocker locker(&g_logMutex);
    QFile &file = logFile();
    return file.isOpen() ? file.fileName() : QString();
}
