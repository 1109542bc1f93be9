#pragma once

#include "remote/remoteapi.h"

#include <QJsonObject>
#include <QString>

// The two reply bodies every transport sends back.
namespace RemoteReply {

inline RemoteApi::Reply ok()
{
    return {200, QJsonObject{{QStringLiteral("ok"), true}}};
}

inline RemoteApi::Reply error(int p_status, const QString &p_message)
{
    return {p_status, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), p_message}}};
}

} // namespace RemoteReply
