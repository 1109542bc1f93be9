/*
 * Drives the desk's OSC remote control over real UDP sockets and checks the replies, the pad that
 * owns the program, the playing and stopped announcements and the debug log. init() gives each
 * test function, and each data row, a newly opened window, a server on a free loopback port and a
 * client. send() encodes a command, and expectReply() takes the next reply from the client's
 * queue, so replies have to be read in the order of the commands. State messages come in on the
 * same socket, and nextReply() drops them on the way to a reply.
 */
#include "app/mainwindow.h"
#include "remote/remotecontrol.h"
#include "remote/remoteosccodec.h"
#include "remote/remoteoscserver.h"
#include "remote/remotesettings.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QJsonDocument>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QToolButton>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Longest wait for a message or for media to be read, in milliseconds. The waits end early once
// their condition holds.
constexpr int ReadyTimeoutMs = 20000;

// A raw OSC message: the address, the type tags and the argument bytes, each padded.
QByteArray padded(QByteArray p_bytes)
{
    // The terminating NUL goes in first and then counts towards the padding, as OSC strings
    // require: three characters become 4 bytes, but four characters become 8.
    p_bytes.append('\0');
    while (p_bytes.size() % 4)
        p_bytes.append('\0');
    return p_bytes;
}

QByteArray int32(qint32 p_value)
{
    // OSC integers travel with the high byte first, so 1 becomes 00 00 00 01 on any machine.
    QByteArray bytes(4, '\0');
    qToBigEndian(p_value, bytes.data());
    return bytes;
}

} // namespace

// A client as a control surface is: its own socket, answers read back.
class OscClient
{
public:
    // Port 0 asks for a free port. The server answers to it, and the debug log names the client by
    // it.
    OscClient() { m_socket.bind(QHostAddress::LocalHost, 0); }

    void sendRaw(const QByteArray &p_datagram, const QHostAddress &p_to, quint16 p_port)
    {
        m_socket.writeDatagram(p_datagram, p_to, p_port);
    }

    // The next message, within the wait; an empty path when none came.
    RemoteOscCodec::Message next(int p_timeoutMs = ReadyTimeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        // qWait() runs the event loop between the looks at the socket. The window lives in this
        // same thread, so a plain sleep would keep it from carrying out the command being waited
        // for.
        while (!m_socket.hasPendingDatagrams() && waited.elapsed() < p_timeoutMs)
            QTest::qWait(5);
        RemoteOscCodec::Message message;
        QString error;
        if (m_socket.hasPendingDatagrams())
            RemoteOscCodec::decode(m_socket.receiveDatagram().data(), &message, &error);
        return message;
    }

    // The next reply, skipping state messages.
    RemoteOscCodec::Message nextReply()
    {
        // The full wait starts anew for each message, so this ends with a reply or after one whole
        // timeout of silence, which shows as an empty path.
        for (;;) {
            const RemoteOscCodec::Message message = next();
            if (message.path.isEmpty() || message.path == QLatin1String("/otvp/reply"))
                return message;
        }
    }

    quint16 port() const { return m_socket.localPort(); }

private:
    QUdpSocket m_socket;
};

class TestRemoteOsc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandChangesTheProgram_data();
    void commandChangesTheProgram();
    void oscsendFiresAPad();
    void badPacketIsRefused_data();
    void badPacketIsRefused();
    void tokenGuardsAListener_data();
    void tokenGuardsAListener();
    void subscriberHearsTheState();
    void floodIsRefusedBeforeTheGuiThread();
    void windowListensAsItsSettingsSay();
    void lockedDeskAnswersLocked();

private:
    pad *padAt(int p_row, int p_column) const { return m_desk.board()->padAt(p_row, p_column); }
    // The pad that has the program, or null when no pad has it.
    pad *owner() const { return MainWindowTestAccess::currentPGMSource(*m_desk.window()); }
    void send(const QString &p_path, const QVariantList &p_args = {});
    void expectReply(const QString &p_path, int p_status, const QString &p_text);

    MainWindowFixture m_desk;
    // Created with the window as its second argument and not deleted by the test; cleanup() just
    // forgets the pointer once the window is closed.
    RemoteOscServer *m_server = nullptr;
    OscClient *m_client = nullptr;
};

void TestRemoteOsc::initTestCase()
{
    QVERIFY(m_desk.isValid());
    if (!TestMedia::exists(TestMedia::Clip3s) || !TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
}

// One board of three pads (a clip with F5, a second clip, a playlist of one)
// and a second board; the OSC server on a free loopback port.
void TestRemoteOsc::init()
{
    QVERIFY(m_desk.open());
    auto *remote = m_desk.window()->findChild<RemoteControl *>();
    QVERIFY(remote);
    BoardSelector *boards = m_desk.boards();
    while (boards->boardCount() < 2)
        boards->addBoard(QStringLiteral("Board %1").arg(boards->boardCount() + 1));
    boards->renameBoard(1, QStringLiteral("News"));
    // The tests address the board shown here as board 0 and by the title News. Board numbers in
    // the commands count from 0, as boardAt() does, and must not be mixed up with the tab index.
    boards->tabWidget()->setCurrentIndex(1);
    m_desk.board()->ensureGridSize(1, 3);
    padAt(0, 0)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip3s)));
    // The "key" row sends F5 and expects this pad on air.
    padAt(0, 0)->setShortcutKey(Qt::Key_F5);
    padAt(0, 1)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip2s)));
    padAt(0, 2)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip2s)));
    BoardPlaylist playlist;
    // The entry carries the file of pad (0, 2), which is the pad the "playlist" row expects on air
    // when it starts playlist 1 of board 0.
    playlist.entries = {PlaylistEntry{padAt(0, 2)->filePath(), 0, 2, 1, 0}};
    m_desk.board()->setPlaylists({playlist});
    m_desk.board()->syncPadsWithPlaylists();
    // The remote control and the OSC server have a limiter each. Both are set far above what a
    // test sends, so that no command is refused for its rate unless a test lowers the limit
    // itself.
    remote->rateLimiter().setLimits(1000, 1000);

    m_server = new RemoteOscServer(remote, m_desk.window());
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, QByteArray()));
    QVERIFY(m_server->port() != 0);
    m_server->setRateLimits(1000, 1000);
    m_client = new OscClient;
}

void TestRemoteOsc::cleanup()
{
    delete m_client;
    m_client = nullptr;
    m_desk.close();
    m_server = nullptr;
}

void TestRemoteOsc::send(const QString &p_path, const QVariantList &p_args)
{
    m_client->sendRaw(RemoteOscCodec::encode(p_path, p_args), QHostAddress::LocalHost, m_server->port());
}

void TestRemoteOsc::expectReply(const QString &p_path, int p_status, const QString &p_text)
{
    // When no reply came, the path is empty and the first comparison ends the check, before the
    // arguments are read by index.
    const RemoteOscCodec::Message reply = m_client->nextReply();
    QCOMPARE(reply.path, QStringLiteral("/otvp/reply"));
    QCOMPARE(reply.types, QByteArray("sis"));
    QCOMPARE(reply.args.at(0).toString(), p_path);
    // The text is checked before the status, so that a refusal shows its reason in the test output
    // and not just a number. It need only contain p_text.
    QVERIFY2(reply.args.at(2).toString().contains(p_text), qPrintable(reply.args.at(2).toString()));
    QCOMPARE(reply.args.at(1).toInt(), p_status);
}

void TestRemoteOsc::commandChangesTheProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("onAirFirst");
    // The expected owner as "row,column" on the first board, or "none". The two numbers after it
    // count the announcements made after the command was sent.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("stopped");

    QTest::newRow("fire by position") << "/otvp/pad/fire" << QVariantList{0, 0, 1} << false << "0,1" << 1 << 0;
    // Floats without a fraction pass as integers, so 1.0 selects column 1. The "fraction" row
    // further down shows 0.5 being refused.
    QTest::newRow("fire with whole floats") << "/otvp/pad/fire" << QVariantList{0.0, 0.0, 1.0} << false << "0,1"
                                            << 1 << 0;
    QTest::newRow("fire by title") << "/otvp/pad/fire" << QVariantList{QStringLiteral("News"), QStringLiteral("clip_3s")}
                                   << false << "0,0" << 1 << 0;
    QTest::newRow("key") << "/otvp/key" << QVariantList{QStringLiteral("F5")} << false << "0,0" << 1 << 0;
    // Pad (0, 0) is already on air here, so the fire brings one playing for the new pad and one
    // stopped for the old one.
    QTest::newRow("fire takes over") << "/otvp/pad/fire" << QVariantList{0, 0, 1} << true << "0,1" << 1 << 1;
    QTest::newRow("stop") << "/otvp/program/stop" << QVariantList{} << true << "none" << 0 << 1;
    QTest::newRow("playlist") << "/otvp/playlist/start" << QVariantList{0, 1} << false << "0,2" << 1 << 0;
}

void TestRemoteOsc::commandChangesTheProgram()
{
    QFETCH(QString, path);
    QFETCH(QVariantList, args);
    QFETCH(bool, onAirFirst);
    QFETCH(QString, owner);
    QFETCH(int, playing);
    QFETCH(int, stopped);
    // The clip's duration is known once its media has been read; until then the pad is not ready
    // to be put on air.
    QTRY_VERIFY_WITH_TIMEOUT(padAt(0, 0)->durationMs() > 0, ReadyTimeoutMs);
    if (onAirFirst)
        padAt(0, 0)->playToDeckA();
    // The spies start after the pad has been put on air, so its own start is not counted as an
    // effect of the command.
    QSignalSpy playingSpy(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stoppedSpy(m_desk.components(), &UniversalComponents::stopped);

    send(path, args);
    expectReply(path, 200, QStringLiteral("ok"));

    // The counts are compared without a further wait: by the time the reply has been read, the
    // command must have taken effect.
    QCOMPARE(playingSpy.count(), playing);
    QCOMPARE(stoppedSpy.count(), stopped);
    int row = -1;
    int column = -1;
    if (owner != QLatin1String("none")) {
        // The fetched column named owner hides the method, hence the explicit this.
        QVERIFY(this->owner());
        QVERIFY(m_desk.board()->cellOf(this->owner(), &row, &column));
    }
    QCOMPARE(owner == QLatin1String("none") ? QStringLiteral("none") : QStringLiteral("%1,%2").arg(row).arg(column),
             owner);
    // The log must name the sender by address and port, so that a command can be traced to the
    // client that sent it.
    const QString peer = QStringLiteral("peer = osc 127.0.0.1:%1").arg(m_client->port());
    QVERIFY(std::any_of(m_desk.lines().cbegin(), m_desk.lines().cend(), [&peer](const QString &p_line) {
        return p_line.startsWith(QLatin1String("REMOTE: ")) && p_line.endsWith(peer);
    }));
}

// liblo's own client, as a show-control bridge would send it.
void TestRemoteOsc::oscsendFiresAPad()
{
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    if (oscsend.isEmpty())
        QSKIP("oscsend (liblo-tools) is not installed");
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QProcess process;
    // The type tags and the values are separate arguments: "iii" announces the three integers
    // board 0, row 0 and column 1.
    process.start(oscsend, {QStringLiteral("127.0.0.1"), QString::number(m_server->port()),
                            QStringLiteral("/otvp/pad/fire"), QStringLiteral("iii"), QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    // The exit of oscsend says that the packet was sent, not that it was handled, so the effect
    // has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, ReadyTimeoutMs);
    QCOMPARE(owner(), padAt(0, 1));

    process.start(oscsend, {QStringLiteral("127.0.0.1"), QString::number(m_server->port()),
                            QStringLiteral("/otvp/board/select"), QStringLiteral("i"), QStringLiteral("1")});
    QVERIFY(process.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_desk.boards()->currentBoard(), m_desk.boards()->boardAt(1), ReadyTimeoutMs);
}

void TestRemoteOsc::badPacketIsRefused_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // The address the reply must name. It is empty where the packet is refused as a whole, because
    // no address is taken from it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray fire = padded("/otvp/pad/fire");
    QTest::newRow("empty packet") << QByteArray() << "" << 400 << "not a well-formed OSC message";
    // The length is given because the text holds a NUL, at which a plain C string would end: 3
    // bytes and 13 letters make 16.
    QTest::newRow("garbage") << QByteArray("\xff\x00\x13garbage-bytes", 16) << "" << 400 << "not a well-formed";
    QTest::newRow("no leading slash") << padded("otvp/pad/fire") + padded(",") << "" << 400 << "not a well-formed";
    // Sent without padded(), so the 14 characters have neither a closing NUL nor a length
    // divisible by four.
    QTest::newRow("unterminated address") << QByteArray("/otvp/pad/fire") << "" << 400 << "not a well-formed";
    // The tags promise three integers, 12 bytes, but the packet ends after the first four.
    QTest::newRow("arguments missing") << fire + padded(",iii") + int32(0) << "" << 400 << "not a well-formed";
    // The eight zero bytes stand where a bundle has its time tag.
    QTest::newRow("bundle") << padded("#bundle") + QByteArray(8, '\0') << "" << 400 << "bundles are not accepted";
    // Well formed but too long: 16 bytes of address, 4 of tags and 2004 of text make 2024, above
    // the limit of 1024.
    QTest::newRow("oversized") << fire + padded(",s") + padded(QByteArray(2000, 'x')) << "" << 400
                               << "is larger than 1024";
    QTest::newRow("unknown address") << RemoteOscCodec::encode(QStringLiteral("/otvp/explode"), {})
                                     << "/otvp/explode" << 404 << "unknown address /otvp/explode";
    // The types are checked strictly: a string holding "0" does not pass for the integer 0, and
    // the reply spells out the tags received.
    QTest::newRow("string for an integer") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"),
                                                                     {0, QStringLiteral("0"), 1})
                                           << "/otvp/pad/fire" << 400 << "/otvp/pad/fire expects iii or ss, got \"isi\"";
    QTest::newRow("two integers") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"), {0, 0})
                                  << "/otvp/pad/fire" << 400 << "got \"ii\"";
    QTest::newRow("fraction") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"), {0, 0.5, 1})
                              << "/otvp/pad/fire" << 400 << "got \"idi\"";
    QTest::newRow("key as integer") << RemoteOscCodec::encode(QStringLiteral("/otvp/key"), {5}) << "/otvp/key" << 400
                                    << "/otvp/key expects s";
    QTest::newRow("stop with an argument") << RemoteOscCodec::encode(QStringLiteral("/otvp/program/stop"), {1})
                                           << "/otvp/program/stop" << 400 << "expects no arguments";
    // The row is in the valid range but beyond the grid, so the answer is 404. The next two rows
    // leave the range itself and get 400.
    QTest::newRow("row past the grid") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"), {0, 4, 0})
                                       << "/otvp/pad/fire" << 404 << "no pad at row 4 column 0 of board 0";
    QTest::newRow("negative column") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"), {0, 0, -2})
                                     << "/otvp/pad/fire" << 400 << "\"column\" must be between 0 and 9999";
    // 2 to the power of 40 does not fit in 32 bits, and its low 32 bits are all zero. Cut down to
    // an int it would become board 0 and fire a real pad.
    QTest::newRow("huge board") << RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"),
                                                          {qint64(1) << 40, 0, 0})
                                << "/otvp/pad/fire" << 400 << "\"board\" must be between 0 and 9999";
    QTest::newRow("no such playlist") << RemoteOscCodec::encode(QStringLiteral("/otvp/playlist/start"), {0, 3})
                                      << "/otvp/playlist/start" << 404 << "board 0 has no playlist 3";
    QTest::newRow("no such board") << RemoteOscCodec::encode(QStringLiteral("/otvp/board/select"), {5})
                                   << "/otvp/board/select" << 404 << "no board 5";
    QTest::newRow("subscribe with an argument") << RemoteOscCodec::encode(QStringLiteral("/otvp/subscribe"), {1})
                                                << "/otvp/subscribe" << 400 << "takes no arguments";
}

// Sent raw over a socket: a clear reply, the program and the boards untouched.
void TestRemoteOsc::badPacketIsRefused()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, message);
    // With a pad on air, a bad packet that stopped or replaced it would show in the spies and in
    // the owner.
    padAt(0, 0)->playToDeckA();
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    QSignalSpy tab(m_desk.boards()->tabWidget(), &QTabWidget::currentChanged);

    m_client->sendRaw(datagram, QHostAddress::LocalHost, m_server->port());
    expectReply(path, status, message);
    QCOMPARE(playing.count(), 0);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(tab.count(), 0);
    QCOMPARE(owner(), padAt(0, 0));
    // The listener still serves the next command.
    send(QStringLiteral("/otvp/board/select"), {1});
    expectReply(QStringLiteral("/otvp/board/select"), 200, QStringLiteral("ok"));
}

void TestRemoteOsc::tokenGuardsAListener_data()
{
    // On a guarded listener the token comes first, ahead of the command's usual arguments.
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    QTest::newRow("missing") << QVariantList{0, 0, 1} << 401 << "missing token";
    QTest::newRow("wrong") << QVariantList{QStringLiteral("guess"), 0, 0, 1} << 401 << "wrong token";
    // The beginning of the right token is as wrong as any other text; the whole token has to
    // match.
    QTest::newRow("prefix of the token") << QVariantList{QStringLiteral("s3cr"), 0, 0, 1} << 401 << "wrong token";
    // An integer in the first place is not taken for a token, so the answer is "missing" and not
    // "wrong".
    QTest::newRow("integer for a token") << QVariantList{7, 0, 0, 1} << 401 << "missing token";
    QTest::newRow("right") << QVariantList{QStringLiteral("s3cret"), 0, 0, 1} << 200 << "ok";
}

// On an address beyond loopback when the machine has one; the check is the
// same code on loopback otherwise.
void TestRemoteOsc::tokenGuardsAListener()
{
    QFETCH(QVariantList, args);
    QFETCH(int, status);
    QFETCH(QString, text);
    QHostAddress address(QHostAddress::LocalHost);
    // The loop does not stop at a match, so the last IPv4 address beyond loopback is used;
    // loopback stays when there is none.
    for (const QHostAddress &candidate : QNetworkInterface::allAddresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
            address = candidate;
    }
    qDebug() << "token listener on" << address.toString();
    // The server already listens from init(). This moves it to the new address and a new port, so
    // port() must be read after this call.
    QVERIFY(m_server->listen(address, 0, QByteArrayLiteral("s3cret")));
    // A socket of its own, because m_client is bound to loopback and the listener may now be on
    // another address.
    QUdpSocket client;
    QVERIFY(client.bind(address, 0));
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);

    client.writeDatagram(RemoteOscCodec::encode(QStringLiteral("/otvp/pad/fire"), args), address, m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(client.hasPendingDatagrams(), ReadyTimeoutMs);
    RemoteOscCodec::Message reply;
    QString error;
    QVERIFY(RemoteOscCodec::decode(client.receiveDatagram().data(), &reply, &error));
    QCOMPARE(reply.args.at(1).toInt(), status);
    QVERIFY2(reply.args.at(2).toString().contains(text), qPrintable(reply.args.at(2).toString()));
    // A refused command must leave the program as it was, with no announcement and no owner.
    QCOMPARE(playing.count(), status == 200 ? 1 : 0);
    QCOMPARE(owner(), status == 200 ? padAt(0, 1) : nullptr);
    // The token never reaches the debug log.
    for (const QString &line : std::as_const(m_desk.lines()))
        QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));
}

void TestRemoteOsc::subscriberHearsTheState()
{
    send(QStringLiteral("/otvp/subscribe"));
    // Reading this reply drops any state message ahead of it, so the paths collected below are
    // those that arrive afterwards.
    expectReply(QStringLiteral("/otvp/subscribe"), 200, QStringLiteral("ok"));
    QCOMPARE(m_server->subscriberCount(), 1);
    QStringList paths;
    // Waits up to 2 seconds for the first message, then takes 200 ms of silence as the end of the
    // opening state.
    for (RemoteOscCodec::Message message = m_client->next(2000); !message.path.isEmpty();
         message = m_client->next(200))
        paths << message.path;
    for (const char *expected : {"/otvp/state/program", "/otvp/state/countdown", "/otvp/state/clock",
                                 "/otvp/state/boards", "/otvp/state/board", "/otvp/state/pad"})
        QVERIFY2(paths.contains(QLatin1String(expected)), expected);
    // One full description: the count, then each board followed by its pads.
    const int first = paths.indexOf(QStringLiteral("/otvp/state/boards"));
    // The state may be described more than once in that time, so the slice ends before the next
    // "boards" message. If there is none, -1 is turned into the end of the list.
    int next = paths.indexOf(QStringLiteral("/otvp/state/boards"), first + 1);
    next = next < 0 ? int(paths.size()) : next;
    const QStringList description = paths.mid(first, next - first);
    QCOMPARE(description.count(QStringLiteral("/otvp/state/board")), 2);
    // Three pads on the first board, from the grid set up in init(), plus whatever the second
    // board holds.
    QCOMPARE(description.count(QStringLiteral("/otvp/state/pad")), 3 + m_desk.boards()->boardAt(1)->allPads().size());

    send(QStringLiteral("/otvp/pad/fire"), {0, 0, 1});
    bool onAir = false;
    for (RemoteOscCodec::Message message = m_client->next(); !message.path.isEmpty() && !onAir;
         message = m_client->next()) {
        // Other messages may come in between and are passed over. The pad counts as on air once
        // the owner is "pad" and the fourth argument is the fired column, 1.
        if (message.path == QLatin1String("/otvp/state/program")) {
            QCOMPARE(message.types, QByteArray("siiisiiis"));
            onAir = message.args.at(0).toString() == QLatin1String("pad") && message.args.at(3).toInt() == 1;
        }
    }
    QVERIFY(onAir);

    send(QStringLiteral("/otvp/unsubscribe"));
    expectReply(QStringLiteral("/otvp/unsubscribe"), 200, QStringLiteral("ok"));
    QCOMPARE(m_server->subscriberCount(), 0);
}

// The receiver refuses a flood on its own thread: the commands past the burst
// never reach the program, and the flooder hears of it once.
void TestRemoteOsc::floodIsRefusedBeforeTheGuiThread()
{
    constexpr int Burst = 5;
    // The clock handed in stands still at 0, so no allowance is regained at the rate of 1 and
    // exactly the burst of 5 gets through, however slow the machine is.
    m_server->setRateLimits(Burst, 1, [] { return qint64(0); });
    QSignalSpy tab(m_desk.boards()->tabWidget(), &QTabWidget::currentChanged);
    // The commands ask for boards 0, 1, 0, 1 and so on, so those that get through show up as tab
    // changes.
    for (int i = 0; i < 50; ++i)
        send(QStringLiteral("/otvp/board/select"), {i % 2});
    int ok = 0;
    int refused = 0;
    // Counts replies until 500 ms pass in silence. Of the 50 commands 5 are answered with 200, and
    // the other 45 together bring a single 429. value() gives 0 for a missing argument, where at()
    // would not allow it.
    for (RemoteOscCodec::Message reply = m_client->next(); !reply.path.isEmpty(); reply = m_client->next(500)) {
        ok += reply.args.value(1).toInt() == 200 ? 1 : 0;
        refused += reply.args.value(1).toInt() == 429 ? 1 : 0;
    }
    QCOMPARE(ok, Burst);
    QCOMPARE(refused, 1);
    // The first asks for the board already shown; the others alternate.
    QCOMPARE(tab.count(), Burst - 1);
}

// A window started with the remote control enabled listens at once; its
// settings menu ends with the entry that edits them.
void TestRemoteOsc::windowListensAsItsSettingsSay()
{
    // Binding to port 0 finds a free port. The number is read first and the socket then closed,
    // since the window could not bind a port that is still held.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    RemoteSettings settings;
    settings.enabled = true;
    settings.oscPort = probe.localPort();
    probe.close();
    QTcpServer httpProbe;
    QVERIFY(httpProbe.listen(QHostAddress::LocalHost, 0));
    settings.httpPort = httpProbe.serverPort();
    httpProbe.close();
    // The settings have to be stored before the window is created, because it takes them up as it
    // starts.
    settings.save();
    auto window = std::make_unique<MainWindow>();
    // Puts default settings back as soon as the window is up, so that windows opened by later
    // tests do not start with these ports.
    RemoteSettings().save();
    QMenu *menu = window->findChild<QToolButton *>(QStringLiteral("settings"))->menu();
    QVERIFY(menu && !menu->actions().isEmpty());
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Remote Control..."));

    // Goes to the port from the settings, and so to the new window's own server; send() would
    // reach m_server of the fixture's window.
    m_client->sendRaw(RemoteOscCodec::encode(QStringLiteral("/otvp/program/stop"), {}), QHostAddress::LocalHost,
                      settings.oscPort);
    const RemoteOscCodec::Message reply = m_client->nextReply();
    // value() yields an empty entry when no reply came, so the comparison fails cleanly instead of
    // reading past the list.
    QCOMPARE(reply.args.value(0).toString(), QStringLiteral("/otvp/program/stop"));
    QCOMPARE(reply.args.value(1).toInt(), 200);

    // The same window serves its state over HTTP.
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/state").arg(settings.httpPort)));
    // Declared after the network manager, so the reply is destroyed before the manager that made
    // it.
    std::unique_ptr<QNetworkReply> state(http.get(request));
    QTRY_VERIFY_WITH_TIMEOUT(state->isFinished(), 10000);
    QCOMPARE(state->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(QJsonDocument::fromJson(state->readAll()).object().contains(QStringLiteral("boards")));
}

void TestRemoteOsc::lockedDeskAnswersLocked()
{
    QAction *lock = nullptr;
    // The action is found by its text among all those of the window, so renaming the menu entry
    // makes the check below fail.
    for (QAction *action : m_desk.window()->findChildren<QAction *>())
        lock = action->text() == QLatin1String("Lock Desk") ? action : lock;
    QVERIFY(lock);
    lock->trigger();
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    send(QStringLiteral("/otvp/pad/fire"), {0, 0, 1});
    // The lock is reported with a status of its own, 423, and the fire has no effect: nothing is
    // announced and the program still has no owner.
    expectReply(QStringLiteral("/otvp/pad/fire"), 423, QStringLiteral("the desk is locked"));
    QCOMPARE(playing.count(), 0);
    QCOMPARE(owner(), nullptr);
}

OTVP_TEST_MAIN(TestRemoteOsc)
#include "tst_remoteosc.moc"
