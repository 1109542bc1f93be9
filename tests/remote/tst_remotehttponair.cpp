// An HTTP fire against the real main window changes the program exactly as a
// click on the pad does: the same playing and stopped announcements, in the
// same order, and the same play-log lines.
#include "app/mainwindow.h"
#include "remote/remoteapi.h"
#include "remote/remotehttpserver.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "log/playlog.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

namespace {

// Upper bound in milliseconds for a wait on one announcement. The QTRY macros return as soon as
// their condition holds, so a passing run does not spend it.
constexpr int PlayTimeoutMs = 20000;

// The play log's lines from p_from on, without their time stamps and with
// the measured start times left out.
QStringList playLogLinesFrom(qint64 p_from)
{
    QFile log(playLogFilePath());
    // An unreadable log gives an empty list, so the trace then holds the announcements alone.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Skips what was written before this run, so that a trace covers one take-over.
    log.seek(p_from);
    QStringList lines;
    // Takes out what differs from run to run: the first tab-separated field is cut off and a time
    // such as "35 ms" becomes "N ms", so two runs can be compared as text.
    for (const QString &line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.section('\t', 1).replace(QRegularExpression("\\b\\d+ ms\\b"), "N ms");
    return lines;
}

qint64 playLogSize()
{
    // A log that does not exist yet counts as size 0, and reading from there takes in the whole
    // file once it is written.
    return QFileInfo(playLogFilePath()).size();
}

} // namespace

class TestRemoteHttpOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void httpFireTakesTheClickPath();
    void streamFollowsTheProgram();

private:
    enum class Way { Click, Http };
    // Fires pad A, then B, then B again; the announcements and play-log lines.
    void runTakeOver(Way p_way, QStringList *p_trace);
    // p_column must be the column of p_pad in row 0: the click uses the pad, the HTTP request uses
    // the column.
    void fire(Way p_way, pad *p_pad, int p_column);
    int currentBoardIndex();
    QJsonObject post(const QString &p_path, const QJsonObject &p_body, int *p_status);

    MainWindowFixture m_desk;
    // The server and the network manager live for one test function, from init() to cleanup().
    RemoteHttpServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

void TestRemoteHttpOnAir::initTestCase()
{
    QVERIFY(m_desk.isValid());
    QVERIFY(TestMedia::exists("clip_6s.mp4") && TestMedia::exists("clip_10s.mp4"));
}

void TestRemoteHttpOnAir::init()
{
    QVERIFY(m_desk.open());
    auto *api = m_desk.window()->findChild<RemoteApi *>();
    QVERIFY2(api, "the main window has no remote control");
    m_desk.board()->ensureGridSize(1, 3);
    m_desk.board()->padAt(0, 0)->setMedia(TestMedia::path("clip_10s.mp4"));
    m_desk.board()->padAt(0, 1)->setMedia(TestMedia::path("clip_6s.mp4"));
    m_server = new RemoteHttpServer(api, this);
    // Port 0 lets the system pick a free port; the requests ask serverPort() for it.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, QByteArray()));
    m_network = new QNetworkAccessManager(this);
}

void TestRemoteHttpOnAir::cleanup()
{
    // Both go before the window closes, because the server was built on the RemoteApi found inside
    // that window.
    delete m_network;
    m_network = nullptr;
    delete m_server;
    m_server = nullptr;
    m_desk.close();
}

QJsonObject TestRemoteHttpOnAir::post(const QString &p_path, const QJsonObject &p_body, int *p_status)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(p_path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = m_network->post(request, QJsonDocument(p_body).toJson(QJsonDocument::Compact));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The wait runs the event loop, so the server in this process can answer. If no reply comes
    // within 10 seconds, the status reads 0 and the object is empty, which fails the checks in
    // fire().
    finished.wait(10000);
    *p_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return body;
}

// Asks the server's own state which board is current, so that a request uses the index the server
// knows. Without an answer or a current board the result is -1, which fire() rejects.
int TestRemoteHttpOnAir::currentBoardIndex()
{
    QNetworkReply *reply = m_network->get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/state").arg(m_server->serverPort()))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const QJsonArray boards = QJsonDocument::fromJson(reply->readAll()).object().value("boards").toArray();
    reply->deleteLater();
    for (const QJsonValue &board : boards)
        if (board.toObject().value("current").toBool())
            return board.toObject().value("index").toInt();
    return -1;
}

void TestRemoteHttpOnAir::fire(Way p_way, pad *p_pad, int p_column)
{
    if (p_way == Way::Click) {
        auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
        QVERIFY(button);
        // A disabled button ignores a mouse click, so the click waits until the pad can take it.
        QTRY_VERIFY(button->isEnabled() && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return;
    }
    const int board = currentBoardIndex();
    QVERIFY(board >= 0);
    int status = 0;
    const QJsonObject reply = post("/api/v1/pad/fire", {{"board", board}, {"row", 0}, {"column", p_column}}, &status);
    QCOMPARE(status, 200);
    QCOMPARE(reply.value("ok"), QJsonValue(true));
}

void TestRemoteHttpOnAir::runTakeOver(Way p_way, QStringList *p_trace)
{
    pad *a = m_desk.board()->padAt(0, 0);
    pad *b = m_desk.board()->padAt(0, 1);
    auto name = [a, b](pad *p_pad) { return p_pad == a ? "A" : p_pad == b ? "B" : "other"; };
    QStringList events;
    QMetaObject::Connection playing = connect(m_desk.components(), &UniversalComponents::playing, this,
                                              [&](pad *p_source) { events << QStringLiteral("playing %1").arg(name(p_source)); });
    QMetaObject::Connection stopped = connect(m_desk.components(), &UniversalComponents::stopped, this,
                                              [&](pad *p_source) { events << QStringLiteral("stopped %1").arg(name(p_source)); });
    // Taken before the first fire, so that the log lines of all three fires are read back.
    const qint64 logFrom = playLogSize();

    fire(p_way, a, 0);
    // A failed check inside fire() returns from fire() alone, so the failure has to be asked for
    // here before going on.
    if (QTest::currentTestFailed())
        return;
    // The next fire waits for the announcement of this one, so the steps follow one another in the
    // same order however fast a click or a request is.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("playing A"), PlayTimeoutMs);
    fire(p_way, b, 1);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("playing B"), PlayTimeoutMs);
    fire(p_way, b, 1);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("stopped B"), PlayTimeoutMs);

    // The handlers write to a list local to this call; left connected, they would run again during
    // the next take-over.
    disconnect(playing);
    disconnect(stopped);
    *p_trace = events + playLogLinesFrom(logFrom);
}

void TestRemoteHttpOnAir::httpFireTakesTheClickPath()
{
    QStringList byClick;
    runTakeOver(Way::Click, &byClick);
    QVERIFY(!QTest::currentTestFailed());
    // The take-over already waits for playing A, playing B and stopped B. More than three entries
    // means that a further announcement or a play-log line was recorded too.
    QVERIFY2(byClick.size() > 3, qPrintable(byClick.join('\n')));
    // Drops the messages of the click run, so the counts below cover the HTTP fires.
    m_desk.lines().clear();
    QStringList byHttp;
    runTakeOver(Way::Http, &byHttp);
    QVERIFY(!QTest::currentTestFailed());
    qInfo().noquote() << "trace of the click path:\n" + byClick.join('\n');
    QCOMPARE(byHttp, byClick);

    // One line of this server and one of the remote control per fire, both naming the peer.
    const QRegularExpression serverLine("^REMOTE HTTP: command \"fire\" from \"http 127\\.0\\.0\\.1:\\d+\"$");
    // The take-over fires three times: A, B and B again. The state requests in between do not
    // match, as the pattern asks for the command "fire".
    QCOMPARE(m_desk.lines().filter(serverLine).size(), 3);
    QCOMPARE(m_desk.lines().filter(QRegularExpression("^REMOTE: .*peer = http 127\\.0\\.0\\.1:\\d+$")).size(), 3);
}

void TestRemoteHttpOnAir::streamFollowsTheProgram()
{
    QWebSocket client;
    QList<QJsonObject> programs;
    connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &p_text) {
        const QJsonObject message = QJsonDocument::fromJson(p_text.toUtf8()).object();
        // A message of type "state" is read under "state", any other under "changes". One without
        // a program section adds nothing, so last() is the latest program heard of.
        const QJsonObject section = message.value(message.value("type") == "state" ? "state" : "changes").toObject();
        if (section.contains("program"))
            programs << section.value("program").toObject();
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/stream").arg(m_server->serverPort())));
    // The idle program must have arrived before the fire, or the change of owner could not be told
    // from the first message.
    QTRY_VERIFY_WITH_TIMEOUT(!programs.isEmpty(), 10000);
    QCOMPARE(programs.last().value("owner"), QJsonValue("none"));

    int playing = 0;
    connect(m_desk.components(), &UniversalComponents::playing, &client, [&playing] { ++playing; });
    client.sendTextMessage(QStringLiteral(R"({"id":1,"command":"fire","board":%1,"row":0,"column":0})")
                               .arg(currentBoardIndex()));
    QTRY_COMPARE_WITH_TIMEOUT(playing, 1, PlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(programs.last().value("owner") == "pad" && programs.last().value("remainingMs").toInt() > 0,
                             10000);
    // Keeps one remaining time and waits for a smaller one, say 9400 and then 9200, to show that
    // the stream goes on while the clip plays.
    const int remaining = programs.last().value("remainingMs").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(programs.last().value("remainingMs").toInt() < remaining, 10000);
    QCOMPARE(programs.last().value("column"), QJsonValue(0));
}

OTVP_TEST_MAIN(TestRemoteHttpOnAir)
#include "tst_remotehttponair.moc"
