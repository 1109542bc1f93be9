#pragma once

#include "remote/remoteosccodec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QVariantList>

// The OSC address space of the remote control and its mapping onto the
// commands of the remote API. With a token set, it is every message's first
// argument (a string).
//
//   /otvp/pad/fire iii        board, row, column (from 0)
//   /otvp/pad/fire ss         board name, pad title
//   /otvp/key s               a shortcut key of the current board ("F5")
//   /otvp/program/stop
//   /otvp/emergency
//   /otvp/colorbars
//   /otvp/playlist/start ii   board, playlist number (from 1)
//   /otvp/board/select i      board
//   /otvp/subscribe           state messages to the sender from now on
//   /otvp/unsubscribe
//
// Replies go to the sender: /otvp/reply sis (request address, status, "ok" or
// the error). State: /otvp/state/program, /otvp/state/countdown,
// /otvp/state/clock, /otvp/state/boards, /otvp/state/board, /otvp/state/pad.
class RemoteOscCommands
{
public:
    enum Kind { Command, Subscribe, Unsubscribe };

    struct Request
    {
        Kind kind = Command;
        QJsonObject command;
    };

    struct Outgoing
    {
        QString path;
        QVariantList args;
    };

    static QString replyPath() { return QStringLiteral("/otvp/reply"); }

    // False with an HTTP-style status (400, 401, 404) and the reason.
    static bool toRequest(const RemoteOscCodec::Message &p_message, const QByteArray &p_token, Request *p_request,
                          int *p_status, QString *p_error);

    // The messages that carry the changed sections of the state.
    static QList<Outgoing> stateMessages(const QJsonObject &p_changes);

private:
    static bool checkToken(RemoteOscCodec::Message *p_message, const QByteArray &p_token, QString *p_error);
    static bool toCommand(const RemoteOscCodec::Message &p_message, QJsonObject *p_command, int *p_status,
                          QString *p_error);
    static QList<Outgoing> boardMessages(const QJsonArray &p_boards);
};

Q_DECLARE_METATYPE(RemoteOscCommands::Request)
