#pragma once

#include "remote/remotehttphead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

// Reads each request head on one connection before Qt's HTTP server does, so
// that an ambiguous head, a body over the limit, a missing token or a foreign
// origin is refused before any of the body is buffered (Qt 6.4's server keeps
// a whole request in memory and has no size limit). It is connected to
// readyRead ahead of the server and only peeks; the server still reads every
// byte itself. It also gives each head and body a deadline and an idle
// connection a timeout, so slow or silent peers cannot hold a connection.
class RemoteWebRequestGuard : public QObject
{
    Q_OBJECT

public:
    using Head = RemoteHttpHead;

    // status 0 lets the request through.
    struct Verdict
    {
        int status = 0;
        QString message;
    };

    struct Timeouts
    {
        // From a connection's start, or a head's first byte, to its blank line.
        int headMs = 10000;
        // From the head's end to the body's last byte.
        int bodyMs = 10000;
        // Between requests on a kept-alive connection.
        int idleMs = 30000;
        // How long a refused client may go on sending before it is cut off.
        int drainMs = 2000;
    };

    enum class Phase { Head, Body, Idle, Stream, Refused };

    using Check = std::function<Verdict(const Head &p_head)>;

    static constexpr qsizetype HeadLimit = 16 * 1024;

    RemoteWebRequestGuard(QTcpSocket *p_socket, Check p_check, const Timeouts &p_timeouts);

    static QByteArray refusalResponse(const Verdict &p_verdict);

    Phase phase() const { return m_phase; }
    // Since when the connection is in its phase (monotonic, for picking the oldest).
    qint64 phaseStartedMs() const { return m_phaseStarted.msecsSinceReference(); }
    QTcpSocket *socket() const { return m_socket; }

private:
    void inspect();
    void inspectChunk(QByteArray p_chunk);
    void judgeHead();
    void enter(Phase p_phase, int p_deadlineMs);
    void deadlinePassed();
    void refuse(const Verdict &p_verdict);
    void drain();

    QTcpSocket *m_socket;
    Check m_check;
    Timeouts m_timeouts;
    QTimer *m_deadline;
    QElapsedTimer m_phaseStarted;
    Phase m_phase = Phase::Head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_drained = 0;
};
