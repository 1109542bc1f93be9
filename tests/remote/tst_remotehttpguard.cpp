/*
 * Drives a real RemoteHttpServer over loopback sockets and checks how it treats malformed heads,
 * stalled peers, a full connection table and unmasked WebSocket frames. A test calls start(),
 * opens sockets with connectTo() and usually sends through exchange(), then compares the status
 * with the commands the fake API recorded. Server and clients share one thread, so nothing is
 * answered until a wait turns the event loop. The server and the API live for one data row, and
 * cleanup() deletes them after it.
 */
#include "remote/remotehttpserver.h"
#include "remote/remotewebgate.h"
#include "support/remotewire.h"
#include "tst_remotehttpfakeapi.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Timeouts = RemoteWebRequestGuard::Timeouts;

// Some requests below spell this value out as a literal, so a change here must be made there too.
const QByteArray kToken = "s3cret";
// 47 bytes long. Two rows below write that number by hand, and textFrame() relies on it being
// under 126.
const QByteArray kFire = R"({"command":"fire","board":0,"row":0,"column":1})";

int statusOf(const QByteArray &p_response)
{
    // The prefix is 9 characters, so "HTTP/1.1 408 ..." gives 408. An empty answer gives 0, which
    // the tests use for "closed without a response".
    return p_response.startsWith("HTTP/1.1 ") ? p_response.mid(9, 3).toInt() : 0;
}

QByteArray goodFire()
{
    return "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\nContent-Length: " + QByteArray::number(kFire.size())
           + "\r\n\r\n" + kFire;
}

// One client frame: masked as a browser sends it, or not.
QByteArray textFrame(const QByteArray &p_payload, bool p_masked)
{
    QByteArray frame;
    // Final fragment, text opcode.
    frame.append(char(0x81));
    // The length must fit in 7 bits, so at most 125 bytes of payload; beyond that the format needs
    // an extended length field. The 47 bytes of kFire give 0x2f, or 0xaf with the mask bit.
    frame.append(char((p_masked ? 0x80 : 0) | p_payload.size()));
    if (!p_masked)
        return frame + p_payload;
    const QByteArray key = QByteArray::fromHex("1a2b3c4d");
    frame += key;
    // The four key bytes repeat over the payload, so byte 5 is combined with key byte 1.
    for (qsizetype i = 0; i < p_payload.size(); ++i)
        frame.append(char(p_payload.at(i) ^ key.at(i % 4)));
    return frame;
}

int closedCount(const std::vector<std::unique_ptr<QTcpSocket>> &p_sockets)
{
    // A socket that has not connected yet would count as closed too, so callers wait for the
    // connection first.
    return int(std::count_if(p_sockets.begin(), p_sockets.end(), [](const auto &p_socket) {
        return p_socket->state() == QAbstractSocket::UnconnectedState;
    }));
}

QByteArray upgradeRequest()
{
    return "GET /api/v1/stream?token=" + kToken + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

} // namespace

class TestRemoteHttpGuard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void ambiguousHeadsNeverRunTheCommand_data();
    void ambiguousHeadsNeverRunTheCommand();
    void slowOrSilentPeersAreCutOff_data();
    void slowOrSilentPeersAreCutOff();
    void idleConnectionIsClosedAfterItsRequest();
    void slowPeersCannotLockAFreshPeerOut_data();
    void slowPeersCannotLockAFreshPeerOut();
    void unmaskedFrameClosesTheStream_data();
    void unmaskedFrameClosesTheStream();

private:
    void start(const Timeouts &p_timeouts = Timeouts());
    QByteArray exchange(QTcpSocket &p_socket, const QByteArray &p_bytes);
    std::unique_ptr<QTcpSocket> connectTo();

    FakeRemoteApi *m_api = nullptr;
    RemoteHttpServer *m_server = nullptr;
};

void TestRemoteHttpGuard::start(const Timeouts &p_timeouts)
{
    // Both are rebuilt for each data row, so the command list starts empty and no connection is
    // carried over.
    m_api = new FakeRemoteApi(this);
    m_server = new RemoteHttpServer(m_api, this);
    m_server->setTimeouts(p_timeouts);
    // Port 0 lets the system pick a free one; connectTo() asks the server for it.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, kToken));
}

void TestRemoteHttpGuard::cleanup()
{
    // The server goes first because it was built on the API pointer. Both are null if a test ended
    // before start(), and deleting null does nothing.
    delete m_server;
    m_server = nullptr;
    delete m_api;
    m_api = nullptr;
}

std::unique_ptr<QTcpSocket> TestRemoteHttpGuard::connectTo()
{
    // Returns before the connection is up. QTcpSocket buffers what is written meanwhile, so
    // exchange() can write at once.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    return socket;
}

// Sends p_bytes and turns the event loop (the server runs on this thread)
// until a whole response came or the server closed.
QByteArray TestRemoteHttpGuard::exchange(QTcpSocket &p_socket, const QByteArray &p_bytes)
{
    if (!p_bytes.isEmpty())
        p_socket.write(p_bytes);
    QByteArray received;
    // A timeout is not reported here; the caller sees it in the bytes it gets back.
    static_cast<void>(QTest::qWaitFor([&] {
        received += p_socket.readAll();
        return RemoteWire::isCompleteResponse(received) || p_socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    return received + p_socket.readAll();
}

void TestRemoteHttpGuard::ambiguousHeadsNeverRunTheCommand_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    const QByteArray length = "Content-Length: " + QByteArray::number(kFire.size());
    // No token either, yet 400 and not 401 is expected: the form of the head is judged before the
    // token.
    QTest::newRow("bare line feeds, foreign host, no token")
        << "POST /api/v1/command HTTP/1.1\nHost: evil.example\nOrigin: http://evil.example\n"
           "Content-Type: text/plain\n" + length + "\n\n" + kFire << 400;
    QTest::newRow("CRLF lines, then bare line feeds")
        << "POST /api/v1/command HTTP/1.1\r\nHost: evil.example\nOrigin: http://evil.example\n"
           "Content-Type: text/plain\n" + length + "\n\n" + kFire << 400;
    QTest::newRow("head ends in LF CRLF")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\n" + length + "\n\r\n" + kFire << 400;
    QTest::newRow("bare carriage return")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\rX-A: b\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\n" + length + "\r\n\r\n" + kFire << 400;
    // If the first length were believed, the 47 body bytes would be left over as the start of
    // another request.
    QTest::newRow("two Content-Length")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\nContent-Length: 0\r\n" + length + "\r\n\r\n" + kFire << 400;
    QTest::newRow("two Host")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n"
           "Content-Type: application/json\r\nX-OTVP-Token: " + kToken + "\r\n" + length + "\r\n\r\n" + kFire
        << 400;
    QTest::newRow("blank before the colon")
        << "POST /api/v1/command HTTP/1.1\r\nHost : evil.example\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\n" + length + "\r\n\r\n" + kFire << 400;
    QTest::newRow("folded field")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\n evil.example\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\n" + length + "\r\n\r\n" + kFire << 400;
    // The number itself is right for kFire, so only the sign can cause the refusal.
    QTest::newRow("signed Content-Length")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\nContent-Length: +47\r\n\r\n" + kFire << 400;
    QTest::newRow("two blanks in the request line")
        << "POST  /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\n" + length + "\r\n\r\n" + kFire << 400;
    // The replaced text must match goodFire() exactly; otherwise the token stays in and the row
    // gets 200.
    QTest::newRow("well formed, no token") << QByteArray(goodFire()).replace("X-OTVP-Token: s3cret\r\n", "") << 401;
    QTest::newRow("well formed") << goodFire() << 200;
}

void TestRemoteHttpGuard::ambiguousHeadsNeverRunTheCommand()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);

    start();
    auto socket = connectTo();
    const QByteArray answer = exchange(*socket, bytes);
    QCOMPARE(statusOf(answer), status);
    // A well-formed request on a new connection is served, and is the only
    // command the server ran.
    auto second = connectTo();
    QCOMPARE(statusOf(exchange(*second, goodFire())), 200);
    // Two commands for the well-formed row, its own and the second one; a refused row leaves just
    // the second.
    QCOMPARE(m_api->commands.size(), status == 200 ? 2 : 1);
}

void TestRemoteHttpGuard::slowOrSilentPeersAreCutOff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Empty: closed without an answer.
    QTest::addColumn<QString>("error");

    // Lacks the blank line that ends a head, so the row that sends it alone stays incomplete.
    const QByteArray head = "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                            "X-OTVP-Token: " + kToken + "\r\n";
    QTest::newRow("silent from the start") << QByteArray() << QString();
    QTest::newRow("head never ends") << head << "head not complete";
    // Promises 47 bytes and sends 10.
    QTest::newRow("body shorter than its length") << head + "Content-Length: 47\r\n\r\n{\"command\"" << "body not complete";
}

void TestRemoteHttpGuard::slowOrSilentPeersAreCutOff()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    Timeouts timeouts;
    // Short enough to expire quickly, while the 10000 ms waits below are only upper bounds.
    timeouts.headMs = 50;
    timeouts.bodyMs = 50;
    timeouts.drainMs = 50;
    start(timeouts);
    auto socket = connectTo();
    // Must exist before exchange(), which may already see the disconnect; a later spy would miss
    // the signal.
    QSignalSpy closed(socket.get(), &QTcpSocket::disconnected);
    const QByteArray answer = exchange(*socket, bytes);
    QCOMPARE(statusOf(answer), error.isEmpty() ? 0 : 408);
    // Holds for any answer in the row without an error text, so there the status of 0 is the real
    // check.
    QVERIFY2(answer.contains(error.toUtf8()), answer.constData());
    QVERIFY(closed.size() == 1 || closed.wait(10000));
    QVERIFY(m_api->commands.isEmpty());
    // The server may drop its record a little after the client sees the close, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
}

void TestRemoteHttpGuard::idleConnectionIsClosedAfterItsRequest()
{
    Timeouts timeouts;
    // Only the idle time is shortened, so the request itself runs under the default deadlines.
    timeouts.idleMs = 50;
    start(timeouts);
    auto socket = connectTo();
    QSignalSpy closed(socket.get(), &QTcpSocket::disconnected);
    QCOMPARE(statusOf(exchange(*socket, goodFire())), 200);
    QVERIFY(closed.size() == 1 || closed.wait(10000));
    QCOMPARE(m_api->commands.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
}

void TestRemoteHttpGuard::slowPeersCannotLockAFreshPeerOut_data()
{
    QTest::addColumn<QByteArray>("slowBytes");

    QTest::newRow("silent connections") << QByteArray();
    // Cut inside the Host value; nothing more follows.
    QTest::newRow("heads sent a few bytes at a time") << QByteArray("POST /api/v1/command HTTP/1.1\r\nHost: 127.");
    QTest::newRow("bodies shorter than their length")
        << "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "X-OTVP-Token: " + kToken + "\r\nContent-Length: 60000\r\n\r\n{";
}

void TestRemoteHttpGuard::slowPeersCannotLockAFreshPeerOut()
{
    QFETCH(QByteArray, slowBytes);

    // The deadlines are far off: the limit's own rule must make room.
    start();
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 3 * RemoteWebGate::ConnectionLimit; ++i) {
        // Kept in the vector so that the client side never closes: each disconnect counted below
        // comes from the server.
        slow.push_back(connectTo());
        QVERIFY2(slow.back()->waitForConnected(10000), qPrintable(QString::number(i)));
        if (!slowBytes.isEmpty())
            slow.back()->write(slowBytes);
        // Let the server take each one, as a peer opening them one by one:
        // past the limit, each new one closes the longest waiting one.
        const int over = qMax(0, i + 1 - RemoteWebGate::ConnectionLimit);
        // Were the limit 4, the sixth connection (i = 5) would have to leave 4 open and 2 closed.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnections() == qMin(i + 1, RemoteWebGate::ConnectionLimit)
                                     && closedCount(slow) == over, 10000);
    }
    // The count alone does not tell which ones were closed. After three times the limit, the
    // oldest two thirds must be gone.
    QVERIFY(std::all_of(slow.begin(), slow.begin() + 2 * RemoteWebGate::ConnectionLimit,
                        [](const auto &p_socket) { return p_socket->state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(m_server->openConnections(), RemoteWebGate::ConnectionLimit);
    // The table is full when the first round starts, so that peer is served only if a waiting one
    // gives way.
    for (int round = 0; round < 3; ++round) {
        auto fresh = connectTo();
        QCOMPARE(statusOf(exchange(*fresh, goodFire())), 200);
    }
    QCOMPARE(m_api->commands.size(), 3);
    QVERIFY(m_server->openConnections() <= RemoteWebGate::ConnectionLimit);
}

void TestRemoteHttpGuard::unmaskedFrameClosesTheStream_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("withTheHandshake");

    QTest::newRow("masked frame runs") << true << false;
    QTest::newRow("unmasked frame") << false << false;
    QTest::newRow("unmasked frame sent with the handshake") << false << true;
}

void TestRemoteHttpGuard::unmaskedFrameClosesTheStream()
{
    QFETCH(bool, masked);
    QFETCH(bool, withTheHandshake);

    start();
    auto socket = connectTo();
    QSignalSpy closed(socket.get(), &QTcpSocket::disconnected);
    const QByteArray frame = textFrame(kFire, masked);
    // One write, so the frame follows directly behind the upgrade request, before the client has
    // seen any answer.
    socket->write(upgradeRequest() + (withTheHandshake ? frame : QByteArray()));
    QByteArray received;
    // The switch, then the state as the stream's first message.
    QTRY_VERIFY_WITH_TIMEOUT((received += socket->readAll(), received.contains("\"type\":\"state\"")
                              || socket->state() == QAbstractSocket::UnconnectedState), 10000);
    // With the frame sent along, the stream may already be closed here, so the switch is checked
    // only in the other rows.
    if (!withTheHandshake) {
        QVERIFY(received.startsWith("HTTP/1.1 101"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streamClientCount(), 1, 10000);
        // Drops the handshake and the state message, so the checks below see only what answers the
        // frame.
        received.clear();
        socket->write(frame);
    }
    if (masked) {
        QTRY_VERIFY_WITH_TIMEOUT((received += socket->readAll(), received.contains("\"type\":\"reply\"")), 10000);
        QCOMPARE(m_api->commands.size(), 1);
    } else {
        QVERIFY(closed.size() == 1 || closed.wait(10000));
        // A close frame with 1002, protocol error.
        received += socket->readAll();
        // 0x88 is a final close frame, 02 its payload length and 03ea the code 1002 in network
        // byte order.
        QVERIFY2(received.contains(QByteArray::fromHex("880203ea")), received.toHex().constData());
        // The server has turned its loop since; nothing ran.
        auto other = connectTo();
        // A full round trip on another connection gives a wrongly accepted command time to show up
        // in the list.
        QCOMPARE(statusOf(exchange(*other, "GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-OTVP-Token: s3cret\r\n\r\n")), 200);
        QVERIFY(m_api->commands.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streamClientCount(), 0, 10000);
    }
}

// Supplies a QCoreApplication, whose event loop the sockets and timers need, without any GUI.
QTEST_GUILESS_MAIN(TestRemoteHttpGuard)
#include "tst_remotehttpguard.moc"
