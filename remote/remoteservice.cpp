/*
 * Turns settings into running listeners by rebuilding them all: apply() stops every server, has
 * the settings checked, then tries one OSC and one HTTP server per address. Only servers that did
 * listen enter the lists, which is why isRunning() can read its answer from them. A failed
 * listener does not hold back the others; its message goes to m_lastProblem.
 */
#include "remoteservice.h"

#include "remote/remoteapi.h"
#include "remote/remotehttpserver.h"
#include "remote/remoteoscserver.h"

#include <QDebug>

RemoteService::RemoteService(RemoteApi *p_api, QObject *p_parent)
    : QObject(p_parent)
    , m_api(p_api)
{
}

RemoteService::~RemoteService()
{
    stop();
}

bool RemoteService::apply(const RemoteSettings &p_settings)
{
    // Wrapping applyNow() lets one emit cover all its return paths, including the empty text that
    // clears an earlier problem.
    const bool started = applyNow(p_settings);
    emit problemChanged(m_lastProblem);
    return started;
}

bool RemoteService::applyNow(const RemoteSettings &p_settings)
{
    // The old listeners go first, so their ports are free when the new ones bind, even if the
    // settings are unchanged.
    stop();
    m_lastProblem.clear();
    if (!p_settings.enabled) {
        qDebug() << "REMOTE SERVICE: disabled, no listener";
        return true;
    }
    const QString refusal = p_settings.startRefusal();
    if (!refusal.isEmpty()) {
        m_lastProblem = refusal;
        qWarning().noquote() << "REMOTE SERVICE: not started:" << refusal;
        return false;
    }
    bool allStarted = true;
    for (const QHostAddress &address : p_settings.hostAddresses()) {
        // The start call stands left of the && so that it runs even after an earlier failure; the
        // other way round, short-circuiting would skip the remaining listeners.
        allStarted = startOsc(address, p_settings) && allStarted;
        allStarted = startHttp(address, p_settings) && allStarted;
    }
    qDebug() << "REMOTE SERVICE: started" << "osc listeners =" << m_oscServers.size()
             << "http listeners =" << m_httpServers.size() << "token required =" << !p_settings.token.isEmpty();
    // Partial success counts as true: with two addresses and one OSC port taken, three servers run
    // and lastProblem() tells of the fourth.
    return isRunning();
}

void RemoteService::stop()
{
    if (m_oscServers.isEmpty() && m_httpServers.isEmpty())
        return;
    qDebug() << "REMOTE SERVICE: stopped";
    // Deleting an OSC server closes it and joins its thread, so this blocks until that thread has
    // ended.
    qDeleteAll(m_oscServers);
    m_oscServers.clear();
    qDeleteAll(m_httpServers);
    m_httpServers.clear();
}

bool RemoteService::startOsc(const QHostAddress &p_address, const RemoteSettings &p_settings)
{
    auto *server = new RemoteOscServer(m_api, this);
    if (!server->listen(p_address, p_settings.oscPort, p_settings.token)) {
        // A later failure overwrites an earlier one, so only the last is reported. The text is
        // built before the server that holds the reason is deleted.
        m_lastProblem = tr("OSC cannot listen on %1 port %2: %3.")
                            .arg(p_address.toString())
                            .arg(p_settings.oscPort)
                            .arg(server->errorString());
        qWarning().noquote() << "REMOTE SERVICE:" << m_lastProblem;
        delete server;
        return false;
    }
    m_oscServers.append(server);
    return true;
}

bool RemoteService::startHttp(const QHostAddress &p_address, const RemoteSettings &p_settings)
{
    auto *server = new RemoteHttpServer(m_api, this);
    if (!server->listen(p_address, p_settings.httpPort, p_settings.token)) {
        m_lastProblem = tr("HTTP cannot listen on %1 port %2: %3.")
                            .arg(p_address.toString())
                            .arg(p_settings.httpPort)
                            .arg(server->errorString());
        qWarning().noquote() << "REMOTE SERVICE:" << m_lastProblem;
        delete server;
        return false;
    }
    // Closed by stop() through its destructor.
    m_httpServers.append(server);
    return true;
}
