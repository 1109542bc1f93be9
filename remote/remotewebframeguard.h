#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QTcpSocket;

// Reads the frame headers a WebSocket client sends before the WebSocket reads
// them, and closes the connection at the first frame that is not masked: a
// client must mask every frame (RFC 6455), and Qt's WebSocket server does not
// check. Qt's HTTP server drops every signal connection when it hands the
// connection over and the WebSocket reads on readyRead at once, so this
// looks at the bytes one step earlier: when the socket's read notifier
// fires, they are peeked in the kernel's buffer before Qt reads them.
class RemoteWebFrameGuard : public QObject
{
    Q_OBJECT

public:
    // p_early: bytes after the upgrade head that Qt has read already.
    RemoteWebFrameGuard(QTcpSocket *p_socket, const QByteArray &p_early);

    // A close frame with status 1002 (protocol error), as a server sends it.
    static QByteArray protocolErrorClose();

protected:
    bool eventFilter(QObject *p_watched, QEvent *p_event) override;

private:
    QByteArray peekKernel() const;
    // False at the first unmasked frame.
    bool inspect(const QByteArray &p_bytes);
    void closeConnection();

    QTcpSocket *m_socket;
    QPointer<QSocketNotifier> m_notifier;
    // Bytes left in the kernel's buffer that were inspected already.
    qsizetype m_inspectedInKernel = 0;
    QByteArray m_header;
    qsizetype m_headerSize = 2;
    quint64 m_payloadLeft = 0;
    bool m_closed = false;
};
