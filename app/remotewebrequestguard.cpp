/*
 * Follows the byte stream of one connection, telling request heads from bodies, and answers in the
 * HTTP server's place when a head is refused. Newly arrived bytes go through inspectChunk, which
 * gathers a head in m_head, has judgeHead parse it and run the caller's check, then counts off the
 * announced body in m_bodyLeft before looking for the next head. A refusal is final for the
 * connection: m_refused stops the parsing, and what still arrives is thrown away until the socket
 * closes.
 */
#include "app/remotewebrequestguard.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
// A refused client may still be sending its body; reading it for a moment lets
// it see the answer instead of a reset connection.
constexpr int kDrainMs = 2000;
// Caps what is read from a refused client within that time; past 64 MiB drain aborts the
// connection.
constexpr qint64 kDrainLimit = 64 * 1024 * 1024;

QByteArray reasonPhrase(int p_status)
{
    switch (p_status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

} // namespace

// The socket is the guard's parent, so the guard is destroyed with it and m_socket stays valid for
// the guard's working life.
RemoteWebRequestGuard::RemoteWebRequestGuard(QTcpSocket *p_socket, Check p_check)
    : QObject(p_socket)
    , m_socket(p_socket)
    , m_check(std::move(p_check))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteWebRequestGuard::inspect);
}

// The text must end with the blank line, because its last four bytes are cut off unchecked.
// Splitting at "\n" leaves a "\r" on each line, which trimmed() removes. On false, p_head may be
// partly filled.
bool RemoteWebRequestGuard::parseHead(const QByteArray &p_text, Head &p_head, QString &p_error)
{
    const QList<QByteArray> lines = p_text.left(p_text.size() - kHeadEnd.size()).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // "GET /a HTTP/1.1" gives three parts; a doubled space gives an empty fourth and is refused.
    // The target must be a path, so "*" or a full URL fails too.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")
        || !requestLine.at(1).startsWith('/')) {
        p_error = QStringLiteral("malformed request line");
        return false;
    }
    p_head.method = requestLine.at(0);
    p_head.url = QUrl::fromEncoded(requestLine.at(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // -1 means no colon at all, 0 means an empty field name.
        if (colon <= 0) {
            p_error = QStringLiteral("malformed header line");
            return false;
        }
        p_head.fields.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Without this field contentLength stays 0, and the bytes after the head are taken as the next
    // head.
    if (p_head.fields.contains("content-length")) {
        bool ok = false;
        p_head.contentLength = p_head.fields.value("content-length").toLongLong(&ok);
        if (!ok || p_head.contentLength < 0) {
            p_error = QStringLiteral("malformed Content-Length");
            return false;
        }
    }
    return true;
}

QByteArray RemoteWebRequestGuard::refusalResponse(const Verdict &p_verdict)
{
    // The body is built first because Content-Length must count its encoded bytes, not the
    // characters of the message.
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", false}, {"error", p_verdict.message}})
                                .toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(p_verdict.status) + ' ' + reasonPhrase(p_verdict.status)
           + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void RemoteWebRequestGuard::inspect()
{
    // The server reads everything on each readyRead, so what is buffered now
    // is exactly what arrived since the last call.
    inspectChunk(m_socket->peek(m_socket->bytesAvailable()));
}

// One chunk may hold the end of a body, several whole requests or just part of a head, so the loop
// runs until the chunk is used up. With 100 body bytes due and 30 in the chunk, m_bodyLeft drops
// to 70 and the next call goes on from there.
void RemoteWebRequestGuard::inspectChunk(QByteArray p_chunk)
{
    while (!p_chunk.isEmpty() && !m_refused) {
        if (m_bodyLeft > 0) {
            const qint64 taken = qMin<qint64>(m_bodyLeft, p_chunk.size());
            m_bodyLeft -= taken;
            p_chunk.remove(0, taken);
            continue;
        }
        // Keep a little of the previous head so a terminator split across
        // chunks is still found.
        const qsizetype searchFrom = qMax<qsizetype>(0, m_head.size() - (kHeadEnd.size() - 1));
        m_head.append(p_chunk);
        p_chunk.clear();
        // With 20 bytes kept from before, the search starts at 17, so "\r\n\r" there and "\n" here
        // still match.
        const qsizetype end = m_head.indexOf(kHeadEnd, searchFrom);
        if (end < 0) {
            // Checked on the unfinished head too, or a client that never sends the blank line
            // could make m_head grow without end.
            if (m_head.size() > HeadLimit)
                refuse({431, tr("request head over %1 bytes").arg(HeadLimit)});
            return;
        }
        // Whatever follows the head goes back into the loop as body or as another request.
        p_chunk = m_head.mid(end + kHeadEnd.size());
        m_head.truncate(end + kHeadEnd.size());
        if (m_head.size() > HeadLimit) {
            refuse({431, tr("request head over %1 bytes").arg(HeadLimit)});
            return;
        }
        judgeHead();
    }
}

void RemoteWebRequestGuard::judgeHead()
{
    Head head;
    QString error;
    if (!parseHead(m_head, head, error)) {
        refuse({400, error});
        return;
    }
    // Cleared so that the next request on this connection starts with an empty buffer.
    m_head.clear();
    const Verdict verdict = m_check(head);
    if (verdict.status != 0) {
        refuse(verdict);
        return;
    }
    if (head.fields.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // The WebSocket server takes the connection over; nothing more to guard.
        disconnect(m_socket, nullptr, this, nullptr);
        return;
    }
    m_bodyLeft = head.contentLength;
}

// The order matters: readyRead is cut off first, for this guard's own inspect as well, then the
// buffer is emptied, and only then is drain connected.
void RemoteWebRequestGuard::refuse(const Verdict &p_verdict)
{
    m_refused = true;
    qWarning() << "REMOTE HTTP: refused a request from" << m_socket->peerAddress().toString()
               << "with" << p_verdict.status << p_verdict.message;
    // Take the connection away from the HTTP server before it reads this
    // request, and drop what it buffered of it.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // An open transaction keeps bytes already read so they can be restored; committing it lets
    // them go.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    m_socket->write(refusalResponse(p_verdict));
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteWebRequestGuard::drain);
    // The guard is the timer's context, so nothing fires if the connection is gone by then.
    // disconnectFromHost still sends pending output before closing.
    QTimer::singleShot(kDrainMs, this, [this] { m_socket->disconnectFromHost(); });
}

void RemoteWebRequestGuard::drain()
{
    const qint64 available = m_socket->bytesAvailable();
    m_drained += m_socket->skip(available);
    if (m_drained > kDrainLimit)
        m_socket->abort();
}
