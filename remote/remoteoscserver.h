#pragma once

#include "remote/remoteosccommands.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QThread;
class RemoteApi;
class RemoteOscReceiver;

// OSC over UDP for the remote control. The socket lives on its own thread
// (RemoteOscReceiver); the commands it lets through run here, on the GUI
// thread, through the remote API, and their replies and the state pushed to
// subscribers go back out through that thread.
class RemoteOscServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxSubscribers = 16;

    explicit RemoteOscServer(RemoteApi *p_api, QObject *p_parent = nullptr);
    ~RemoteOscServer() override;

    // With a token, every message must carry it as its first argument.
    bool listen(const QHostAddress &p_address, quint16 p_port, const QByteArray &p_token);
    // Why the last listen() failed.
    QString errorString() const { return m_errorString; }
    void close();
    bool isListening() const { return m_receiver != nullptr; }
    quint16 port() const { return m_port; }
    int subscriberCount() const { return int(m_subscribers.size()); }
    // Packets a peer may send at once and per second before they are refused.
    // A clock (monotonic milliseconds) may be given for tests.
    void setRateLimits(int p_burst, int p_perSecond, std::function<qint64()> p_clock = {});

private:
    QString m_errorString;
    struct Peer
    {
        QHostAddress host;
        quint16 port = 0;
        bool operator==(const Peer &p_other) const { return host == p_other.host && port == p_other.port; }
    };

    void onRequest(const RemoteOscCommands::Request &p_request, const QString &p_path, const QHostAddress &p_host,
                   quint16 p_port);
    void subscribe(const Peer &p_peer);
    void pushState(const QJsonObject &p_changes);
    void sendTo(const Peer &p_peer, const QString &p_path, const QVariantList &p_args);
    void reply(const Peer &p_peer, const QString &p_path, int p_status, const QString &p_text);

    QPointer<RemoteApi> m_api;
    QThread *m_thread = nullptr;
    RemoteOscReceiver *m_receiver = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_pending{0};
    QList<Peer> m_subscribers;
};
