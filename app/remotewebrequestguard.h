#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpSocket;

// Reads each request head on one connection before Qt's HTTP server does, so
// that a body over the limit, a missing token or a foreign origin is refused
// before any of the body is buffered (Qt 6.4's server keeps a whole request in
// memory and has no size limit). It is connected to readyRead ahead of the
// server and only peeks; the server still reads every byte itself.
class RemoteWebRequestGuard : public QObject
{
    Q_OBJECT

public:
    struct Head
    {
        QByteArray method;
        QUrl url;
        // Field names in lower case.
        QHash<QByteArray, QByteArray> fields;
        qint64 contentLength = 0;
    };

    // status 0 lets the request through.
    struct Verdict
    {
        int status = 0;
        QString message;
    };

    using Check = std::function<Verdict(const Head &p_head)>;

    static constexpr qsizetype HeadLimit = 16 * 1024;

    RemoteWebRequestGuard(QTcpSocket *p_socket, Check p_check);

    // Parses one complete head (up to and including the blank line).
    static bool parseHead(const QByteArray &p_text, Head &p_head, QString &p_error);
    static QByteArray refusalResponse(const Verdict &p_verdict);

private:
    void inspect();
    void inspectChunk(QByteArray p_chunk);
    void judgeHead();
    void refuse(const Verdict &p_verdict);
    void drain();

    QTcpSocket *m_socket;
    Check m_check;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_drained = 0;
    bool m_refused = false;
};
