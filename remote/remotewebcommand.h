#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

// What the HTTP routes and the WebSocket stream share about a command: how a
// body becomes a command object, and how the peer is named in debug lines.
class RemoteWebCommand
{
    Q_DECLARE_TR_FUNCTIONS(RemoteWebCommand)

public:
    // "http 127.0.0.1:50412", "websocket [::1]:50413".
    static QString peerText(const QString &p_transport, const QHostAddress &p_address,
                            quint16 p_port);

    // p_fixedCommand, when set, is the command a convenience route stands for;
    // the body may then be empty or leave "command" out. Returns an empty
    // string, or the message of a 400 answer.
    static QString parse(const QByteArray &p_body, const QString &p_fixedCommand,
                         QJsonObject &p_command);
};
