#pragma once

#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QStringList>
#include <QThread>

// Debug lines of the GUI thread, in order, while a list is attached; the
// decoder and program threads log at the same time and must not touch it.
namespace GuiThreadLog {

inline QStringList *&lines()
{
    static QStringList *s_lines = nullptr;
    return s_lines;
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler s_previous = nullptr;
    return s_previous;
}

inline void record(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_text)
{
    if (QThread::currentThread() == qApp->thread() && lines())
        lines()->append(p_text);
    if (previous())
        previous()(p_type, p_context, p_text);
}

inline void install()
{
    previous() = qInstallMessageHandler(record);
}

inline void uninstall()
{
    qInstallMessageHandler(previous());
}

} // namespace GuiThreadLog
