#pragma once

#include "remote/remotesettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class RemoteApi;
class RemoteOscServer;

// Starts and stops the remote listeners as the settings say: nothing while
// disabled, nothing (and a warning saying why) when the settings are unsafe
// or unusable, otherwise OSC and HTTP/WebSocket on every listed address.
class RemoteService : public QObject
{
    Q_OBJECT

public:
    explicit RemoteService(RemoteApi *p_api, QObject *p_parent = nullptr);
    ~RemoteService() override;

    // Stops what runs, then starts what the settings ask for. False when the
    // settings ask for listeners and none could start.
    bool apply(const RemoteSettings &p_settings);
    void stop();

    bool isRunning() const { return !m_oscServers.isEmpty() || !m_httpServers.isEmpty(); }
    // Why the last apply did not start everything; empty when it did.
    QString lastProblem() const { return m_lastProblem; }
    const QList<RemoteOscServer *> &oscServers() const { return m_oscServers; }

signals:
    // After every apply: why it did not start everything, or empty.
    void problemChanged(const QString &p_problem);

private:
    bool applyNow(const RemoteSettings &p_settings);
    bool startOsc(const QHostAddress &p_address, const RemoteSettings &p_settings);
    bool startHttp(const QHostAddress &p_address, const RemoteSettings &p_settings);

    QPointer<RemoteApi> m_api;
    QList<RemoteOscServer *> m_oscServers;
    QList<QObject *> m_httpServers;
    QString m_lastProblem;
};
