#pragma once

#include "remote/remoteosccommands.h"
#include "remote/remoteratelimiter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <functional>

class QUdpSocket;

// The OSC socket, on a thread of its own: reads each datagram, refuses what is
// oversized, malformed, badly typed, without the token or part of a flood, and
// hands the rest to the GUI thread as requests. It never touches the cartwall.
class RemoteOscReceiver : public QObject
{
    Q_OBJECT

public:
    // Requests handed over and not yet answered; beyond this the GUI thread is
    // busy enough and new ones are refused here.
    static constexpr int MaxPendingRequests = 32;

    RemoteOscReceiver(const QByteArray &p_token, std::atomic<int> *p_pending);

    // On the receiver's thread.
    bool bind(const QHostAddress &p_address, quint16 p_port);
    QString errorString() const;
    quint16 localPort() const;
    void setRateLimits(int p_burst, int p_perSecond, std::function<qint64()> p_clock);
    void send(const QByteArray &p_datagram, const QHostAddress &p_host, quint16 p_port);

signals:
    void requestReceived(const RemoteOscCommands::Request &p_request, const QString &p_path,
                         const QHostAddress &p_host, quint16 p_port);

private:
    void readPending();
    void handle(const QByteArray &p_datagram, const QHostAddress &p_host, quint16 p_port);
    void refuse(const QString &p_path, int p_status, const QString &p_error, const QHostAddress &p_host,
                quint16 p_port);
    bool admit(const QString &p_peerHost, const QHostAddress &p_host, quint16 p_port);

    QUdpSocket *m_socket = nullptr;
    QByteArray m_token;
    std::atomic<int> *m_pending = nullptr;
    RemoteRateLimiter m_rateLimiter;
    // Flooding peers hear of it once per refill interval, not once per packet.
    QHash<QString, qint64> m_lastFloodReply;
    QElapsedTimer m_clock;
};
