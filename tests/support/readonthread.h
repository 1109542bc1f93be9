#pragma once

#include "base/threadhandover.h"

#include <QMetaObject>
#include <QObject>

// Runs p_read on p_context's thread and waits for its value. The wait is
// inside Qt, where a thread sanitizer cannot see it, so the hand-over is
// marked both ways.
template<typename T, typename Read>
T readOnThreadOf(QObject *p_context, Read p_read)
{
    T value{};
    int token = 0;
    ThreadHandOver::release(&token);
    QMetaObject::invokeMethod(
        p_context,
        [&] {
            ThreadHandOver::acquire(&token);
            value = p_read();
            ThreadHandOver::release(&token);
        },
        Qt::BlockingQueuedConnection);
    ThreadHandOver::acquire(&token);
    return value;
}
