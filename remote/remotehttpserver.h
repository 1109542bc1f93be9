#pragma once

#include "remote/remotewebrequestguard.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QJsonObject;
class RemoteApi;
class RemoteWebGate;
class RemoteWebStream;

// The remote control over HTTP and WebSocket, JSON throughout:
//   GET  /                      the remote cart page
//   GET  /api/v1/state          the state
//   POST /api/v1/command        a command object; the answer's status is the command's
//   POST /api/v1/pad/fire, /api/v1/program/stop, /api/v1/emergency, /api/v1/colorbars,
//        /api/v1/playlist/start, /api/v1/board/select
//                               the same with "command" implied (body may be empty)
//   GET  /api/v1/stream         WebSocket: the state, then its changes; commands in
// A listener off loopback needs a token; what each request must satisfy is
// checked by RemoteWebGate before the body is read.
class RemoteHttpServer : public QObject
{
    Q_OBJECT

public:
    RemoteHttpServer(RemoteApi *p_api, QObject *p_parent);
    ~RemoteHttpServer() override;

    // p_port 0 picks a free port. An empty p_token is allowed on loopback only.
    bool listen(const QHostAddress &p_address, quint16 p_port, const QByteArray &p_token);
    // Why the last listen() failed.
    QString errorString() const { return m_errorString; }
    void close();
    bool isListening() const;
    quint16 serverPort() const;
    int streamClientCount() const;
    int openConnections() const;
    // For the next listen(); tests shorten them.
    void setTimeouts(const RemoteWebRequestGuard::Timeouts &p_timeouts) { m_timeouts = p_timeouts; }

private:
    void addRoutes();
    void addCommandRoute(const QString &p_path, const QString &p_command);
    void answerCommand(const QHttpServerRequest &p_request, QHttpServerResponder &p_responder,
                       const QString &p_fixedCommand);
    void answerMissing(const QHttpServerRequest &p_request, QHttpServerResponder &p_responder);
    void acceptStreamClients();
    static void answerJson(QHttpServerResponder &p_responder, int p_status,
                           const QJsonObject &p_body);
    static QString peerText(const QHttpServerResponder &p_responder);

    RemoteApi *m_api;
    RemoteWebStream *m_stream;
    QHttpServer *m_http = nullptr;
    QPointer<RemoteWebGate> m_gate;
    QStringList m_paths;
    QString m_errorString;
    RemoteWebRequestGuard::Timeouts m_timeouts;
};
