/*
 * Accepts TCP connections for the HTTP server, limits how many are open and attaches a guard that
 * judges each request head. incomingConnection() takes the socket, counts it and queues it for the
 * server. The guard calls check(), which compares the head with the token and with whether the
 * server listens on loopback.
 */
#include "app/remotewebgate.h"

#include "app/remotesettings.h"

#include <QDebug>
#include <QTcpSocket>
#include <QUrlQuery>

RemoteWebGate::RemoteWebGate(const QByteArray &p_token, QObject *p_parent)
    : QTcpServer(p_parent)
    , m_token(p_token)
{
}

void RemoteWebGate::incomingConnection(qintptr p_descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(p_descriptor)) {
        qWarning() << "REMOTE HTTP: could not take a connection:" << socket->errorString();
        delete socket;
        return;
    }
    // Tested after the socket has taken the descriptor, so the peer can be named and the
    // connection aborted.
    if (m_open >= ConnectionLimit) {
        qWarning() << "REMOTE HTTP: refused a connection from" << socket->peerAddress().toString() << ":"
                   << m_open << "open already";
        socket->abort();
        delete socket;
        return;
    }
    ++m_open;
    // Connected only after the count went up, so a refused socket never lowers it. The place is
    // freed when the socket object is destroyed, not when the peer disconnects.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // Connected before the HTTP server connects its own reader, so the guard
    // sees every request first.
    const QByteArray token = m_token;
    const bool loopback = serverAddress().isLoopback();
    new RemoteWebRequestGuard(socket, [token, loopback](const RemoteWebRequestGuard::Head &p_head) {
        return check(p_head, token, loopback);
    });
    addPendingConnection(socket);
}

RemoteWebRequestGuard::Verdict RemoteWebGate::check(const RemoteWebRequestGuard::Head &p_head,
                                                    const QByteArray &p_token, bool p_loopback)
{
    // The first rule that objects decides the answer, so a wrong token gives 401 even if the
    // content type is wrong too. Field names are looked up in lower case.
    const QByteArray host = p_head.fields.value("host");
    // The size test below relies on Content-Length, which a chunked body does not announce.
    if (p_head.fields.contains("transfer-encoding"))
        return {411, tr("a request body needs a Content-Length")};
    if (p_head.contentLength > BodyLimit)
        return {413, tr("request body over %1 bytes").arg(BodyLimit)};
    if (p_loopback && !isLoopbackHost(host))
        return {403, tr("this server answers to a loopback Host only")};
    // Clients that send no Origin, as many outside browsers do, skip this test.
    if (p_head.fields.contains("origin") && !originMatchesHost(p_head.fields.value("origin"), host))
        return {403, tr("requests from other origins are refused")};
    if (!p_token.isEmpty()) {
        QByteArray given = p_head.fields.value("x-otvp-token");
        // The query is a fallback for clients that cannot add headers, such as the WebSocket API
        // in browsers.
        if (given.isEmpty())
            given = QUrlQuery(p_head.url).queryItemValue("token", QUrl::FullyDecoded).toUtf8();
        if (!RemoteSettings::tokenAccepted(p_token, given))
            return {401, tr("missing or wrong token")};
    }
    if (p_head.method == "POST"
        && !p_head.fields.value("content-type").toLower().startsWith("application/json"))
        return {415, tr("commands are posted as application/json")};
    if (p_head.fields.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0
        && p_head.url.path() != QLatin1String(StreamPath))
        return {404, tr("the WebSocket stream is at %1").arg(QLatin1String(StreamPath))};
    return {};
}

bool RemoteWebGate::isLoopbackHost(const QByteArray &p_host)
{
    // The added scheme lets QUrl split off port and brackets: "[::1]:7373" gives "::1". An empty
    // Host yields a null address and is refused.
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(p_host));
    const QString name = url.host().toLower();
    if (name == QLatin1String("localhost"))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool RemoteWebGate::originMatchesHost(const QByteArray &p_origin, const QByteArray &p_host)
{
    const QUrl origin = QUrl::fromEncoded(p_origin);
    const QUrl host(QStringLiteral("http://") + QString::fromLatin1(p_host));
    return origin.isValid() && host.isValid() && origin.scheme() == QLatin1String("http")
           && origin.host().compare(host.host(), Qt::CaseInsensitive) == 0
           && origin.port(80) == host.port(80);
}
