/*
 * Turns request bodies into command objects and peers into readable text. parse() reports problems
 * through its returned message, and an empty message means the command object is ready.
 */
#include "app/remotewebcommand.h"

#include <QJsonDocument>
#include <QJsonParseError>

QString RemoteWebCommand::peerText(const QString &p_transport, const QHostAddress &p_address,
                                   quint16 p_port)
{
    bool isV4 = false;
    // Also succeeds for IPv4 addresses mapped into IPv6, so such a peer is named in the plain IPv4
    // form.
    const quint32 v4 = p_address.toIPv4Address(&isV4);
    const QString host = isV4 ? QHostAddress(v4).toString()
                              : QLatin1Char('[') + p_address.toString() + QLatin1Char(']');
    return p_transport + QLatin1Char(' ') + host + QLatin1Char(':') + QString::number(p_port);
}

QString RemoteWebCommand::parse(const QByteArray &p_body, const QString &p_fixedCommand,
                                QJsonObject &p_command)
{
    // Without a fixed command an empty body goes on to the JSON parser, which reports it as an
    // error.
    if (p_body.trimmed().isEmpty() && !p_fixedCommand.isEmpty()) {
        p_command = QJsonObject{{"command", p_fixedCommand}};
        return QString();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(p_body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return tr("invalid JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
    if (!document.isObject())
        return tr("a command is a JSON object");
    // Filled before the name is checked, so callers must look at the returned message before they
    // use it.
    p_command = document.object();
    const QJsonValue name = p_command.value("command");
    if (!p_fixedCommand.isEmpty()) {
        // On a route fixed to "play", a body naming "stop" is refused, while one that names
        // nothing gets "play" filled in below.
        if (!name.isUndefined() && name != QJsonValue(p_fixedCommand))
            return tr("this route runs \"%1\"").arg(p_fixedCommand);
        p_command.insert("command", p_fixedCommand);
    } else if (!name.isString() || name.toString().isEmpty()) {
        return tr("\"command\" must be a string naming the command");
    }
    return QString();
}
