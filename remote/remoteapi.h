#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// What the remote transports (OSC, HTTP, WebSocket) see of the cartwall.
// Commands are JSON objects and take exactly the path a click or a key
// takes; the transports only parse, check sizes and the token, and reply.
//
// Commands ("command" names the kind; boards, rows and columns count from 0):
//   {"command":"fire","board":0,"row":1,"column":2}
//   {"command":"fire","boardName":"News","title":"Opener"}
//   {"command":"fire","key":"F5"}              a shortcut key, as QKeySequence text
//   {"command":"stop"}  {"command":"emergency"}  {"command":"colorbars"}
//   {"command":"playlist","board":0,"number":1}
//   {"command":"selectBoard","board":2}
//   {"command":"streamStart","destination":"<id>"}  {"command":"streamStop","destination":"<id>"}
//
// State:
//   {"boards":[{"index":0,"name":"..","color":"#rrggbb","current":true,
//               "rows":2,"columns":4,
//               "pads":[{"row":0,"column":0,"title":"..","type":"video|image|audio|empty",
//                        "durationMs":0,"shortcut":"F5","color":"#rrggbb",
//                        "playlists":[1],"onAir":false}]}],
//    "program":{"owner":"pad|playlist|colorbars|emergency|none","board":0,"row":0,"column":0,
//               "label":"..","positionMs":0,"durationMs":0,"remainingMs":0,"state":".."},
//    "countdown":{"title":"..","value":".."},
//    "streams":[{"id":"..","name":"..","kind":"SRT|RTMP|UDP|File","running":false,
//                "state":"idle|connecting|waiting|live|recording|reconnecting|failed",
//                "elapsedMs":0,"bitrateKbps":0,"droppedFrames":0,"message":".."}],
//    "clock":"hh:mm:ss"}
class RemoteApi : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        // HTTP's codes: 200 done, 400 malformed, 404 no such pad/board/command,
        // 423 desk locked, 429 too many commands from this peer.
        int status = 200;
        // {"ok":true} or {"ok":false,"error":"<clear message>"}
        QJsonObject body;
    };

    using QObject::QObject;

    // Runs one command from p_peer (e.g. "http 127.0.0.1:50412", "osc 127.0.0.1:9000").
    // Validates every field; a refused command changes nothing. GUI thread only.
    virtual Reply execute(const QJsonObject &p_command, const QString &p_peer) = 0;
    virtual QJsonObject state() const = 0;

signals:
    // Top-level sections of the state that changed ("boards", "program",
    // "countdown", "streams", "clock"), each with its whole new value. Positions are
    // pushed at most 10 times a second.
    void stateChanged(const QJsonObject &p_changes);
};
