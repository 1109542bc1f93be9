#pragma once

#include "remote/remoteapi.h"

#include <QJsonObject>
#include <QString>

// One remote command, checked field by field before anything runs. Parsing
// only knows the shapes; whether the board or pad exists is the caller's.
class RemoteCommand
{
public:
    enum Kind {
        FireAt,        // board, row, column
        FireByTitle,   // boardName, title
        FireByKey,     // key
        Stop,
        EmergencyStop,
        ColorBars,
        StartPlaylist, // board, number
        SelectBoard,   // board
        StreamStart,   // destination
        StreamStop     // destination
    };

    // Large enough for any grid and board list, small enough to never overflow.
    static constexpr int MaxIndex = 9999;
    static constexpr int MaxTextLength = 256;

    // False with a 400 or 404 reply in p_refusal when the command is malformed
    // or names no command.
    static bool parse(const QJsonObject &p_json, RemoteCommand *p_command, RemoteApi::Reply *p_refusal);

    // "fire board = 0 row = 1 column = 2": the words of the debug line.
    QString describe() const;

    Kind kind = Stop;
    int board = -1;
    int row = -1;
    int column = -1;
    int number = -1;
    QString boardName;
    QString title;
    int key = 0;
    QString keyText;
    QString destination;
};
