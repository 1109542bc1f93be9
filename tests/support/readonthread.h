#pragma once

#include "base/threadrole.h"

#include <QObject>

// Runs p_read on p_context's thread and waits for its value.
template<typename T, typename Read>
T readOnThreadOf(QObject *p_context, Read p_read)
{
    T value{};
    ThreadRole::postAndWait(p_context, [&] { value = p_read(); });
    return value;
}
