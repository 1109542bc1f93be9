/*
 * Maps OSC messages onto remote API commands, and state changes back onto OSC messages.
 * toRequest() takes the token off a copy of the message, settles the subscribe addresses itself
 * and leaves the rest to toCommand(), which searches the Addresses table for a row that fits both
 * path and arguments. In the other direction stateMessages() flattens the changed JSON sections
 * into argument lists whose order is fixed. All functions are static and share only that constant
 * table.
 */
#include "remoteosccommands.h"

#include "remote/remotesettings.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cmath>

namespace {

QString tr(const char *p_text)
{
    return QCoreApplication::translate("RemoteOscCommands", p_text);
}

// 3 and 3.0 pass; 3.5, NaN, infinities and booleans do not.
bool isInteger(const QVariant &p_value)
{
    switch (p_value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    case QMetaType::Double:
        // The isfinite() test is needed because an infinity equals its own floor.
        return std::isfinite(p_value.toDouble()) && std::floor(p_value.toDouble()) == p_value.toDouble();
    default:
        return false;
    }
}

bool isText(const QVariant &p_value)
{
    return p_value.metaType().id() == QMetaType::QString;
}

// "iii" matches three integer-valued arguments (floats with whole values count:
// many control surfaces only send floats); "s" a string.
bool matches(const QVariantList &p_args, const char *p_shape)
{
    // An empty shape has length 0 and so matches only a message without arguments.
    const int count = int(qstrlen(p_shape));
    // Checked first, which keeps p_args.at(i) below within range.
    if (p_args.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!(p_shape[i] == 'i' ? isInteger(p_args.at(i)) : isText(p_args.at(i))))
            return false;
    }
    return true;
}

// Whole numbers as JSON numbers; the API checks their ranges.
QJsonValue number(const QVariant &p_value)
{
    // An int 2, a qint64 2 and a float 2.0 all become the same JSON number, so the API need not
    // know which type the sender used.
    return QJsonValue(p_value.toDouble());
}

// One accepted form of an address. Position i of shape describes argument i, and fields[i] is the
// JSON key it is stored under, so a shape must not be longer than its list of field names, three
// at most.
struct Address
{
    const char *path;
    const char *command;
    const char *shape;
    const char *fields[3];
};

// Rows with the same path are alternatives told apart by their shape. A new form of an address is
// a new row; neither the lookup nor the error texts need a change.
const Address Addresses[] = {
    {"/otvp/pad/fire", "fire", "iii", {"board", "row", "column"}},
    {"/otvp/pad/fire", "fire", "ss", {"boardName", "title", nullptr}},
    {"/otvp/key", "fire", "s", {"key", nullptr, nullptr}},
    {"/otvp/program/stop", "stop", "", {nullptr, nullptr, nullptr}},
    {"/otvp/emergency", "emergency", "", {nullptr, nullptr, nullptr}},
    {"/otvp/colorbars", "colorbars", "", {nullptr, nullptr, nullptr}},
    {"/otvp/playlist/start", "playlist", "ii", {"board", "number", nullptr}},
    {"/otvp/board/select", "selectBoard", "i", {"board", nullptr, nullptr}},
};

// Gives "iii or ss" for /otvp/pad/fire before translation. An address without arguments yields
// words, not an empty shape, because toCommand() takes an empty result as an unknown address.
QString expectedShapes(const QString &p_path)
{
    QStringList shapes;
    for (const Address &address : Addresses) {
        if (p_path == QLatin1String(address.path))
            shapes << (*address.shape ? QString::fromLatin1(address.shape) : tr("no arguments"));
    }
    return shapes.join(tr(" or "));
}

} // namespace

bool RemoteOscCommands::toRequest(const RemoteOscCodec::Message &p_message, const QByteArray &p_token,
                                  Request *p_request, int *p_status, QString *p_error)
{
    // A copy, since checkToken() removes the token from it.
    RemoteOscCodec::Message message = p_message;
    // Comes before the address is looked at, so a sender without the right token gets 401 whether
    // or not the address exists.
    if (!checkToken(&message, p_token, p_error)) {
        *p_status = 401;
        return false;
    }
    // Subscriptions are no API commands, so they are settled here and the request's command object
    // stays unset.
    const bool subscribe = message.path == QLatin1String("/otvp/subscribe");
    if (subscribe || message.path == QLatin1String("/otvp/unsubscribe")) {
        // The token is already gone, so /otvp/subscribe with nothing but the token counts as
        // having no arguments.
        if (!message.args.isEmpty()) {
            *p_status = 400;
            *p_error = tr("%1 takes no arguments").arg(message.path);
            return false;
        }
        p_request->kind = subscribe ? Subscribe : Unsubscribe;
        return true;
    }
    p_request->kind = Command;
    return toCommand(message, &p_request->command, p_status, p_error);
}

// The token leads the arguments; it is taken off before the command is read.
bool RemoteOscCommands::checkToken(RemoteOscCodec::Message *p_message, const QByteArray &p_token, QString *p_error)
{
    // Without a configured token nothing is removed, and a leading string is an ordinary argument.
    if (p_token.isEmpty())
        return true;
    // A first argument that is not a string, such as the board number in "iii", counts as a
    // missing token, not a wrong one.
    const bool present = !p_message->args.isEmpty() && isText(p_message->args.first());
    const QByteArray given = present ? p_message->args.first().toString().toUtf8() : QByteArray();
    // Compared even when missing, so a missing token costs the same time.
    const bool accepted = RemoteSettings::tokenAccepted(p_token, given) && present;
    if (!accepted) {
        *p_error = present ? tr("wrong token") : tr("missing token: the first argument must be the token");
        return false;
    }
    // Arguments and type tags shrink together: "siii" becomes "iii". A later 400 text then shows
    // only the command's own types.
    p_message->args.removeFirst();
    p_message->types.remove(0, 1);
    return true;
}

bool RemoteOscCommands::toCommand(const RemoteOscCodec::Message &p_message, QJsonObject *p_command, int *p_status,
                                  QString *p_error)
{
    const QString shapes = expectedShapes(p_message.path);
    // The address comes from the sender, so only its first 128 characters are repeated in the
    // reply.
    if (shapes.isEmpty()) {
        *p_status = 404;
        *p_error = tr("unknown address %1").arg(p_message.path.left(128));
        return false;
    }
    // /otvp/pad/fire with 0, 2, 5 fits the "iii" row and gives {"command": "fire", "board": 0,
    // "row": 2, "column": 5}. With two strings that row is skipped and the "ss" row fills
    // boardName and title.
    for (const Address &address : Addresses) {
        if (p_message.path != QLatin1String(address.path) || !matches(p_message.args, address.shape))
            continue;
        QJsonObject command{{QStringLiteral("command"), QLatin1String(address.command)}};
        for (int i = 0; i < p_message.args.size(); ++i) {
            const QVariant &value = p_message.args.at(i);
            command.insert(QLatin1String(address.fields[i]),
                           address.shape[i] == 'i' ? number(value) : QJsonValue(value.toString()));
        }
        *p_command = command;
        return true;
    }
    *p_status = 400;
    *p_error = tr("%1 expects %2, got \"%3\"").arg(p_message.path, shapes, QString::fromLatin1(p_message.types));
    // The path is known here, because shapes was not empty, so only the count or the types of the
    // arguments can be wrong.
    return false;
}

// A section missing from p_changes yields no message, so the same code serves a full state and a
// single change.
QList<RemoteOscCommands::Outgoing> RemoteOscCommands::stateMessages(const QJsonObject &p_changes)
{
    QList<Outgoing> messages;
    if (p_changes.contains(QStringLiteral("program"))) {
        const QJsonObject program = p_changes.value(QStringLiteral("program")).toObject();
        // Milliseconds as 32-bit integers (24 days), which every OSC client reads.
        auto integer = [&program](const char *p_key) { return int(program.value(QLatin1String(p_key)).toDouble()); };
        messages.append({QStringLiteral("/otvp/state/program"),
                         {program.value(QStringLiteral("owner")).toString(), integer("board"), integer("row"),
                          integer("column"), program.value(QStringLiteral("label")).toString(),
                          integer("positionMs"), integer("durationMs"), integer("remainingMs"),
                          program.value(QStringLiteral("state")).toString()}});
    }
    if (p_changes.contains(QStringLiteral("countdown"))) {
        const QJsonObject countdown = p_changes.value(QStringLiteral("countdown")).toObject();
        messages.append({QStringLiteral("/otvp/state/countdown"),
                         {countdown.value(QStringLiteral("title")).toString(),
                          countdown.value(QStringLiteral("value")).toString()}});
    }
    if (p_changes.contains(QStringLiteral("clock")))
        messages.append({QStringLiteral("/otvp/state/clock"), {p_changes.value(QStringLiteral("clock")).toString()}});
    if (p_changes.contains(QStringLiteral("boards")))
        messages.append(boardMessages(p_changes.value(QStringLiteral("boards")).toArray()));
    return messages;
}

// One message for the count, one per board, one per pad.
QList<RemoteOscCommands::Outgoing> RemoteOscCommands::boardMessages(const QJsonArray &p_boards)
{
    // The count leads even when the array is empty, so clients also learn that there are no
    // boards. Two boards with three pads each give 1 + 2 + 6 = 9 messages.
    QList<Outgoing> messages{{QStringLiteral("/otvp/state/boards"), {int(p_boards.size())}}};
    for (const QJsonValue &boardValue : p_boards) {
        const QJsonObject board = boardValue.toObject();
        // Taken from the board's own field, not from the loop position, and repeated in each pad
        // message, so a pad can be placed even if the datagram for its board was lost or came
        // late.
        const int index = board.value(QStringLiteral("index")).toInt();
        messages.append({QStringLiteral("/otvp/state/board"),
                         {index, board.value(QStringLiteral("name")).toString(),
                          board.value(QStringLiteral("color")).toString(),
                          board.value(QStringLiteral("current")).toBool(), board.value(QStringLiteral("rows")).toInt(),
                          board.value(QStringLiteral("columns")).toInt()}});
        for (const QJsonValue &padValue : board.value(QStringLiteral("pads")).toArray()) {
            const QJsonObject cell = padValue.toObject();
            const QJsonArray playlists = cell.value(QStringLiteral("playlists")).toArray();
            // Only the first playlist number fits the message: [3, 7] is sent as 3, and 0 stands
            // for no playlist.
            messages.append({QStringLiteral("/otvp/state/pad"),
                             {index, cell.value(QStringLiteral("row")).toInt(),
                              cell.value(QStringLiteral("column")).toInt(), cell.value(QStringLiteral("title")).toString(),
                              cell.value(QStringLiteral("type")).toString(),
                              int(cell.value(QStringLiteral("durationMs")).toDouble()),
                              cell.value(QStringLiteral("shortcut")).toString(),
                              cell.value(QStringLiteral("color")).toString(),
                              playlists.isEmpty() ? 0 : playlists.first().toInt(),
                              cell.value(QStringLiteral("onAir")).toBool()}});
        }
    }
    return messages;
}
