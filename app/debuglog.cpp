#include "debuglog.h"

#include "datafolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdlib>

const QString kDefaultFallbackContent = QStringLiteral(":/content/emergency");

namespace {

constexpr int kMaxIndex = 999999;

// Constant-initialised, so usable by messages from any static initialiser.
QBasicMutex g_logMutex;
// Never deleted: messages may still arrive from static destructors at exit.
QFile *g_logFile = nullptr;
// Set while the handler runs on this thread; a message emitted from inside the
// handler is dropped instead of recursing into the mutex.
thread_local bool t_inHandler = false;

QFile &logFile()
{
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
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("OTVP_debug_%1_(\\d+)\\.log").arg(date)));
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
    if (file.isOpen())
        file.close();

    for (int index = nextIndex(p_logFolder, p_date); index <= kMaxIndex; ++index) {
        const QString path = folder.absoluteFilePath(fileName(p_date, index));
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly)) {
            file.write(header(QDateTime::currentDateTime(), path).toUtf8());
            file.flush();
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

void DebugLog::debugMessageHandler(QtMsgType p_type, const QMessageLogContext &p_context,
                                   const QString &p_message)
{
    if (t_inHandler) {
        if (p_type == QtFatalMsg)
            std::abort();
        return;
    }
    t_inHandler = true;

    const QByteArray line = formatLine(QDateTime::currentDateTime(), p_type, p_context, p_message);
    {
        QMutexLocker locker(&g_logMutex);
        QFile &file = logFile();
        if (file.isOpen()) {
            file.write(line);
            file.flush();
        }
    }

    t_inHandler = false;
    if (p_type == QtFatalMsg)
        std::abort();
}

void DebugLog::closeDebugLog()
{
    qInstallMessageHandler(nullptr);
    QMutexLocker locker(&g_logMutex);
    QFile &file = logFile();
    if (file.isOpen()) {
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
