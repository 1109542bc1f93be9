/*
 * Accepts connections for the HTTP server, limits how many are open, and decides which request
 * heads may pass. incomingConnection() gives each accepted socket a guard, which calls back into
 * checkHere() for a head it has read; that applies the rules of check() and then the limit on
 * streams. m_guards is the shared record behind the counts and behind makeRoom(). It is pruned
 * only when a new connection arrives, so code reading it at other times must expect null entries
 * and closed sockets.
 */
#include "remote/remotewebgate.h"

#include "remote/remotesettings.h"

#include <QDebug>
#include <QTcpSocket>
#include <QUrlQuery>

RemoteWebGate::RemoteWebGate(const QByteArray &p_token,
                             const RemoteWebRequestGuard::Timeouts &p_timeouts, QObject *p_parent)
    : QTcpServer(p_parent)
    , m_token(p_token)
    , m_timeouts(p_timeouts)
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
    // Must come before the limit is tested: closed sockets would count as open, and makeRoom()
    // uses the guards without a null check.
    forgetClosed();
    if (m_guards.size() >= ConnectionLimit && !makeRoom(socket->peerAddress().toString())) {
        qWarning() << "REMOTE HTTP: refused a connection from" << socket->peerAddress().toString() << ":"
                   << m_guards.size() << "open already";
        socket->abort();
        delete socket;
        return;
    }
    // Connected before the HTTP server connects its own reader, so the guard
    // sees every request first.
    m_guards.append(new RemoteWebRequestGuard(socket, [this](const RemoteWebRequestGuard::Head &p_head) {
        return checkHere(p_head);
    }, m_timeouts));
    addPendingConnection(socket);
}

RemoteWebRequestGuard::Verdict RemoteWebGate::checkHere(const RemoteWebRequestGuard::Head &p_head) const
{
    const RemoteWebRequestGuard::Verdict verdict = check(p_head, m_token, serverAddress().isLoopback());
    // The asking connection is not yet in the Stream phase and so not counted: with 47 streams
    // open it becomes the 48th, with 48 open it gets 503.
    if (verdict.status == 0 && p_head.fields.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0
        && openStreams() >= StreamLimit)
        return {503, tr("%1 streams are open already").arg(StreamLimit)};
    return verdict;
}

// A guard lives as long as its socket; a socket closed but not yet deleted
// holds no place.
void RemoteWebGate::forgetClosed()
{
    m_guards.removeIf([](const QPointer<RemoteWebRequestGuard> &p_guard) {
        return !p_guard || p_guard->socket()->state() == QAbstractSocket::UnconnectedState;
    });
}

int RemoteWebGate::openConnections() const
{
    // Counted rather than taken from the list's size, which may include connections closed since
    // the last prune.
    return int(std::count_if(m_guards.begin(), m_guards.end(), [](const QPointer<RemoteWebRequestGuard> &p_guard) {
        return p_guard && p_guard->socket()->state() != QAbstractSocket::UnconnectedState;
    }));
}

int RemoteWebGate::openStreams() const
{
    return int(std::count_if(m_guards.begin(), m_guards.end(), [](const QPointer<RemoteWebRequestGuard> &p_guard) {
        return p_guard && p_guard->phase() == RemoteWebRequestGuard::Phase::Stream
               && p_guard->socket()->state() != QAbstractSocket::UnconnectedState;
    }));
}

// The connection that has waited longest without a request being answered
// (mid-head, mid-body, idle or refused) gives way.
bool RemoteWebGate::makeRoom(const QString &p_newPeer)
{
    RemoteWebRequestGuard *oldest = nullptr;
    for (const QPointer<RemoteWebRequestGuard> &guard : std::as_const(m_guards)) {
        // Of two connections whose phases began at 400 and 900, the one from 400 goes; on a tie
        // the one accepted earlier does. Streams are never chosen, so a list of streams alone
        // yields false.
        if (guard->phase() != RemoteWebRequestGuard::Phase::Stream
            && (!oldest || guard->phaseStartedMs() < oldest->phaseStartedMs()))
            oldest = guard;
    }
    if (!oldest)
        return false;
    // Logged before the abort, which clears the peer address.
    qWarning() << "REMOTE HTTP: closed the longest waiting connection from"
               << oldest->socket()->peerAddress().toString() << "to make room for" << p_newPeer;
    // Taken off the list here, since the caller appends the new guard without pruning again.
    m_guards.removeOne(oldest);
    oldest->socket()->abort();
    return true;
}

// The first rule that fails gives the answer, so the order matters: a POST of text/plain with a
// wrong token gets 401, not 415. Field names are looked up in lower case and must be stored that
// way.
RemoteWebRequestGuard::Verdict RemoteWebGate::check(const RemoteWebRequestGuard::Head &p_head,
                                                    const QByteArray &p_token, bool p_loopback)
{
    const QByteArray host = p_head.fields.value("host");
    if (p_head.fields.contains("transfer-encoding"))
        return {411, tr("a request body needs a Content-Length")};
    // Exactly 65536 bytes pass; 65537 are refused.
    if (p_head.contentLength > BodyLimit)
        return {413, tr("request body over %1 bytes").arg(BodyLimit)};
    // A missing Host reads as empty, which names no loopback address, and is refused as well.
    if (p_loopback && !isLoopbackHost(host))
        return {403, tr("this server answers to a loopback Host only")};
    // Only a request without an Origin skips this test; "Origin: null" has no http scheme and is
    // refused.
    if (p_head.fields.contains("origin") && !originMatchesHost(p_head.fields.value("origin"), host))
        return {403, tr("requests from other origins are refused")};
    // An empty p_token turns the token check off.
    if (!p_token.isEmpty()) {
        QByteArray given = p_head.fields.value("x-otvp-token");
        // The query is read only when the header is missing or empty; a wrong header is not made
        // good by a right query.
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
    // The default verdict has to carry status 0, which checkHere() and the request guard read as
    // accepted.
    return {};
}

bool RemoteWebGate::isLoopbackHost(const QByteArray &p_host)
{
    // QUrl strips the port and the IPv6 brackets: "[::1]:8080" becomes "::1".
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
