/*
 * Receives OSC datagrams on a UDP socket and turns the acceptable ones into requestReceived()
 * signals. Each packet passes the rate limiter, the codec, the command mapping with its token
 * check, and a limit on waiting requests, in that order; the first step that fails ends it,
 * normally with an error reply to the sender. The count of waiting requests lives outside this
 * class and is raised here for each request emitted.
 */
#include "remoteoscreceiver.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

// p_pending is kept as a pointer, so the counter must outlive the receiver.
RemoteOscReceiver::RemoteOscReceiver(const QByteArray &p_token, std::atomic<int> *p_pending)
    : m_socket(new QUdpSocket(this))
    , m_token(p_token)
    , m_pending(p_pending)
{
    m_clock.start();
    connect(m_socket, &QUdpSocket::readyRead, this, &RemoteOscReceiver::readPending);
}

bool RemoteOscReceiver::bind(const QHostAddress &p_address, quint16 p_port)
{
    if (!m_socket->bind(p_address, p_port)) {
        qWarning().noquote() << "REMOTE OSC: cannot listen on" << p_address.toString() << p_port << m_socket->errorString();
        return false;
    }
    return true;
}

QString RemoteOscReceiver::errorString() const
{
    return m_socket->errorString();
}

quint16 RemoteOscReceiver::localPort() const
{
    return m_socket->localPort();
}

// p_clock drives only the rate limiter; the pacing of flood replies in admit() keeps using
// m_clock.
void RemoteOscReceiver::setRateLimits(int p_burst, int p_perSecond, std::function<qint64()> p_clock)
{
    m_rateLimiter.setLimits(p_burst, p_perSecond);
    m_rateLimiter.setClock(std::move(p_clock));
}

void RemoteOscReceiver::send(const QByteArray &p_datagram, const QHostAddress &p_host, quint16 p_port)
{
    m_socket->writeDatagram(p_datagram, p_host, p_port);
}

void RemoteOscReceiver::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        // Qt reports -1 when no size is available, and receiveDatagram() would take -1 as "no
        // limit", hence the qMax() with 0.
        const qint64 size = m_socket->pendingDatagramSize();
        // Read whole (a datagram cannot be read in parts), then judged by size.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(qMax<qint64>(size, 0));
        // Without a sender address there is nobody to limit or to answer.
        if (datagram.senderAddress().isNull())
            continue;
        handle(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void RemoteOscReceiver::handle(const QByteArray &p_datagram, const QHostAddress &p_host, quint16 p_port)
{
    // The limiter's key leaves out the port, so all sockets of one host share one allowance.
    const QString peerHost = QStringLiteral("osc %1").arg(p_host.toString());
    if (!admit(peerHost, p_host, p_port))
        return;
    RemoteOscCodec::Message message;
    QString error;
    if (!RemoteOscCodec::decode(p_datagram, &message, &error)) {
        refuse(QString(), 400, error, p_host, p_port);
        return;
    }
    RemoteOscCommands::Request request;
    int status = 400;
    if (!RemoteOscCommands::toRequest(message, m_token, &request, &status, &error)) {
        refuse(message.path, status, error, p_host, p_port);
        return;
    }
    // fetch_add() returns the old value, so testing and claiming a place are one atomic step. With
    // MaxPendingRequests already waiting, the claim is taken back and the sender gets 429.
    if (m_pending->fetch_add(1) >= MaxPendingRequests) {
        m_pending->fetch_sub(1);
        refuse(message.path, 429, tr("busy: too many commands waiting"), p_host, p_port);
        return;
    }
    // The place claimed above stays taken; nothing in this class gives it back once the signal is
    // out.
    emit requestReceived(request, message.path, p_host, p_port);
}

// Every packet counts, the malformed ones too: a flood of garbage is a flood.
bool RemoteOscReceiver::admit(const QString &p_peerHost, const QHostAddress &p_host, quint16 p_port)
{
    if (m_rateLimiter.allow(p_peerHost))
        return true;
    const qint64 now = m_clock.elapsed();
    // Limits the 429 replies per host: at 20 packets a second one goes out at most every 50 ms, so
    // a flood is not answered packet by packet.
    const qint64 interval = 1000 / m_rateLimiter.perSecond();
    auto last = m_lastFloodReply.find(p_peerHost);
    if (last == m_lastFloodReply.end() || now - last.value() >= interval) {
        // Keeps the table bounded. Clearing it only means that some hosts may get their next flood
        // reply early.
        if (m_lastFloodReply.size() >= RemoteRateLimiter::MaxPeers)
            m_lastFloodReply.clear();
        m_lastFloodReply.insert(p_peerHost, now);
        refuse(QString(), 429, tr("too many packets: at most %1 at once and %2 a second")
                                   .arg(m_rateLimiter.burst())
                                   .arg(m_rateLimiter.perSecond()),
               p_host, p_port);
    }
    // The packet is dropped whether or not a reply was sent.
    return false;
}

void RemoteOscReceiver::refuse(const QString &p_path, int p_status, const QString &p_error, const QHostAddress &p_host,
                               quint16 p_port)
{
    qDebug().noquote() << "REMOTE OSC: refused" << (p_path.isEmpty() ? QStringLiteral("packet") : p_path.left(128))
                       << "status =" << p_status << p_error << "peer =" << p_host.toString() << p_port;
    // The arguments go out as "sis". The path is empty when the packet was refused before its
    // address could be read.
    send(RemoteOscCodec::encode(RemoteOscCommands::replyPath(), {p_path, p_status, p_error}), p_host, p_port);
}
