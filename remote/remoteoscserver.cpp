/*
 * Runs one OSC listener across two threads. listen() starts a thread for the receiver, whose
 * signal comes back as a posted onRequest(), and each answer leaves through sendTo(), which posts
 * the datagram to the receiver's thread. The subscriber list is touched on the GUI side alone,
 * while m_pending is a counter shared with the receiver. A subscriber gets the whole state once,
 * then the changes that pushState() passes on. The receiver exists between listen() and close(),
 * so callers test the pointer before anything is posted to it.
 */
#include "remoteoscserver.h"

#include "remote/remoteapi.h"
#include "remote/remoteoscreceiver.h"
#include "base/threadrole.h"

#include <QDebug>
#include <QThread>

RemoteOscServer::RemoteOscServer(RemoteApi *p_api, QObject *p_parent)
    : QObject(p_parent)
    , m_api(p_api)
{
    // Connected once for the object's lifetime, whether it listens or not: pushState() drops the
    // changes itself while nobody is subscribed.
    if (m_api)
        connect(m_api, &RemoteApi::stateChanged, this, &RemoteOscServer::pushState);
}

RemoteOscServer::~RemoteOscServer()
{
    close();
}

bool RemoteOscServer::listen(const QHostAddress &p_address, quint16 p_port, const QByteArray &p_token)
{
    // A second listen() replaces the first: the old thread is joined and its subscribers are
    // forgotten.
    close();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("RemoteOsc"));
    // Created without a parent, because Qt refuses to move a child object to another thread. It
    // keeps the address of m_pending, so this object must outlive it; close() in the destructor
    // sees to that.
    m_receiver = new RemoteOscReceiver(p_token, &m_pending);
    m_receiver->moveToThread(m_thread);
    // Deferred deletes still run as a QThread ends, so the receiver is destroyed on the thread it
    // lives on.
    connect(m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
    // Handed over on the OSC thread: the GUI thread only ever sees whole requests,
    // through the helper a thread sanitizer sees (a queued signal copies the
    // request inside Qt).
    connect(
        m_receiver, &RemoteOscReceiver::requestReceived, m_receiver,
        [this](const RemoteOscCommands::Request &p_request, const QString &p_path, const QHostAddress &p_host,
               quint16 p_port) {
            // Everything is captured by value, since the signal's references are gone by the time
            // the GUI thread runs this.
            ThreadRole::post(this, [this, p_request, p_path, p_host, p_port] {
                onRequest(p_request, p_path, p_host, p_port);
            });
        },
        Qt::DirectConnection);
    m_thread->start();
    bool bound = false;
    quint16 port = 0;
    QString error;
    RemoteOscReceiver *receiver = m_receiver;
    // The socket has to be opened on the receiver's thread. Waiting is what makes the captures by
    // reference valid: the locals stay alive until the lambda has written them.
    ThreadRole::postAndWait(m_receiver, [receiver, &bound, &port, &error, p_address, p_port] {
        bound = receiver->bind(p_address, p_port);
        port = receiver->localPort();
        error = receiver->errorString();
    });
    m_errorString = bound ? QString() : error;
    if (!bound) {
        // close() leaves m_errorString alone, so the caller can still read the reason afterwards.
        close();
        return false;
    }
    m_port = port;
    qDebug().noquote() << "REMOTE OSC: listening on" << p_address.toString() << m_port
                       << "token required =" << !p_token.isEmpty();
    return true;
}

void RemoteOscServer::close()
{
    if (!m_thread)
        return;
    qDebug() << "REMOTE OSC: closed" << "port =" << m_port << "subscribers =" << m_subscribers.size();
    // The order matters: wait() returns once the event loop has ended, and a QThread must not be
    // deleted while it still runs.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_receiver = nullptr;
    m_port = 0;
    m_subscribers.clear();
    m_pending = 0;
}

void RemoteOscServer::setRateLimits(int p_burst, int p_perSecond, std::function<qint64()> p_clock)
{
    // The limits belong to the receiver, so a call while not listening is dropped and they must be
    // set again after each listen().
    if (!m_receiver)
        return;
    RemoteOscReceiver *receiver = m_receiver;
    ThreadRole::postAndWait(m_receiver, [receiver, p_burst, p_perSecond, p_clock] {
        receiver->setRateLimits(p_burst, p_perSecond, p_clock);
    });
}

void RemoteOscServer::onRequest(const RemoteOscCommands::Request &p_request, const QString &p_path,
                                const QHostAddress &p_host, quint16 p_port)
{
    // Counted down before any early return, so a request that ends without a reply still frees its
    // place under MaxPendingRequests.
    m_pending.fetch_sub(1);
    const Peer peer{p_host, p_port};
    // A request posted before close() can arrive after it, when there is no thread left to carry a
    // reply.
    if (!m_receiver || !m_api)
        return;
    switch (p_request.kind) {
    case RemoteOscCommands::Subscribe:
        subscribe(peer);
        return;
    case RemoteOscCommands::Unsubscribe:
        m_subscribers.removeAll(peer);
        qDebug().noquote() << "REMOTE OSC: unsubscribed" << p_host.toString() << p_port;
        reply(peer, p_path, 200, QStringLiteral("ok"));
        return;
    case RemoteOscCommands::Command:
        break;
    }
    const QString name = QStringLiteral("osc %1:%2").arg(p_host.toString()).arg(p_port);
    const RemoteApi::Reply answer = m_api->execute(p_request.command, name);
    reply(peer, p_path, answer.status,
          answer.status == 200 ? QStringLiteral("ok") : answer.body.value(QStringLiteral("error")).toString());
}

// The newest subscriber stays; the oldest gives way. It hears the whole state once.
void RemoteOscServer::subscribe(const Peer &p_peer)
{
    // Subscribing again moves a peer to the newest place without a duplicate. With 16 listed, a
    // new peer drops the first entry, but a repeat drops nobody, as its own removal leaves 15.
    m_subscribers.removeAll(p_peer);
    if (m_subscribers.size() >= MaxSubscribers) {
        qDebug().noquote() << "REMOTE OSC: subscriber dropped for a newer one" << m_subscribers.first().host.toString()
                           << m_subscribers.first().port;
        m_subscribers.removeFirst();
    }
    m_subscribers.append(p_peer);
    qDebug().noquote() << "REMOTE OSC: subscribed" << p_peer.host.toString() << p_peer.port
                       << "subscribers =" << m_subscribers.size();
    reply(p_peer, QStringLiteral("/otvp/subscribe"), 200, QStringLiteral("ok"));
    // m_api is used unchecked here because onRequest(), the caller, has already tested it.
    for (const RemoteOscCommands::Outgoing &message : RemoteOscCommands::stateMessages(m_api->state()))
        sendTo(p_peer, message.path, message.args);
}

void RemoteOscServer::pushState(const QJsonObject &p_changes)
{
    if (m_subscribers.isEmpty() || !m_receiver)
        return;
    // Changes go through the same conversion as the full state in subscribe(), once for all
    // subscribers.
    const QList<RemoteOscCommands::Outgoing> messages = RemoteOscCommands::stateMessages(p_changes);
    for (const Peer &peer : std::as_const(m_subscribers)) {
        for (const RemoteOscCommands::Outgoing &message : messages)
            sendTo(peer, message.path, message.args);
    }
}

void RemoteOscServer::sendTo(const Peer &p_peer, const QString &p_path, const QVariantList &p_args)
{
    // The receiver must not be null here. The lambda runs later on the OSC thread, so it holds
    // copies and the receiver pointer itself, and never reads this object's members from there.
    const QByteArray datagram = RemoteOscCodec::encode(p_path, p_args);
    RemoteOscReceiver *receiver = m_receiver;
    const Peer peer = p_peer;
    ThreadRole::post(m_receiver, [receiver, datagram, peer] { receiver->send(datagram, peer.host, peer.port); });
}

void RemoteOscServer::reply(const Peer &p_peer, const QString &p_path, int p_status, const QString &p_text)
{
    // Every answer uses the one reply path, so the request's own path travels as the first
    // argument for the sender to match it.
    sendTo(p_peer, RemoteOscCommands::replyPath(), {p_path, p_status, p_text});
}
