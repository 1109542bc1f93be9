/*
 * Serves the remote control through a QHttpServer whose connections come from a RemoteWebGate.
 * listen() starts the gate, hands it to a new QHttpServer and registers the routes; close() drops
 * both, while the stream object lives on for the next listen(). GET routes answer from the page
 * resource or RemoteApi::state(), and the command routes share answerCommand(), which turns the
 * body into a command object for RemoteApi::execute(). WebSocket upgrades leave that path:
 * QHttpServer queues them until acceptStreamClients() moves them to the RemoteWebStream.
 */
#include "remote/remotehttpserver.h"

#include "remote/remoteapi.h"
#include "remote/remotewebcommand.h"
#include "remote/remotewebgate.h"
#include "remote/remotewebstream.h"

#include <QDebug>
#include <QFile>
#include <QHttpServer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

using Method = QHttpServerRequest::Method;

const QString kPagePath = QStringLiteral(":/remote/index.html");

QByteArray methodName(Method p_method)
{
    // Only feeds the log and the 405 text, so methods without a case, such as CONNECT or TRACE,
    // can share one name.
    switch (p_method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Head: return "HEAD";
    case Method::Options: return "OPTIONS";
    case Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

} // namespace

// The stream is a child of this object, not of m_http, so it survives every close() and listen().
RemoteHttpServer::RemoteHttpServer(RemoteApi *p_api, QObject *p_parent)
    : QObject(p_parent)
    , m_api(p_api)
    , m_stream(new RemoteWebStream(p_api, this))
{
}

RemoteHttpServer::~RemoteHttpServer()
{
    // Has to happen in the destructor body: m_stream is deleted later, by ~QObject, and close()
    // still uses it.
    close();
}

bool RemoteHttpServer::listen(const QHostAddress &p_address, quint16 p_port,
                              const QByteArray &p_token)
{
    // Comes before any check, so a call that is then refused also leaves the server closed, not
    // running with its previous address and token.
    close();
    m_errorString.clear();
    if (!p_address.isLoopback() && p_token.isEmpty()) {
        m_errorString = tr("only loopback may go without a token");
        qWarning() << "REMOTE HTTP: not listening on" << p_address.toString()
                   << "without a token: only loopback may go without one";
        return false;
    }
    auto *gate = new RemoteWebGate(p_token, m_timeouts);
    if (!gate->listen(p_address, p_port)) {
        qWarning() << "REMOTE HTTP: cannot listen on" << p_address.toString() << p_port << ":"
                   << gate->errorString();
        // Copied out before the gate that holds the text is deleted.
        m_errorString = gate->errorString();
        // The gate has no parent until bind(), so on this path it must be deleted by hand.
        delete gate;
        return false;
    }
    m_http = new QHttpServer(this);
    m_gate = gate;
    // The gate must already be listening here. bind() makes the QHttpServer its parent, so from
    // now on deleting m_http deletes the gate as well.
    m_http->bind(gate);
    addRoutes();
    connect(m_http, &QHttpServer::newWebSocketConnection, this,
            &RemoteHttpServer::acceptStreamClients);
    // serverPort() asks the gate, so a p_port of 0 is logged as the port really picked.
    qDebug() << "REMOTE HTTP: listening on" << p_address.toString() << serverPort()
             << (p_token.isEmpty() ? "without a token" : "with a token");
    return true;
}

void RemoteHttpServer::close()
{
    // Makes close() harmless when nothing was started, which listen() and the destructor count on.
    if (!m_http)
        return;
    // The stream clients go first, while the server their sockets came from still exists.
    m_stream->closeAll();
    delete m_http;
    // m_gate needs no reset: it is a QPointer and turns null when the gate dies with m_http, which
    // makes isListening() false and serverPort() and openConnections() 0.
    m_http = nullptr;
    qDebug() << "REMOTE HTTP: closed";
}

bool RemoteHttpServer::isListening() const
{
    return m_gate && m_gate->isListening();
}

quint16 RemoteHttpServer::serverPort() const
{
    return m_gate ? m_gate->serverPort() : 0;
}

int RemoteHttpServer::openConnections() const
{
    return m_gate ? m_gate->openConnections() : 0;
}

int RemoteHttpServer::streamClientCount() const
{
    return m_stream->clientCount();
}

void RemoteHttpServer::addRoutes()
{
    // Assigned, not appended, so a second listen() does not pile up duplicates. The list does no
    // routing; answerMissing() uses it to tell a wrong method from an unknown path.
    m_paths = {QStringLiteral("/"), QStringLiteral("/api/v1/state"),
               QLatin1String(RemoteWebGate::StreamPath)};
    m_http->route("/", Method::Get, [](const QHttpServerRequest &, QHttpServerResponder &&p_responder) {
        qDebug() << "REMOTE HTTP: page for" << peerText(p_responder);
        QFile page(kPagePath);
        if (!page.open(QIODevice::ReadOnly)) {
            qWarning() << "REMOTE HTTP: the remote page is missing from the resources";
            answerJson(p_responder, 500, {{"ok", false}, {"error", tr("no remote page")}});
            return;
        }
        p_responder.write(page.readAll(),
                          {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}});
    });
    m_http->route("/api/v1/state", Method::Get,
                  [this](const QHttpServerRequest &, QHttpServerResponder &&p_responder) {
                      qDebug() << "REMOTE HTTP: state for" << peerText(p_responder);
                      answerJson(p_responder, 200, m_api->state());
                  });
    // Qt 6.4 upgrades a WebSocket only when a route accepts the request; the
    // route must then write nothing, the WebSocket server answers.
    m_http->route(RemoteWebGate::StreamPath, Method::Get,
                  [](const QHttpServerRequest &p_request, QHttpServerResponder &&p_responder) {
                      // A plain GET without the upgrade field is answered with 400. The value is
                      // compared without case because clients may send "WebSocket".
                      if (p_request.value("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
                          answerJson(p_responder, 400,
                                     {{"ok", false}, {"error", tr("the stream is a WebSocket")}});
                  });
    // An empty command name means the route implies none; the routes below each fix theirs.
    addCommandRoute(QStringLiteral("/api/v1/command"), QString());
    addCommandRoute(QStringLiteral("/api/v1/pad/fire"), QStringLiteral("fire"));
    addCommandRoute(QStringLiteral("/api/v1/program/stop"), QStringLiteral("stop"));
    addCommandRoute(QStringLiteral("/api/v1/emergency"), QStringLiteral("emergency"));
    addCommandRoute(QStringLiteral("/api/v1/colorbars"), QStringLiteral("colorbars"));
    addCommandRoute(QStringLiteral("/api/v1/playlist/start"), QStringLiteral("playlist"));
    addCommandRoute(QStringLiteral("/api/v1/board/select"), QStringLiteral("selectBoard"));
    // QHttpServer calls this when no route takes the request, be it for the path or for the
    // method.
    m_http->setMissingHandler([this](const QHttpServerRequest &p_request, QHttpServerResponder &&p_responder) {
        answerMissing(p_request, p_responder);
    });
}

void RemoteHttpServer::addCommandRoute(const QString &p_path, const QString &p_command)
{
    // Without this entry a GET on a command path would be answered 404 instead of 405.
    m_paths.append(p_path);
    m_http->route(p_path, Method::Post,
                  [this, p_command](const QHttpServerRequest &p_request, QHttpServerResponder &&p_responder) {
                      // p_command is captured by value because the handler runs long after
                      // addCommandRoute() has returned.
                      answerCommand(p_request, p_responder, p_command);
                  });
}

void RemoteHttpServer::answerCommand(const QHttpServerRequest &p_request,
                                     QHttpServerResponder &p_responder, const QString &p_fixedCommand)
{
    const QString peer = peerText(p_responder);
    QJsonObject command;
    // An empty string means success; only then is command passed on.
    const QString error = RemoteWebCommand::parse(p_request.body(), p_fixedCommand, command);
    if (!error.isEmpty()) {
        qWarning() << "REMOTE HTTP: bad command from" << peer << ":" << error;
        answerJson(p_responder, 400, {{"ok", false}, {"error", error}});
        return;
    }
    qDebug() << "REMOTE HTTP: command" << command.value("command").toString() << "from" << peer;
    const RemoteApi::Reply reply = m_api->execute(command, peer);
    // A reply without a body still gets an "ok" field: status 200 gives {"ok": true}, any other
    // status, say 409, gives {"ok": false}.
    answerJson(p_responder, reply.status,
               reply.body.isEmpty() ? QJsonObject{{"ok", reply.status == 200}} : reply.body);
}

void RemoteHttpServer::answerMissing(const QHttpServerRequest &p_request,
                                     QHttpServerResponder &p_responder)
{
    // path() leaves out the query, so DELETE on /api/v1/state?x=1 still finds /api/v1/state in
    // m_paths and gets 405, while /api/v1/nothing gets 404.
    const QString path = p_request.url().path();
    const QByteArray method = methodName(p_request.method());
    qDebug() << "REMOTE HTTP: no route" << method << path << "from" << peerText(p_responder);
    if (m_paths.contains(path))
        answerJson(p_responder, 405,
                   {{"ok", false}, {"error", tr("%1 is not allowed on %2").arg(QLatin1String(method), path)}});
    else
        answerJson(p_responder, 404, {{"ok", false}, {"error", tr("no route %1").arg(path)}});
}

void RemoteHttpServer::acceptStreamClients()
{
    // Takes everything that is queued, not one client per signal. Each socket comes as a
    // unique_ptr, so its ownership moves to addClient().
    while (m_http->hasPendingWebSocketConnections())
        m_stream->addClient(m_http->nextPendingWebSocketConnection());
}

void RemoteHttpServer::answerJson(QHttpServerResponder &p_responder, int p_status,
                                  const QJsonObject &p_body)
{
    // no-store keeps browsers and proxies from replaying an old state or an old command result.
    p_responder.write(QJsonDocument(p_body), {{"Cache-Control", "no-store"}},
                      static_cast<QHttpServerResponder::StatusCode>(p_status));
}

QString RemoteHttpServer::peerText(const QHttpServerResponder &p_responder)
{
    const QTcpSocket *socket = p_responder.socket();
    return RemoteWebCommand::peerText(QStringLiteral("http"), socket->peerAddress(), socket->peerPort());
}
