#include "remote/remotehttpserver.h"
#include "remote/remotewebgate.h"
#include "support/remotewire.h"
#include "tst_remotehttpfakeapi.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

namespace {

struct Answer
{
    int status = 0;
    QJsonObject body;
    QByteArray contentType;
};

using Fields = QList<QPair<QByteArray, QByteArray>>;

QJsonObject parseObject(const QByteArray &p_text)
{
    return QJsonDocument::fromJson(p_text).object();
}

// Every debug line while a test records them, to show what is and is not logged.
QStringList *s_lines = nullptr;
QtMessageHandler s_previousHandler = nullptr;

void recordLine(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_text)
{
    if (s_lines)
        s_lines->append(p_text);
    if (s_previousHandler)
        s_previousHandler(p_type, p_context, p_text);
}

} // namespace

class TestRemoteHttp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateIsServedAsJson();
    void pageIsServed();
    void commandsReachTheApi_data();
    void commandsReachTheApi();
    void badRequestsChangeNothing_data();
    void badRequestsChangeNothing();
    void wireFaultsAreRefusedBeforeTheBody_data();
    void wireFaultsAreRefusedBeforeTheBody();
    void hugeBodyGets413();
    void keptAliveConnectionCarriesSeveralRequests();
    void connectionsOverTheLimitAreClosed();
    void gateRules_data();
    void gateRules();
    void tokenIsRequiredOnASecondAddress();
    void noTokenOffLoopbackRefusesToListen();
    void tokenIsNeverLogged();
    void streamSendsStateThenChanges();
    void streamCarriesCommands_data();
    void streamCarriesCommands();
    void streamOnAnotherPathIsRefused();
    void streamMessageOverTheLimitClosesTheStream();
    void closeEndsTheStream();

private:
    Answer request(const QByteArray &p_method, const QString &p_path, const QByteArray &p_body = {},
                   const Fields &p_fields = {{"Content-Type", "application/json"}},
                   const QString &p_host = QStringLiteral("127.0.0.1"));
    Answer rawRequest(const QByteArray &p_bytes);
    QUrl url(const QString &p_path, const QString &p_scheme = QStringLiteral("http")) const;

    FakeRemoteApi *m_api = nullptr;
    RemoteHttpServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

void TestRemoteHttp::init()
{
    m_api = new FakeRemoteApi(this);
    m_server = new RemoteHttpServer(m_api, this);
    m_network = new QNetworkAccessManager(this);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, QByteArray()));
    QVERIFY(m_server->serverPort() != 0);
}

void TestRemoteHttp::cleanup()
{
    delete m_network;
    delete m_server;
    delete m_api;
}

QUrl TestRemoteHttp::url(const QString &p_path, const QString &p_scheme) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(p_scheme).arg(m_server->serverPort()).arg(p_path));
}

Answer TestRemoteHttp::request(const QByteArray &p_method, const QString &p_path, const QByteArray &p_body,
                               const Fields &p_fields, const QString &p_host)
{
    QUrl target = url(p_path);
    target.setHost(p_host);
    QNetworkRequest request(target);
    for (const auto &field : p_fields)
        request.setRawHeader(field.first, field.second);
    QNetworkReply *reply = m_network->sendCustomRequest(request, p_method, p_body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = parseObject(reply->readAll());
    reply->deleteLater();
    return answer;
}

Answer TestRemoteHttp::rawRequest(const QByteArray &p_bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    socket.write(p_bytes);
    QByteArray received;
    // The server runs on this thread: wait with the event loop turning.
    QTest::qWaitFor([&] {
        received += socket.readAll();
        return RemoteWire::isCompleteResponse(received);
    }, 10000);
    Answer answer;
    answer.status = received.mid(9, 3).toInt();
    answer.body = parseObject(received.mid(received.indexOf("\r\n\r\n") + 4));
    return answer;
}

void TestRemoteHttp::stateIsServedAsJson()
{
    const Answer answer = request("GET", "/api/v1/state");
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.contentType.startsWith("application/json"));
    QCOMPARE(answer.body, m_api->state());
    QVERIFY(m_api->commands.isEmpty());
}

void TestRemoteHttp::pageIsServed()
{
    QNetworkReply *reply = m_network->get(QNetworkRequest(url("/")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
    const QByteArray page = reply->readAll();
    QVERIFY(page.contains("/api/v1/stream"));
    // Self-contained: nothing loaded from elsewhere.
    QVERIFY(!page.contains("src=\"http"));
    QVERIFY(!page.contains("href=\"http"));
    reply->deleteLater();
}

void TestRemoteHttp::commandsReachTheApi_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject fire{{"command", "fire"}, {"board", 0}, {"row", 1}, {"column", 2}};
    QTest::newRow("fire by position") << "/api/v1/command"
        << QByteArray(R"({"command":"fire","board":0,"row":1,"column":2})") << 200 << fire;
    QTest::newRow("fire by name") << "/api/v1/command"
        << QByteArray(R"({"command":"fire","boardName":"News","title":"Opener"})") << 200
        << QJsonObject{{"command", "fire"}, {"boardName", "News"}, {"title", "Opener"}};
    QTest::newRow("fire by key") << "/api/v1/command" << QByteArray(R"({"command":"fire","key":"F5"})")
        << 200 << QJsonObject{{"command", "fire"}, {"key", "F5"}};
    QTest::newRow("fire route") << "/api/v1/pad/fire" << QByteArray(R"({"board":0,"row":1,"column":2})")
        << 200 << fire;
    QTest::newRow("stop route, empty body") << "/api/v1/program/stop" << QByteArray() << 200
        << QJsonObject{{"command", "stop"}};
    QTest::newRow("emergency route") << "/api/v1/emergency" << QByteArray("{}") << 200
        << QJsonObject{{"command", "emergency"}};
    QTest::newRow("colour bars route") << "/api/v1/colorbars" << QByteArray() << 200
        << QJsonObject{{"command", "colorbars"}};
    QTest::newRow("playlist route") << "/api/v1/playlist/start" << QByteArray(R"({"board":1,"number":2})")
        << 200 << QJsonObject{{"command", "playlist"}, {"board", 1}, {"number", 2}};
    QTest::newRow("select board route") << "/api/v1/board/select"
        << QByteArray(R"({"command":"selectBoard","board":2})") << 200
        << QJsonObject{{"command", "selectBoard"}, {"board", 2}};
    // The API's refusals pass through with their status.
    QTest::newRow("no such pad") << "/api/v1/pad/fire" << QByteArray(R"({"board":0,"row":9,"column":0})")
        << 404 << QJsonObject{{"command", "fire"}, {"board", 0}, {"row", 9}, {"column", 0}};
    QTest::newRow("desk locked") << "/api/v1/program/stop" << QByteArray() << 423
        << QJsonObject{{"command", "stop"}};
    QTest::newRow("too many") << "/api/v1/emergency" << QByteArray() << 429
        << QJsonObject{{"command", "emergency"}};
}

void TestRemoteHttp::commandsReachTheApi()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, apiStatus);
    QFETCH(QJsonObject, expected);

    const QJsonObject apiBody = apiStatus == 200 ? QJsonObject{{"ok", true}}
                                                 : QJsonObject{{"ok", false}, {"error", "refused"}};
    m_api->reply = {apiStatus, apiBody};
    const Answer answer = request("POST", path, body);
    QCOMPARE(answer.status, apiStatus);
    QCOMPARE(answer.body, apiBody);
    QCOMPARE(m_api->commands.size(), 1);
    QCOMPARE(m_api->commands.first().first, expected);
    QVERIFY2(QRegularExpression("^http 127\\.0\\.0\\.1:\\d+$").match(m_api->commands.first().second).hasMatch(),
             qPrintable(m_api->commands.first().second));
}

void TestRemoteHttp::badRequestsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const Fields json{{"Content-Type", "application/json"}};
    const QString local = QStringLiteral("127.0.0.1");
    QTest::newRow("invalid JSON") << QByteArray("POST") << "/api/v1/command" << QByteArray("{\"command\":")
        << json << local << 400 << "invalid JSON";
    QTest::newRow("array body") << QByteArray("POST") << "/api/v1/command" << QByteArray("[1,2]") << json
        << local << 400 << "JSON object";
    QTest::newRow("command is a number") << QByteArray("POST") << "/api/v1/command"
        << QByteArray(R"({"command":5})") << json << local << 400 << "\"command\" must be a string";
    QTest::newRow("command missing") << QByteArray("POST") << "/api/v1/command" << QByteArray(R"({"board":0})")
        << json << local << 400 << "\"command\" must be a string";
    QTest::newRow("route and command disagree") << QByteArray("POST") << "/api/v1/program/stop"
        << QByteArray(R"({"command":"emergency"})") << json << local << 400 << "runs \"stop\"";
    QTest::newRow("unknown route") << QByteArray("POST") << "/api/v1/nothing" << QByteArray("{}") << json
        << local << 404 << "no route";
    QTest::newRow("unknown page") << QByteArray("GET") << "/favicon.ico" << QByteArray() << Fields() << local
        << 404 << "no route";
    QTest::newRow("wrong method") << QByteArray("GET") << "/api/v1/command" << QByteArray() << Fields()
        << local << 405 << "not allowed";
    QTest::newRow("plain text body") << QByteArray("POST") << "/api/v1/program/stop" << QByteArray("{}")
        << Fields{{"Content-Type", "text/plain"}} << local << 415 << "application/json";
    QTest::newRow("foreign origin") << QByteArray("POST") << "/api/v1/program/stop" << QByteArray("{}")
        << Fields{{"Content-Type", "application/json"}, {"Origin", "http://example.org"}} << local << 403
        << "other origins";
    QTest::newRow("duplicate key") << QByteArray("POST") << "/api/v1/command"
        << QByteArray(R"({"command":"fire","board":0,"row":0,"column":1,"column":2})") << json << local << 400
        << "\"column\" is given twice";
    QTest::newRow("duplicate command, one escaped") << QByteArray("POST") << "/api/v1/command"
        << QByteArray(R"({"command":"stop","comm\u0061nd":"emergency"})") << json << local << 400
        << "\"command\" is given twice";
    QTest::newRow("host not loopback") << QByteArray("POST") << "/api/v1/program/stop" << QByteArray("{}")
        << json << QStringLiteral("localhost.example.org") << 403 << "loopback Host";
}

void TestRemoteHttp::badRequestsChangeNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(Fields, fields);
    QFETCH(QString, host);
    QFETCH(int, status);
    QFETCH(QString, error);

    Fields allFields = fields;
    if (host != QLatin1String("127.0.0.1"))
        allFields.append({"Host", QStringLiteral("%1:%2").arg(host).arg(m_server->serverPort()).toLatin1()});
    const Answer answer = request(method, path, body, allFields);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.value("ok"), QJsonValue(false));
    QVERIFY2(answer.body.value("error").toString().contains(error), qPrintable(answer.body.value("error").toString()));
    QVERIFY(m_api->commands.isEmpty());
}

void TestRemoteHttp::wireFaultsAreRefusedBeforeTheBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    const QByteArray post = "POST /api/v1/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // Only the head is sent: the answer comes without waiting for the body.
    QTest::newRow("declared body over the limit") << post + "Content-Length: 104857600\r\n\r\n" << 413;
    QTest::newRow("chunked body") << post + "Transfer-Encoding: chunked\r\n\r\n" << 411;
    QTest::newRow("negative length") << post + "Content-Length: -5\r\n\r\n" << 400;
    QTest::newRow("malformed request line") << QByteArray("HELLO\r\nHost: 127.0.0.1\r\n\r\n") << 400;
    QTest::newRow("head over the limit") << post + "X-Filler: " + QByteArray(20000, 'x') << 431;
}

void TestRemoteHttp::wireFaultsAreRefusedBeforeTheBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);

    const Answer answer = rawRequest(bytes);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.value("ok"), QJsonValue(false));
    QVERIFY(!answer.body.value("error").toString().isEmpty());
    QVERIFY(m_api->commands.isEmpty());
}

void TestRemoteHttp::hugeBodyGets413()
{
    // A real client sending all of a 4 MiB body still reads the refusal.
    QByteArray body = R"({"command":"stop","filler":")" + QByteArray(4 * 1024 * 1024, 'x') + R"("})";
    const Answer answer = request("POST", "/api/v1/command", body);
    QCOMPARE(answer.status, 413);
    QVERIFY(answer.body.value("error").toString().contains(QString::number(RemoteWebGate::BodyLimit)));
    QVERIFY(m_api->commands.isEmpty());
    // The server still answers afterwards.
    QCOMPARE(request("GET", "/api/v1/state").status, 200);
}

void TestRemoteHttp::keptAliveConnectionCarriesSeveralRequests()
{
    // The guard follows request boundaries, so the second request's head is
    // checked too, and a body that looks like a head is not taken for one.
    const QByteArray trickBody = "GET / HTTP/1.1\r\n\r\n";
    const QByteArray first = "POST /api/v1/program/stop HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(trickBody.size()) + "\r\n\r\n" + trickBody;
    const QByteArray second = "GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray third = "POST /api/v1/program/stop HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QByteArray received;
    socket.write(first);
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), received.contains("\"error\"")), 10000);
    QVERIFY(received.startsWith("HTTP/1.1 400"));  // the body is not JSON
    socket.write(second);
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), received.contains("\"boards\"")), 10000);
    socket.write(third);
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), received.contains("HTTP/1.1 415")), 10000);
    QVERIFY(m_api->commands.isEmpty());
}

void TestRemoteHttp::connectionsOverTheLimitAreClosed()
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < RemoteWebGate::ConnectionLimit; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        // One at a time, so the first is the one that waited longest.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), i + 1, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(held.begin(), held.end(),
                                         [](const auto &p_socket) { return p_socket->state() == QAbstractSocket::ConnectedState; }),
                             10000);
    // One more takes the place of the one that waited longest.
    QSignalSpy oldestClosed(held.front().get(), &QTcpSocket::disconnected);
    QCOMPARE(rawRequest("GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 200);
    QVERIFY(oldestClosed.size() == 1 || oldestClosed.wait(10000));
    // Every other held connection is still served.
    held.back()->write("GET /api/v1/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += held.back()->readAll(), RemoteWire::isCompleteResponse(received)), 10000);
    QVERIFY(received.startsWith("HTTP/1.1 200"));
    QVERIFY(m_server->openConnections() <= RemoteWebGate::ConnectionLimit);
}

void TestRemoteHttp::gateRules_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<int>("status");

    const Fields lanHost{{"host", "192.0.2.2:7373"}};
    QTest::newRow("lan, no token sent") << QByteArray("GET") << QByteArray("/api/v1/state") << lanHost
        << QByteArray("s3cret") << false << 401;
    QTest::newRow("lan, wrong token of the same length") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "192.0.2.2:7373"}, {"x-otvp-token", "s3creT"}} << QByteArray("s3cret") << false << 401;
    QTest::newRow("lan, token prefix") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "192.0.2.2:7373"}, {"x-otvp-token", "s3c"}} << QByteArray("s3cret") << false << 401;
    QTest::newRow("lan, token header") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "192.0.2.2:7373"}, {"x-otvp-token", "s3cret"}} << QByteArray("s3cret") << false << 0;
    QTest::newRow("lan, token query") << QByteArray("GET") << QByteArray("/api/v1/stream?token=s3cret")
        << lanHost << QByteArray("s3cret") << false << 0;
    QTest::newRow("lan, wrong token query") << QByteArray("GET") << QByteArray("/api/v1/stream?token=nope")
        << lanHost << QByteArray("s3cret") << false << 401;
    QTest::newRow("loopback, no token set") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "127.0.0.1:7373"}} << QByteArray() << true << 0;
    QTest::newRow("loopback by name") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "localhost:7373"}} << QByteArray() << true << 0;
    QTest::newRow("loopback v6") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "[::1]:7373"}} << QByteArray() << true << 0;
    QTest::newRow("loopback, rebound name") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "attacker.example:7373"}} << QByteArray() << true << 403;
    QTest::newRow("loopback, no host") << QByteArray("GET") << QByteArray("/api/v1/state") << Fields()
        << QByteArray() << true << 403;
    QTest::newRow("same origin") << QByteArray("GET") << QByteArray("/api/v1/stream")
        << Fields{{"host", "127.0.0.1:7373"}, {"origin", "http://127.0.0.1:7373"}} << QByteArray() << true << 0;
    QTest::newRow("other port origin") << QByteArray("GET") << QByteArray("/api/v1/stream")
        << Fields{{"host", "127.0.0.1:7373"}, {"origin", "http://127.0.0.1:8080"}} << QByteArray() << true << 403;
    QTest::newRow("opaque origin") << QByteArray("GET") << QByteArray("/api/v1/stream")
        << Fields{{"host", "127.0.0.1:7373"}, {"origin", "null"}} << QByteArray() << true << 403;
    QTest::newRow("upgrade off the stream") << QByteArray("GET") << QByteArray("/api/v1/state")
        << Fields{{"host", "127.0.0.1:7373"}, {"upgrade", "websocket"}} << QByteArray() << true << 404;
}

void TestRemoteHttp::gateRules()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(Fields, fields);
    QFETCH(QByteArray, token);
    QFETCH(bool, loopback);
    QFETCH(int, status);

    RemoteWebRequestGuard::Head head;
    head.method = method;
    head.url = QUrl::fromEncoded(target);
    for (const auto &field : fields)
        head.fields.insert(field.first, field.second);
    QCOMPARE(RemoteWebGate::check(head, token, loopback).status, status);
}

void TestRemoteHttp::tokenIsRequiredOnASecondAddress()
{
    QHostAddress lan;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            lan = address;
            break;
        }
    if (lan.isNull())
        QSKIP("no local address besides loopback; gateRules covers the check");
    QVERIFY(m_server->listen(lan, 0, "s3cret"));
    const QString host = lan.toString();

    QCOMPARE(request("GET", "/api/v1/state", {}, {}, host).status, 401);
    QCOMPARE(request("GET", "/api/v1/state", {}, {{"X-OTVP-Token", "s3creT"}}, host).status, 401);
    QCOMPARE(request("POST", "/api/v1/program/stop", {}, {{"Content-Type", "application/json"}}, host).status, 401);
    QVERIFY(m_api->commands.isEmpty());
    QCOMPARE(request("GET", "/api/v1/state", {}, {{"X-OTVP-Token", "s3cret"}}, host).status, 200);
    QCOMPARE(request("POST", "/api/v1/program/stop", {},
                     {{"Content-Type", "application/json"}, {"X-OTVP-Token", "s3cret"}}, host).status, 200);
    QCOMPARE(m_api->commands.size(), 1);

    const QString stream = QStringLiteral("ws://%1:%2/api/v1/stream").arg(host).arg(m_server->serverPort());
    QWebSocket refused;
    QSignalSpy refusedClosed(&refused, &QWebSocket::disconnected);
    QSignalSpy refusedConnected(&refused, &QWebSocket::connected);
    refused.open(QUrl(stream + "?token=wrong"));
    QVERIFY(refusedClosed.wait(10000));
    QCOMPARE(refusedConnected.size(), 0);

    QWebSocket client;
    QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(stream + "?token=s3cret"));
    QVERIFY(messages.wait(10000));
    QCOMPARE(parseObject(messages.first().first().toByteArray()).value("type"), QJsonValue("state"));
}

void TestRemoteHttp::noTokenOffLoopbackRefusesToListen()
{
    QVERIFY(!m_server->listen(QHostAddress::Any, 0, QByteArray()));
    QVERIFY(!m_server->isListening());
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, QByteArray()));
}

void TestRemoteHttp::tokenIsNeverLogged()
{
    QStringList lines;
    s_lines = &lines;
    s_previousHandler = qInstallMessageHandler(recordLine);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, "T0k3nValue"));
    const int refused = request("GET", "/api/v1/state", {}, {{"X-OTVP-Token", "Wr0ngValue"}}).status;
    const int accepted = request("POST", "/api/v1/program/stop", {},
                                 {{"Content-Type", "application/json"}, {"X-OTVP-Token", "T0k3nValue"}}).status;
    const int queried = request("GET", "/api/v1/state?token=T0k3nValue", {}, {}).status;
    qInstallMessageHandler(s_previousHandler);
    s_lines = nullptr;

    QCOMPARE(refused, 401);
    QCOMPARE(accepted, 200);
    QCOMPARE(queried, 200);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(!line.contains("T0k3nValue"), qPrintable(line));
        QVERIFY2(!line.contains("Wr0ngValue"), qPrintable(line));
    }
    QVERIFY(lines.filter(QRegularExpression("^REMOTE HTTP: command \"stop\" from \"http 127\\.0\\.0\\.1:\\d+\"$"))
                .size() == 1);
}

void TestRemoteHttp::streamSendsStateThenChanges()
{
    QWebSocket client;
    QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
    client.open(url("/api/v1/stream", "ws"));
    QVERIFY(messages.wait(10000));
    const QJsonObject first = parseObject(messages.takeFirst().first().toByteArray());
    QCOMPARE(first.value("type"), QJsonValue("state"));
    QCOMPARE(first.value("state").toObject(), m_api->state());
    QCOMPARE(m_server->streamClientCount(), 1);

    const QJsonObject changes{{"program", QJsonObject{{"owner", "emergency"}, {"remainingMs", 0}}}};
    emit m_api->stateChanged(changes);
    emit m_api->stateChanged(QJsonObject{{"clock", "12:00:01"}});
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 10000);
    QCOMPARE(parseObject(messages.at(0).first().toByteArray()),
             (QJsonObject{{"type", "changes"}, {"changes", changes}}));
    QCOMPARE(parseObject(messages.at(1).first().toByteArray()).value("changes").toObject().value("clock"),
             QJsonValue("12:00:01"));
}

void TestRemoteHttp::streamCarriesCommands_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("fire") << R"({"id":7,"command":"fire","board":0,"row":1,"column":2})" << 200
        << QJsonObject{{"command", "fire"}, {"board", 0}, {"row", 1}, {"column", 2}};
    QTest::newRow("invalid JSON") << R"({"id":7,"command")" << 400 << QJsonObject();
    QTest::newRow("no command") << R"({"id":7,"board":1})" << 400 << QJsonObject();
    QTest::newRow("not an object") << R"("stop")" << 400 << QJsonObject();
    QTest::newRow("duplicate key") << R"({"id":7,"command":"fire","board":0,"row":1,"column":2,"row":0})" << 400
        << QJsonObject();
}

void TestRemoteHttp::streamCarriesCommands()
{
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QJsonObject, expected);

    QWebSocket client;
    QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
    client.open(url("/api/v1/stream", "ws"));
    QVERIFY(messages.wait(10000));
    messages.clear();
    client.sendTextMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
    const QJsonObject reply = parseObject(messages.first().first().toByteArray());
    QCOMPARE(reply.value("type"), QJsonValue("reply"));
    QCOMPARE(reply.value("status").toInt(), status);
    if (status != 200) {
        QVERIFY(m_api->commands.isEmpty());
        QVERIFY(!reply.value("body").toObject().value("error").toString().isEmpty());
        return;
    }
    QCOMPARE(reply.value("id"), QJsonValue(7));
    QCOMPARE(m_api->commands.size(), 1);
    QCOMPARE(m_api->commands.first().first, expected);
    QCOMPARE(m_api->commands.first().second,
             QStringLiteral("websocket 127.0.0.1:%1").arg(client.localPort()));
}

void TestRemoteHttp::streamOnAnotherPathIsRefused()
{
    QWebSocket client;
    QSignalSpy closed(&client, &QWebSocket::disconnected);
    QSignalSpy connected(&client, &QWebSocket::connected);
    client.open(url("/api/v1/state", "ws"));
    QVERIFY(closed.wait(10000));
    QCOMPARE(connected.size(), 0);
    QCOMPARE(m_server->streamClientCount(), 0);
}

void TestRemoteHttp::streamMessageOverTheLimitClosesTheStream()
{
    QWebSocket client;
    QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&client, &QWebSocket::disconnected);
    client.open(url("/api/v1/stream", "ws"));
    QVERIFY(messages.wait(10000));
    client.sendTextMessage(QStringLiteral(R"({"command":"stop","filler":"%1"})")
                               .arg(QString(int(RemoteWebGate::BodyLimit), QLatin1Char('x'))));
    QVERIFY(closed.wait(10000));
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(m_api->commands.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->streamClientCount(), 0, 10000);
}

void TestRemoteHttp::closeEndsTheStream()
{
    QWebSocket client;
    QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&client, &QWebSocket::disconnected);
    client.open(url("/api/v1/stream", "ws"));
    QVERIFY(messages.wait(10000));
    const quint16 port = m_server->serverPort();
    m_server->close();
    QVERIFY(!m_server->isListening());
    QVERIFY(closed.wait(10000));
    QCOMPARE(m_server->streamClientCount(), 0);
    QTcpSocket socket;
    QSignalSpy failed(&socket, &QTcpSocket::errorOccurred);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
}

QTEST_GUILESS_MAIN(TestRemoteHttp)
#include "tst_remotehttp.moc"
