/*
 * Follows the frames of a WebSocket client through the raw bytes and cuts the connection at one
 * without a mask. The event filter on the socket's read notifier peeks at the kernel's buffer,
 * passes the new bytes to inspect(), and only then hands the event to Qt. inspect() is a small
 * state machine whose place in the current frame lives in members, so a frame may be split over
 * many reads. For that reason bytes must reach it in order and once.
 */
#include "remote/remotewebframeguard.h"

#include <QDebug>
#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/ioctl.h>
#include <sys/socket.h>

RemoteWebFrameGuard::RemoteWebFrameGuard(QTcpSocket *p_socket, const QByteArray &p_early)
    : QObject(p_socket)
    , m_socket(p_socket)
{
    for (QSocketNotifier *notifier : m_socket->findChildren<QSocketNotifier *>()) {
        if (notifier->type() == QSocketNotifier::Read)
            m_notifier = notifier;
    }
    if (!m_notifier) {
        qWarning() << "REMOTE HTTP: closed a stream whose frames cannot be checked";
        m_closed = true;
        // Put off to the event loop, so the code that is creating this guard returns before the
        // socket is aborted.
        QTimer::singleShot(0, m_socket, &QTcpSocket::abort);
        return;
    }
    m_notifier->installEventFilter(this);
    // A frame that came with the handshake cannot be held back any more:
    // the connection is closed before the WebSocket reads on.
    if (!inspect(p_early))
        QTimer::singleShot(0, this, &RemoteWebFrameGuard::closeConnection);
}

QByteArray RemoteWebFrameGuard::protocolErrorClose()
{
    return QByteArray::fromHex("880203ea");
}

bool RemoteWebFrameGuard::eventFilter(QObject *p_watched, QEvent *p_event)
{
    if (p_watched != m_notifier || p_event->type() != QEvent::SockAct)
        return false;
    // Swallowing the event keeps Qt from reading anything after the close.
    if (m_closed)
        return true;
    const QByteArray waiting = peekKernel();
    // With 50 bytes waiting and m_inspectedInKernel at 20, only the last 30 are inspected; bytes
    // fed twice would be taken for the next part of the frame.
    if (!inspect(waiting.mid(m_inspectedInKernel))) {
        closeConnection();
        return true;
    }
    // Let Qt read now, and learn what it left behind.
    m_notifier->removeEventFilter(this);
    // The cast is needed because event() is public in QObject but protected in QSocketNotifier.
    static_cast<QObject *>(m_notifier.data())->event(p_event);
    // Handling the event may destroy the notifier, which sets the QPointer to null.
    if (m_notifier) {
        m_notifier->installEventFilter(this);
        m_inspectedInKernel = peekKernel().size();
    }
    return true;
}

QByteArray RemoteWebFrameGuard::peekKernel() const
{
    const int descriptor = int(m_socket->socketDescriptor());
    int waiting = 0;
    // When the peer closes there is nothing to peek at; the empty result passes inspect(), and Qt
    // gets the event to handle the closing.
    if (descriptor < 0 || ::ioctl(descriptor, FIONREAD, &waiting) != 0 || waiting <= 0)
        return QByteArray();
    QByteArray bytes(waiting, Qt::Uninitialized);
    // MSG_PEEK leaves the bytes in place for Qt to read.
    const ssize_t peeked = ::recv(descriptor, bytes.data(), size_t(waiting), MSG_PEEK | MSG_DONTWAIT);
    bytes.resize(qMax<ssize_t>(0, peeked));
    return bytes;
}

bool RemoteWebFrameGuard::inspect(const QByteArray &p_bytes)
{
    qsizetype at = 0;
    while (at < p_bytes.size()) {
        if (m_payloadLeft > 0) {
            const quint64 taken = qMin<quint64>(m_payloadLeft, quint64(p_bytes.size() - at));
            m_payloadLeft -= taken;
            at += qsizetype(taken);
            continue;
        }
        const qsizetype taken = qMin<qsizetype>(m_headerSize - m_header.size(), p_bytes.size() - at);
        m_header.append(p_bytes.mid(at, taken));
        at += taken;
        if (m_header.size() < m_headerSize)
            continue;
        const uchar second = uchar(m_header.at(1));
        // The mask bit is in the second byte, so a frame is refused before its length or payload
        // has arrived.
        if (!(second & 0x80))
            return false;
        const int length7 = second & 0x7f;
        // Two fixed bytes, the longer length if there is one, and four bytes of mask key: 6 for a
        // payload of 5 bytes, 8 for length code 126, 14 for 127.
        const qsizetype full = 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + 4;
        // The first two bytes only tell how long the header is; the loop then collects the rest
        // and comes through here again.
        if (m_headerSize < full) {
            m_headerSize = full;
            continue;
        }
        if (length7 == 126)
            m_payloadLeft = qFromBigEndian<quint16>(m_header.constData() + 2);
        else if (length7 == 127)
            m_payloadLeft = qFromBigEndian<quint64>(m_header.constData() + 2);
        else
            m_payloadLeft = quint64(length7);
        m_header.clear();
        m_headerSize = 2;
    }
    return true;
}

void RemoteWebFrameGuard::closeConnection()
{
    if (m_closed && !m_socket->isOpen())
        return;
    m_closed = true;
    qWarning() << "REMOTE HTTP: closed the stream from" << m_socket->peerAddress().toString()
               << "at an unmasked client frame";
    const QByteArray close = protocolErrorClose();
    const int descriptor = int(m_socket->socketDescriptor());
    // Written straight to the descriptor, because abort() throws away what is still in the
    // socket's own write buffer.
    if (descriptor >= 0)
        ::send(descriptor, close.constData(), size_t(close.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    m_socket->abort();
}
