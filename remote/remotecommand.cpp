/*
 * Turns a remote JSON command into a typed RemoteCommand, or into a refusal to send back. parse()
 * checks the command name, then readFields() picks the kind and the fields allowed with it, and
 * FieldReader checks each field's presence, type and range. The readers return false on a problem
 * and are chained with &&, so the error reported belongs to the first check that failed. Nothing
 * is run here, and whether a board, pad or destination exists is not checked.
 */
#include "remotecommand.h"

#include "remote/remotereply.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QKeySequence>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// FieldReader and the free functions have no tr() of their own; this one gives them the
// RemoteCommand context.
QString tr(const char *p_text)
{
    return QCoreApplication::translate("RemoteCommand", p_text);
}

// Collects the first problem; every reader leaves the command untouched on error.
class FieldReader
{
public:
    explicit FieldReader(const QJsonObject &p_json)
        : m_json(p_json)
    {
    }

    bool hasOnly(const QStringList &p_allowed)
    {
        // Extra fields are refused, not ignored: a stop command that also has "board" fails on
        // that field.
        for (auto it = m_json.constBegin(); it != m_json.constEnd(); ++it) {
            if (!p_allowed.contains(it.key()))
                return fail(tr("unexpected field \"%1\"").arg(it.key()));
        }
        return true;
    }

    bool integer(const QString &p_name, int p_minimum, int *p_value)
    {
        const QJsonValue value = m_json.value(p_name);
        if (value.isUndefined())
            return fail(tr("missing field \"%1\"").arg(p_name));
        // A value that is not a number becomes NaN. 2.0 passes as 2, while 1.5 fails because its
        // floor is 1.
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || std::floor(number) != number)
            return fail(tr("\"%1\" must be an integer").arg(p_name));
        // Compared as a double, so a huge number is refused before the cast to int.
        if (number < p_minimum || number > RemoteCommand::MaxIndex)
            return fail(tr("\"%1\" must be between %2 and %3").arg(p_name).arg(p_minimum).arg(RemoteCommand::MaxIndex));
        *p_value = int(number);
        return true;
    }

    bool text(const QString &p_name, QString *p_value)
    {
        const QJsonValue value = m_json.value(p_name);
        if (value.isUndefined())
            return fail(tr("missing field \"%1\"").arg(p_name));
        if (!value.isString())
            return fail(tr("\"%1\" must be a string").arg(p_name));
        const QString string = value.toString();
        // Counted in UTF-16 units; text that is too long is refused, not cut.
        if (string.isEmpty() || string.size() > RemoteCommand::MaxTextLength)
            return fail(tr("\"%1\" must hold 1 to %2 characters").arg(p_name).arg(RemoteCommand::MaxTextLength));
        *p_value = string;
        return true;
    }

    bool fail(const QString &p_message)
    {
        // Later messages do not replace the first. The fixed false result lets a reader report and
        // return in one statement.
        if (m_error.isEmpty())
            m_error = p_message;
        return false;
    }

    QString error() const { return m_error; }

private:
    // A reference, so the JSON object must outlive the reader, as it does within parse().
    const QJsonObject &m_json;
    QString m_error;
};

// Board shortcuts are single keys without modifiers.
bool readKey(FieldReader &p_reader, RemoteCommand *p_command)
{
    if (!p_reader.text(QStringLiteral("key"), &p_command->keyText))
        return false;
    // PortableText keeps the key names independent of the desk's language.
    const QKeySequence sequence = QKeySequence::fromString(p_command->keyText, QKeySequence::PortableText);
    // "F5" counts 1; "F5, F6" counts 2 and is refused.
    if (sequence.count() != 1)
        return p_reader.fail(tr("\"%1\" is not a single key").arg(p_command->keyText));
    const QKeyCombination combination = sequence[0];
    if (combination.key() == Qt::Key_unknown)
        return p_reader.fail(tr("\"%1\" is not a key").arg(p_command->keyText));
    if (combination.keyboardModifiers() != Qt::NoModifier)
        return p_reader.fail(tr("\"%1\" has modifiers; board shortcuts are single keys").arg(p_command->keyText));
    p_command->key = int(combination.key());
    return true;
}

bool readFire(const QJsonObject &p_json, FieldReader &p_reader, RemoteCommand *p_command)
{
    const QString command = QStringLiteral("command");
    // The fields present choose the form: key first, then title or boardName, else a position.
    // hasOnly() then refuses a mix, so key together with board fails on "board".
    if (p_json.contains(QStringLiteral("key"))) {
        p_command->kind = RemoteCommand::FireByKey;
        return p_reader.hasOnly({command, QStringLiteral("key")}) && readKey(p_reader, p_command);
    }
    // Either field is enough to choose this form, so a title alone is reported as a missing
    // boardName, not a missing board.
    if (p_json.contains(QStringLiteral("title")) || p_json.contains(QStringLiteral("boardName"))) {
        p_command->kind = RemoteCommand::FireByTitle;
        return p_reader.hasOnly({command, QStringLiteral("boardName"), QStringLiteral("title")})
               && p_reader.text(QStringLiteral("boardName"), &p_command->boardName)
               && p_reader.text(QStringLiteral("title"), &p_command->title);
    }
    p_command->kind = RemoteCommand::FireAt;
    return p_reader.hasOnly({command, QStringLiteral("board"), QStringLiteral("row"), QStringLiteral("column")})
           && p_reader.integer(QStringLiteral("board"), 0, &p_command->board)
           && p_reader.integer(QStringLiteral("row"), 0, &p_command->row)
           && p_reader.integer(QStringLiteral("column"), 0, &p_command->column);
}

bool readFields(const QString &p_name, const QJsonObject &p_json, FieldReader &p_reader, RemoteCommand *p_command)
{
    const QString command = QStringLiteral("command");
    if (p_name == QLatin1String("fire"))
        return readFire(p_json, p_reader, p_command);
    if (p_name == QLatin1String("playlist")) {
        p_command->kind = RemoteCommand::StartPlaylist;
        // Playlist numbers start at 1, unlike boards, rows and columns, which start at 0.
        return p_reader.hasOnly({command, QStringLiteral("board"), QStringLiteral("number")})
               && p_reader.integer(QStringLiteral("board"), 0, &p_command->board)
               && p_reader.integer(QStringLiteral("number"), 1, &p_command->number);
    }
    if (p_name == QLatin1String("selectBoard")) {
        p_command->kind = RemoteCommand::SelectBoard;
        return p_reader.hasOnly({command, QStringLiteral("board")})
               && p_reader.integer(QStringLiteral("board"), 0, &p_command->board);
    }
    if (p_name == QLatin1String("streamStart") || p_name == QLatin1String("streamStop")) {
        p_command->kind = p_name == QLatin1String("streamStart") ? RemoteCommand::StreamStart : RemoteCommand::StreamStop;
        return p_reader.hasOnly({command, QStringLiteral("destination")})
               && p_reader.text(QStringLiteral("destination"), &p_command->destination);
    }
    // The last branch takes whatever name is left, so a name added to the set in parse() without a
    // branch of its own would run as ColorBars.
    if (p_name == QLatin1String("stop"))
        p_command->kind = RemoteCommand::Stop;
    else if (p_name == QLatin1String("emergency"))
        p_command->kind = RemoteCommand::EmergencyStop;
    else
        p_command->kind = RemoteCommand::ColorBars;
    return p_reader.hasOnly({command});
}

} // namespace

// On true p_command is written, on false p_refusal; the other one is left alone.
bool RemoteCommand::parse(const QJsonObject &p_json, RemoteCommand *p_command, RemoteApi::Reply *p_refusal)
{
    static const QSet<QString> names = {QStringLiteral("fire"), QStringLiteral("stop"), QStringLiteral("emergency"),
                                        QStringLiteral("colorbars"), QStringLiteral("playlist"),
                                        QStringLiteral("selectBoard"), QStringLiteral("streamStart"),
                                        QStringLiteral("streamStop")};
    const QJsonValue name = p_json.value(QStringLiteral("command"));
    // Covers a missing field too, which reads as undefined.
    if (!name.isString()) {
        *p_refusal = RemoteReply::error(400, tr("\"command\" must be a string naming the command"));
        return false;
    }
    // 404 sets an unknown name apart from a malformed command, which gets 400. The echoed name is
    // cut to MaxTextLength, so a long one does not swell the reply.
    if (!names.contains(name.toString())) {
        *p_refusal = RemoteReply::error(404, tr("unknown command \"%1\"").arg(name.toString().left(MaxTextLength)));
        return false;
    }
    // The readers fill this local copy, since they may set the kind or some fields before a later
    // field fails.
    RemoteCommand parsed;
    FieldReader reader(p_json);
    if (!readFields(name.toString(), p_json, reader, &parsed)) {
        *p_refusal = RemoteReply::error(400, reader.error());
        return false;
    }
    *p_command = parsed;
    return true;
}

QString RemoteCommand::describe() const
{
    switch (kind) {
    case FireAt:
        return QStringLiteral("fire board = %1 row = %2 column = %3").arg(board).arg(row).arg(column);
    case FireByTitle:
        // Both texts go in with one arg() call; chained calls would take a %2 inside the board
        // name for a placeholder.
        return QStringLiteral("fire boardName = \"%1\" title = \"%2\"").arg(boardName, title);
    case FireByKey:
        return QStringLiteral("fire key = %1").arg(keyText);
    case Stop:
        return QStringLiteral("stop");
    case EmergencyStop:
        return QStringLiteral("emergency");
    case ColorBars:
        return QStringLiteral("colorbars");
    case StartPlaylist:
        return QStringLiteral("playlist board = %1 number = %2").arg(board).arg(number);
    case SelectBoard:
        return QStringLiteral("selectBoard board = %1").arg(board);
    case StreamStart:
        return QStringLiteral("streamStart destination = %1").arg(destination);
    case StreamStop:
        return QStringLiteral("streamStop destination = %1").arg(destination);
    }
    return QString();
}
