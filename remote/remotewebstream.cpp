/*
 * Serves each WebSocket client from one list of owned sockets, m_clients. addClient() takes a
 * socket over, wires its signals and sends the first state. After that, stateChanged reaches every
 * listed client through sendChanges(), and a text message runs through handleMessage(), which
 * answers only its sender. A socket leaves the list through removeClient() when the peer goes, or
 * through closeAll() when the server side ends.
 */
#include "remote/remotewebstream.h"

#include "remote/remoteapi.h"
#include "remote/remotewebgate.h"
#include "remote/remotewebcommand.h"

#include <QDebug>
#include <QJsonDocument>
#include <QWebSocket>

RemoteWebStream::RemoteWebStream(RemoteApi *p_api, QObject *p_parent)
    : QObject(p_parent)
    , m_api(p_api)
{
    connect(m_api, &RemoteApi::stateChanged, this, &RemoteWebStream::sendChanges);
}

RemoteWebStream::~RemoteWebStream()
{
    closeAll();
}

QString RemoteWebStream::peerText(QWebSocket *p_socket)
{
    return RemoteWebCommand::peerText(QStringLiteral("websocket"), p_socket->peerAddress(), p_socket->peerPort());
}

void RemoteWebStream::addClient(std::unique_ptr<QWebSocket> p_socket)
{
    // The QObject parent takes ownership from the unique_ptr here.
    QWebSocket *socket = p_socket.release();
    socket->setParent(this);
    // A message may be split over several frames, so the size of both is limited.
    socket->setMaxAllowedIncomingMessageSize(RemoteWebGate::BodyLimit);
    socket->setMaxAllowedIncomingFrameSize(RemoteWebGate::BodyLimit);
    m_clients.append(socket);
    qDebug() << "REMOTE HTTP: stream client" << peerText(socket) << "connected,"
             << m_clients.size() << "open";
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &p_message) { handleMessage(socket, p_message); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket] {
        send(socket, {{"type", "reply"}, {"status", 400},
                      {"body", QJsonObject{{"ok", false}, {"error", tr("commands are JSON text")}}}});
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { removeClient(socket); });
    send(socket, {{"type", "state"}, {"state", m_api->state()}});
}

void RemoteWebStream::closeAll()
{
    // The list is emptied first, so nothing run while closing can send to a socket about to be
    // deleted.
    const QList<QWebSocket *> clients = m_clients;
    m_clients.clear();
    for (QWebSocket *socket : clients) {
        // Without this, close() could emit disconnected and have removeClient() work on a socket
        // that is deleted two lines further on.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        delete socket;
    }
}

void RemoteWebStream::removeClient(QWebSocket *p_socket)
{
    if (!m_clients.removeOne(p_socket))
        return;
    qDebug() << "REMOTE HTTP: stream client" << peerText(p_socket) << "left," << m_clients.size()
             << "open";
    // This runs inside the socket's own disconnected signal, so the deletion has to wait for the
    // event loop.
    p_socket->deleteLater();
}

void RemoteWebStream::sendChanges(const QJsonObject &p_changes)
{
    const QJsonObject message{{"type", "changes"}, {"changes", p_changes}};
    for (QWebSocket *socket : std::as_const(m_clients))
        send(socket, message);
}

void RemoteWebStream::handleMessage(QWebSocket *p_socket, const QString &p_message)
{
    QJsonObject command;
    RemoteApi::Reply reply;
    const QString error = RemoteWebCommand::parse(p_message.toUtf8(), QString(), command);
    // Taken out so that execute() does not see it. It is undefined when the client sent none,
    // while an id of null is repeated as null.
    const QJsonValue id = command.take("id");
    if (!error.isEmpty()) {
        reply.status = 400;
        reply.body = QJsonObject{{"ok", false}, {"error", error}};
    } else {
        const QString peer = peerText(p_socket);
        qDebug() << "REMOTE HTTP: command" << command.value("command").toString() << "from" << peer;
        // If execute() emits stateChanged directly, the client gets the changes before this reply.
        reply = m_api->execute(command, peer);
    }
    QJsonObject message{{"type", "reply"}, {"status", reply.status}, {"body", reply.body}};
    if (!id.isUndefined())
        message.insert("id", id);
    send(p_socket, message);
}

void RemoteWebStream::send(QWebSocket *p_socket, const QJsonObject &p_message)
{
    p_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(p_message).toJson(QJsonDocument::Compact)));
}
