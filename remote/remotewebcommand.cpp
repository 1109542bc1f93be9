/*
 * Turns the body of a remote command into a JSON object, or into a message saying why it is
 * refused, and formats a peer's address for logging. parse() lets QJsonDocument check the syntax
 * first and then walks the raw bytes once more with firstDuplicateKey(), because the parsed
 * document no longer shows that a key came twice. Only then is the command's name checked against
 * the route's.
 */
#include "remote/remotewebcommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QJsonParseError>

namespace {

// The decoded text of the JSON string starting at p_at; p_at moves past it.
QString readString(const QByteArray &p_text, qsizetype &p_at)
{
    const qsizetype start = p_at;
    // A backslash skips the byte after it, so an escaped quote does not end the string.
    for (++p_at; p_at < p_text.size() && p_text.at(p_at) != '"'; ++p_at) {
        if (p_text.at(p_at) == '\\')
            ++p_at;
    }
    ++p_at;
    const QByteArray quoted = '[' + p_text.mid(start, p_at - start) + ']';
    return QJsonDocument::fromJson(quoted).array().at(0).toString();
}

// QJsonDocument keeps the last of two equal keys; a sender may mean either.
// p_text is valid JSON.
QString firstDuplicateKey(const QByteArray &p_text)
{
    // One entry per open bracket, so the same key in two different objects is no duplicate.
    struct Level
    {
        bool object = false;
        bool expectKey = false;
        QSet<QString> keys;
    };
    QList<Level> levels;
    for (qsizetype at = 0; at < p_text.size();) {
        const char c = p_text.at(at);
        if (c == '"') {
            const QString text = readString(p_text, at);
            // A string is a key only after '{' or after a comma in an object. In {"a":"b","a":1}
            // the first "a" is stored, "b" is passed over as a value, the comma expects a key
            // again, and the second "a" is returned.
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                if (levels.last().keys.contains(text))
                    return text;
                levels.last().keys.insert(text);
                levels.last().expectKey = false;
            }
            // readString() has already moved past the closing quote; another step would lose a
            // byte.
            continue;
        }
        if (c == '{' || c == '[')
            levels.append(Level{c == '{', c == '{', {}});
        else if ((c == '}' || c == ']') && !levels.isEmpty())
            levels.removeLast();
        else if (c == ',' && !levels.isEmpty() && levels.last().object)
            levels.last().expectKey = true;
        ++at;
    }
    return QString();
}

} // namespace

QString RemoteWebCommand::peerText(const QString &p_transport, const QHostAddress &p_address,
                                   quint16 p_port)
{
    bool isV4 = false;
    const quint32 v4 = p_address.toIPv4Address(&isV4);
    const QString host = isV4 ? QHostAddress(v4).toString()
                              : QLatin1Char('[') + p_address.toString() + QLatin1Char(']');
    return p_transport + QLatin1Char(' ') + host + QLatin1Char(':') + QString::number(p_port);
}

QString RemoteWebCommand::parse(const QByteArray &p_body, const QString &p_fixedCommand,
                                QJsonObject &p_command)
{
    // With no p_fixedCommand an empty body goes on to the parser and is refused as invalid JSON.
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
    // Must follow the syntax check, as the scan relies on balanced brackets and closed strings.
    const QString duplicate = firstDuplicateKey(p_body);
    if (!duplicate.isNull())
        return tr("the key \"%1\" is given twice").arg(duplicate);
    // Set before the name is checked, so a caller must go by the returned text and not by whether
    // p_command was filled.
    p_command = document.object();
    const QJsonValue name = p_command.value("command");
    if (!p_fixedCommand.isEmpty()) {
        if (!name.isUndefined() && name != QJsonValue(p_fixedCommand))
            return tr("this route runs \"%1\"").arg(p_fixedCommand);
        p_command.insert("command", p_fixedCommand);
    } else if (!name.isString() || name.toString().isEmpty()) {
        return tr("\"command\" must be a string naming the command");
    }
    return QString();
}
