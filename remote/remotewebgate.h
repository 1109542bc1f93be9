#pragma once

#include "remote/remotewebrequestguard.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>

// The listening socket of the remote HTTP server. Every accepted connection
// gets a request guard that applies this gate's rules to each request head
// before Qt's HTTP server sees the request:
//  - a body over the limit (413), a chunked body (411), a head over 16 KiB (431);
//  - a token, when one is set (header X-OTVP-Token or query token=, 401);
//  - on loopback, a Host that names the loopback (403), so a web page that
//    rebinds its own name to 127.0.0.1 cannot reach the server;
//  - an Origin, when the client sends one, naming this server (403);
//  - commands posted as application/json only (415), which a foreign web page
//    cannot send without the browser asking first;
//  - WebSocket upgrades on the stream path only (404), and no more streams
//    than StreamLimit (503).
// When all connections are taken, a new one takes the place of the oldest
// connection that is not a stream: peers that hold connections open without
// finishing a request cannot lock a fresh peer out.
class RemoteWebGate : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr qint64 BodyLimit = 64 * 1024;
    // Open connections at once (HTTP and WebSocket), so a flood of
    // connections cannot hold the GUI thread.
    static constexpr int ConnectionLimit = 64;
    // The streams' share of it; the rest is kept for requests.
    static constexpr int StreamLimit = 48;
    static constexpr const char *StreamPath = "/api/v1/stream";

    RemoteWebGate(const QByteArray &p_token, const RemoteWebRequestGuard::Timeouts &p_timeouts,
                  QObject *p_parent = nullptr);

    // The rules above for one request head; p_loopback: the listener is on loopback.
    static RemoteWebRequestGuard::Verdict check(const RemoteWebRequestGuard::Head &p_head,
                                                const QByteArray &p_token, bool p_loopback);

    int openConnections() const;
    int openStreams() const;

protected:
    void incomingConnection(qintptr p_descriptor) override;

private:
    RemoteWebRequestGuard::Verdict checkHere(const RemoteWebRequestGuard::Head &p_head) const;
    void forgetClosed();
    bool makeRoom(const QString &p_newPeer);
    static bool isLoopbackHost(const QByteArray &p_host);
    static bool originMatchesHost(const QByteArray &p_origin, const QByteArray &p_host);

    QByteArray m_token;
    RemoteWebRequestGuard::Timeouts m_timeouts;
    // In the order accepted; a guard goes with its socket.
    QList<QPointer<RemoteWebRequestGuard>> m_guards;
};
