#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <memory>

class QWebSocket;
class RemoteApi;

// The WebSocket clients of the remote HTTP server. Each gets the whole state
// when it connects and every change after; it may send commands too.
// Messages (text, JSON):
//   out {"type":"state","state":{..}}  {"type":"changes","changes":{..}}
//       {"type":"reply","id":..,"status":200,"body":{"ok":true}}
//   in  a command object as for POST /api/v1/command, with an optional "id"
//       that the reply repeats.
class RemoteWebStream : public QObject
{
    Q_OBJECT

public:
    RemoteWebStream(RemoteApi *p_api, QObject *p_parent = nullptr);
    ~RemoteWebStream() override;

    void addClient(std::unique_ptr<QWebSocket> p_socket);
    void closeAll();
    int clientCount() const { return m_clients.size(); }

    static QString peerText(QWebSocket *p_socket);

private:
    void sendChanges(const QJsonObject &p_changes);
    void handleMessage(QWebSocket *p_socket, const QString &p_message);
    void removeClient(QWebSocket *p_socket);
    static void send(QWebSocket *p_socket, const QJsonObject &p_message);

    RemoteApi *m_api;
    QList<QWebSocket *> m_clients;
};
