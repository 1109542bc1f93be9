#include "remote/remotewebrequestguard.h"

#include "remote/remotewebframeguard.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qint64 kDrainLimit = 64 * 1024 * 1024;

QByteArray reasonPhrase(int p_status)
{
    switch (p_status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

RemoteWebRequestGuard::RemoteWebRequestGuard(QTcpSocket *p_socket, Check p_check,
                                             const Timeouts &p_timeouts)
    : QObject(p_socket)
    , m_socket(p_socket)
    , m_check(std::move(p_check))
    , m_timeouts(p_timeouts)
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &RemoteWebRequestGuard::deadlinePassed);
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteWebRequestGuard::inspect);
    // A new connection must send its first head in time, like any other.
    enter(Phase::Head, m_timeouts.headMs);
}

QByteArray RemoteWebRequestGuard::refusalResponse(const Verdict &p_verdict)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", false}, {"error", p_verdict.message}})
                                .toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(p_verdict.status) + ' ' + reasonPhrase(p_verdict.status)
           + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void RemoteWebRequestGuard::enter(Phase p_phase, int p_deadlineMs)
{
    m_phase = p_phase;
    m_phaseStarted.start();
    if (p_deadlineMs > 0)
        m_deadline->start(p_deadlineMs);
    else
        m_deadline->stop();
}

void RemoteWebRequestGuard::inspect()
{
    // The server reads everything on each readyRead, so what is buffered now
    // is exactly what arrived since the last call.
    inspectChunk(m_socket->peek(m_socket->bytesAvailable()));
}

void RemoteWebRequestGuard::inspectChunk(QByteArray p_chunk)
{
    while (!p_chunk.isEmpty() && m_phase != Phase::Refused && m_phase != Phase::Stream) {
        if (m_phase == Phase::Body) {
            const qint64 taken = qMin<qint64>(m_bodyLeft, p_chunk.size());
            m_bodyLeft -= taken;
            p_chunk.remove(0, taken);
            if (m_bodyLeft == 0)
                enter(Phase::Idle, m_timeouts.idleMs);
            continue;
        }
        if (m_phase == Phase::Idle)
            enter(Phase::Head, m_timeouts.headMs);
        m_head.append(p_chunk);
        p_chunk.clear();
        // The end as the server's lenient reader finds it: a head it would
        // act on is judged here first, whatever its line ends.
        const qsizetype end = RemoteHttpHead::endIn(m_head);
        const QString fault = RemoteHttpHead::wireFault(end < 0 ? m_head : m_head.left(end));
        if (!fault.isEmpty()) {
            refuse({400, fault});
            return;
        }
        if (end < 0) {
            if (m_head.size() > HeadLimit)
                refuse({431, tr("request head over %1 bytes").arg(HeadLimit)});
            return;
        }
        p_chunk = m_head.mid(end);
        m_head.truncate(end);
        if (m_head.size() > HeadLimit) {
            refuse({431, tr("request head over %1 bytes").arg(HeadLimit)});
            return;
        }
        judgeHead();
        if (m_phase == Phase::Stream)
            new RemoteWebFrameGuard(m_socket, p_chunk);
    }
}

void RemoteWebRequestGuard::judgeHead()
{
    Head head;
    QString error;
    if (!RemoteHttpHead::parse(m_head, head, error)) {
        refuse({400, error});
        return;
    }
    m_head.clear();
    const Verdict verdict = m_check(head);
    if (verdict.status != 0) {
        refuse(verdict);
        return;
    }
    if (head.fields.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // The WebSocket server takes the connection over; the frame guard
        // reads on.
        disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
        enter(Phase::Stream, 0);
        return;
    }
    m_bodyLeft = head.contentLength;
    if (m_bodyLeft > 0)
        enter(Phase::Body, m_timeouts.bodyMs);
    else
        enter(Phase::Idle, m_timeouts.idleMs);
}

void RemoteWebRequestGuard::deadlinePassed()
{
    switch (m_phase) {
    case Phase::Head:
        // A browser opens spare connections it may never use: one that sent
        // nothing gets no answer it could take for its next request's.
        if (m_head.isEmpty()) {
            qDebug() << "REMOTE HTTP: closed a connection from" << m_socket->peerAddress().toString()
                     << "that sent nothing for" << m_timeouts.headMs << "ms";
            m_socket->disconnectFromHost();
        } else {
            refuse({408, tr("request head not complete within %1 ms").arg(m_timeouts.headMs)});
        }
        break;
    case Phase::Body:
        refuse({408, tr("request body not complete within %1 ms").arg(m_timeouts.bodyMs)});
        break;
    case Phase::Idle:
        qDebug() << "REMOTE HTTP: closed a connection from" << m_socket->peerAddress().toString()
                 << "idle for" << m_timeouts.idleMs << "ms";
        m_socket->disconnectFromHost();
        break;
    case Phase::Refused:
        m_socket->disconnectFromHost();
        break;
    case Phase::Stream:
        break;
    }
}

void RemoteWebRequestGuard::refuse(const Verdict &p_verdict)
{
    enter(Phase::Refused, m_timeouts.drainMs);
    qWarning() << "REMOTE HTTP: refused a request from" << m_socket->peerAddress().toString()
               << "with" << p_verdict.status << p_verdict.message;
    // Take the connection away from the HTTP server before it reads this
    // request, and drop what it buffered of it.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    m_socket->write(refusalResponse(p_verdict));
    // A refused client may still be sending its body; reading it for a
    // moment lets it see the answer instead of a reset connection.
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteWebRequestGuard::drain);
}

void RemoteWebRequestGuard::drain()
{
    const qint64 available = m_socket->bytesAvailable();
    m_drained += m_socket->skip(available);
    if (m_drained > kDrainLimit)
        m_socket->abort();
}
