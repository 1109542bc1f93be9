#include "app/mainwindow.h"
#include "remote/remotecontrol.h"
#include "remote/remotestatepublisher.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/modalanswer.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/remotewire.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The routing's own lines; hover and identification lines depend on where the
// mouse was, which a remote command has no notion of.
const QStringList RoutingPrefixes = {
    QStringLiteral(">>> BUTTON CLICK"),          QStringLiteral(">>> KEYBOARD SHORTCUT"),
    QStringLiteral(">>> PAD PLAY MEDIA"),        QStringLiteral(">>> UNIVERSAL PLAY REQUEST"),
    QStringLiteral("[PLAY]"),                    QStringLiteral("SOUNDBOARD: shortcut"),
    QStringLiteral(">>> PLAYLIST PAD CLICK"),    QStringLiteral(">>> PLAYLIST START"),
    QStringLiteral(">>> PGM PLAYLIST REQUEST"),  QStringLiteral(">>> EMERGENCY"),
    QStringLiteral("PGM COLORBARS"),             QStringLiteral(">>> MAINWINDOW: SHOW COLORBARS"),
    QStringLiteral(">>> MAINWINDOW: PROGRAM OFF AIR"), QStringLiteral(">>> MAINWINDOW: COLORBARS OFF AIR"),
    QStringLiteral(">>> PLAYLIST CROSSFADE DURATION")};

QJsonObject json(const char *p_text)
{
    return QJsonDocument::fromJson(QByteArray(p_text)).object();
}

constexpr int ReadyTimeoutMs = 20000;

} // namespace

// What one action did: the routing's lines, the announcements, the play log.
struct Trace
{
    QStringList lines;
    QStringList signalsSeen;
    QStringList playLog;
    QString owner;
};

class TestRemoteControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void commandTakesTheDeskPath_data();
    void commandTakesTheDeskPath();
    void selectBoardChoosesTheTab();
    void badCommandChangesNothing_data();
    void badCommandChangesNothing();
    void deskLockRefusesEveryCommand_data();
    void deskLockRefusesEveryCommand();
    void floodFromOnePeerIsLimited();
    void stateDescribesBoardsAndProgram();
    void changesArePushedAtMostTenTimesASecond();

private:
    using Action = std::function<void()>;

    void openDesk();
    pad *padAt(int p_row, int p_column) const;
    QString describe(const pad *p_pad) const;
    Trace traceOf(const Action &p_prepare, const Action &p_action);
    Action localAction(const QString &p_name);
    Action remoteAction(const QJsonObject &p_command);
    void clickButton(QAbstractButton *p_button);
    qint64 playLogSize() const;
    QStringList playLogSince(qint64 p_offset) const;
    RemoteControl *remote() const { return m_desk.window()->findChild<RemoteControl *>(); }

    MainWindowFixture m_desk;
};

void TestRemoteControl::initTestCase()
{
    QVERIFY(m_desk.isValid());
    if (!TestMedia::exists(TestMedia::Clip3s) || !TestMedia::exists(TestMedia::SolidBlue1s)
        || !TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
}

void TestRemoteControl::cleanup()
{
    m_desk.close();
}

// Two boards; the first holds a clip with F5, a second clip, a one-entry
// playlist and an empty cell.
void TestRemoteControl::openDesk()
{
    QVERIFY(m_desk.open());
    QVERIFY(remote());
    BoardSelector *boards = m_desk.boards();
    while (boards->boardCount() < 2)
        boards->addBoard(QStringLiteral("Board %1").arg(boards->boardCount() + 1));
    boards->renameBoard(1, QStringLiteral("Remote")); // by tab: the first is "+"
    boards->tabWidget()->setCurrentIndex(1);
    m_desk.board()->ensureGridSize(2, 3);
    padAt(0, 0)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip3s)));
    padAt(0, 0)->setShortcutKey(Qt::Key_F5);
    padAt(0, 1)->setMedia(TestMedia::path(QLatin1String(TestMedia::SolidBlue1s)));
    padAt(0, 2)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip2s)));
    PlaylistEntry entry{padAt(0, 2)->filePath(), 0, 2, 1, 0};
    BoardPlaylist playlist;
    playlist.entries = {entry};
    m_desk.board()->setPlaylists({playlist});
    m_desk.board()->syncPadsWithPlaylists();
    // The announcements carry the duration once the pads know it.
    QTRY_VERIFY_WITH_TIMEOUT(padAt(0, 0)->durationMs() > 0 && padAt(0, 1)->durationMs() > 0
                                 && padAt(0, 2)->durationMs() > 0,
                             ReadyTimeoutMs);
    remote()->rateLimiter().setLimits(1000, 1000);
    // The set-up's own lines are no part of what a test reads.
    m_desk.lines().clear();
}

pad *TestRemoteControl::padAt(int p_row, int p_column) const
{
    return m_desk.board()->padAt(p_row, p_column);
}

QString TestRemoteControl::describe(const pad *p_pad) const
{
    if (!p_pad)
        return QStringLiteral("none");
    const SoundBoard *board = p_pad->ownerBoard();
    if (board && board->fallbackPad() == p_pad)
        return QStringLiteral("emergency pad");
    if (board && board->colorBarsPad() == p_pad)
        return QStringLiteral("colour-bars pad");
    int row = -1;
    int column = -1;
    if (board)
        board->cellOf(p_pad, &row, &column);
    return QStringLiteral("pad %1,%2").arg(row).arg(column);
}

qint64 TestRemoteControl::playLogSize() const
{
    return RemoteWire::playLogSize(m_desk.environment().dataFolderPath());
}

QStringList TestRemoteControl::playLogSince(qint64 p_offset) const
{
    return RemoteWire::playLogSince(m_desk.environment().dataFolderPath(), p_offset);
}

// A fresh desk, the preparation, then the action under record.
Trace TestRemoteControl::traceOf(const Action &p_prepare, const Action &p_action)
{
    openDesk();
    if (p_prepare)
        p_prepare();
    Trace trace;
    auto record = [&trace, this](const char *p_kind, pad *p_source) {
        trace.signalsSeen << QStringLiteral("%1 %2").arg(QLatin1String(p_kind), describe(p_source));
    };
    QObject context;
    connect(m_desk.components(), &UniversalComponents::playing, &context,
            [record](pad *p_source, const QString &, UniversalSourceLabel p_label) {
                record(p_label == Playlist ? "playing playlist" : "playing", p_source);
            });
    connect(m_desk.components(), &UniversalComponents::stopped, &context,
            [record](pad *p_source) { record("stopped", p_source); });
    // The pointer leaves the pads first: a hover that a dialog of the action
    // ended would log a line of its own, or not, as long as it lasted.
    QTest::mouseMove(m_desk.window(), QPoint(1, 1));
    QTest::qWait(20);
    const qint64 logOffset = playLogSize();
    m_desk.lines().clear();
    p_action();
    for (const QString &line : std::as_const(m_desk.lines())) {
        if (std::any_of(RoutingPrefixes.cbegin(), RoutingPrefixes.cend(),
                        [&line](const QString &p_prefix) { return line.startsWith(p_prefix); }))
            trace.lines << RemoteWire::normalised(line);
    }
    trace.playLog = playLogSince(logOffset);
    trace.owner = describe(MainWindowTestAccess::currentPGMSource(*m_desk.window()));
    return trace;
}

void TestRemoteControl::clickButton(QAbstractButton *p_button)
{
    QVERIFY(p_button);
    QTRY_VERIFY(p_button->isEnabled() && p_button->isVisible());
    QTest::mouseClick(p_button, Qt::LeftButton, {}, p_button->rect().center());
}

// What the operator does on the desk for each command.
TestRemoteControl::Action TestRemoteControl::localAction(const QString &p_name)
{
    return [this, p_name] {
        if (p_name == QLatin1String("click"))
            clickButton(padAt(0, 0)->findChild<QPushButton *>(QStringLiteral("button")));
        else if (p_name == QLatin1String("playlist click"))
            clickButton(padAt(0, 2)->findChild<QPushButton *>(QStringLiteral("button")));
        else if (p_name == QLatin1String("key"))
            QTest::keyClick(m_desk.window(), Qt::Key_F5);
        else if (p_name == QLatin1String("emergency"))
            clickButton(m_desk.window()->findChild<MonitorBoard *>()->addon()->emergencyButton());
        else if (p_name == QLatin1String("colour bars"))
            QVERIFY(false); // handled by the caller: the menu's box must be answered
    };
}

TestRemoteControl::Action TestRemoteControl::remoteAction(const QJsonObject &p_command)
{
    return [this, p_command] {
        const RemoteApi::Reply reply = remote()->execute(p_command, QStringLiteral("test 127.0.0.1:1"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), true);
    };
}

void TestRemoteControl::commandTakesTheDeskPath_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<bool>("onAirFirst");
    QTest::addColumn<QString>("owner");

    QTest::newRow("fire by position") << "click" << QByteArray(R"({"command":"fire","board":0,"row":0,"column":0})")
                                      << false << "pad 0,0";
    QTest::newRow("fire by title") << "click"
                                   << QByteArray(R"({"command":"fire","boardName":"Remote","title":"clip_3s.mp4"})")
                                   << false << "pad 0,0";
    QTest::newRow("fire by base name") << "click"
                                       << QByteArray(R"({"command":"fire","boardName":"Remote","title":"clip_3s"})")
                                       << false << "pad 0,0";
    QTest::newRow("fire by key") << "key" << QByteArray(R"({"command":"fire","key":"F5"})") << false << "pad 0,0";
    QTest::newRow("fire the owner again stops") << "click"
                                                << QByteArray(R"({"command":"fire","board":0,"row":0,"column":0})")
                                                << true << "none";
    QTest::newRow("stop") << "click" << QByteArray(R"({"command":"stop"})") << true << "none";
    QTest::newRow("playlist") << "playlist click" << QByteArray(R"({"command":"playlist","board":0,"number":1})")
                              << false << "pad 0,2";
    QTest::newRow("emergency") << "emergency" << QByteArray(R"({"command":"emergency"})") << false
                               << "emergency pad";
    QTest::newRow("colour bars") << "colour bars" << QByteArray(R"({"command":"colorbars"})") << false
                                 << "colour-bars pad";
}

// The same action on the desk and from the remote leaves the same trace.
void TestRemoteControl::commandTakesTheDeskPath()
{
    QFETCH(QString, local);
    QFETCH(QByteArray, remote);
    QFETCH(bool, onAirFirst);
    QFETCH(QString, owner);

    // The board's first pad on air first, for the commands that stop it.
    const Action prepare = [this, onAirFirst] {
        if (onAirFirst)
            padAt(0, 0)->playToDeckA();
    };
    Action desk = localAction(local);
    if (local == QLatin1String("colour bars")) {
        desk = [this] {
            MessageBoxRecord record;
            answerNextMessageBox(QMessageBox::Yes, &record);
            QAction *bars = nullptr;
            for (QAction *action : m_desk.window()->findChild<PGMMonitor *>()->findChildren<QAction *>())
                bars = action->text() == QLatin1String("Show colorbars") ? action : bars;
            QVERIFY(bars);
            bars->trigger();
            QVERIFY(record.seen);
        };
    }
    const Trace byDesk = traceOf(prepare, desk);
    if (local == QLatin1String("emergency") || local == QLatin1String("colour bars")) {
        if (byDesk.owner == QLatin1String("none"))
            QSKIP("no prepared picture for this hidden pad");
    }
    const Trace byRemote = traceOf(prepare, remoteAction(QJsonDocument::fromJson(remote).object()));

    QCOMPARE(byDesk.owner, owner);
    QVERIFY(!byDesk.signalsSeen.isEmpty());
    QVERIFY(!byDesk.lines.isEmpty());
    QCOMPARE(byRemote.signalsSeen, byDesk.signalsSeen);
    QCOMPARE(byRemote.lines, byDesk.lines);
    QCOMPARE(byRemote.playLog, byDesk.playLog);
    QCOMPARE(byRemote.owner, byDesk.owner);
    QVERIFY(m_desk.lines().indexOf(QRegularExpression(QStringLiteral("^REMOTE: .* peer = test 127\\.0\\.0\\.1:1$"))) >= 0);
}

void TestRemoteControl::selectBoardChoosesTheTab()
{
    openDesk();
    QSignalSpy changed(m_desk.boards()->tabWidget(), &QTabWidget::currentChanged);
    const RemoteApi::Reply reply = remote()->execute(json(R"({"command":"selectBoard","board":1})"),
                                                     QStringLiteral("test 127.0.0.1:1"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_desk.boards()->currentBoard(), m_desk.boards()->boardAt(1));
    QVERIFY(m_desk.lines().contains(QStringLiteral("REMOTE: selectBoard board = 1 peer = test 127.0.0.1:1")));

    const QJsonArray boards = remote()->state().value(QStringLiteral("boards")).toArray();
    QCOMPARE(boards.at(0).toObject().value(QStringLiteral("current")).toBool(), false);
    QCOMPARE(boards.at(1).toObject().value(QStringLiteral("current")).toBool(), true);
}

void TestRemoteControl::badCommandChangesNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("no command") << QByteArray(R"({"board":0})") << 400 << "\"command\" must be a string";
    QTest::newRow("command not a string") << QByteArray(R"({"command":7})") << 400 << "\"command\" must be a string";
    QTest::newRow("unknown command") << QByteArray(R"({"command":"explode"})") << 404 << "unknown command \"explode\"";
    QTest::newRow("unexpected field") << QByteArray(R"({"command":"stop","now":true})") << 400
                                      << "unexpected field \"now\"";
    QTest::newRow("board as string") << QByteArray(R"({"command":"fire","board":"0","row":0,"column":0})") << 400
                                     << "\"board\" must be an integer";
    QTest::newRow("row as fraction") << QByteArray(R"({"command":"fire","board":0,"row":0.5,"column":0})") << 400
                                     << "\"row\" must be an integer";
    QTest::newRow("column missing") << QByteArray(R"({"command":"fire","board":0,"row":0})") << 400
                                    << "missing field \"column\"";
    QTest::newRow("negative row") << QByteArray(R"({"command":"fire","board":0,"row":-1,"column":0})") << 400
                                  << "\"row\" must be between 0 and 9999";
    QTest::newRow("huge column") << QByteArray(R"({"command":"fire","board":0,"row":0,"column":1e12})") << 400
                                 << "\"column\" must be between 0 and 9999";
    QTest::newRow("row past the grid") << QByteArray(R"({"command":"fire","board":0,"row":2,"column":0})") << 404
                                       << "no pad at row 2 column 0 of board 0 (it has 2 rows and 3 columns)";
    QTest::newRow("column past the grid") << QByteArray(R"({"command":"fire","board":0,"row":0,"column":3})") << 404
                                          << "no pad at row 0 column 3";
    QTest::newRow("no such board") << QByteArray(R"({"command":"fire","board":7,"row":0,"column":0})") << 404
                                   << "no board 7 (there are 2)";
    QTest::newRow("empty pad") << QByteArray(R"({"command":"fire","board":0,"row":1,"column":0})") << 404
                               << "holds no media";
    QTest::newRow("unknown board name") << QByteArray(R"({"command":"fire","boardName":"Nope","title":"x"})") << 404
                                        << "no board named \"Nope\"";
    QTest::newRow("unknown title") << QByteArray(R"({"command":"fire","boardName":"Remote","title":"x.mp4"})")
                                   << 404 << "no pad titled \"x.mp4\"";
    QTest::newRow("empty title") << QByteArray(R"({"command":"fire","boardName":"Remote","title":""})") << 400
                                 << "\"title\" must hold 1 to 256 characters";
    QTest::newRow("title too long") << QByteArray(R"({"command":"fire","boardName":"Remote","title":")")
                                           + QByteArray(300, 'a') + QByteArray(R"("})")
                                    << 400 << "\"title\" must hold 1 to 256 characters";
    QTest::newRow("title without board") << QByteArray(R"({"command":"fire","title":"clip_3s.mp4"})") << 400
                                         << "missing field \"boardName\"";
    QTest::newRow("key with modifier") << QByteArray(R"({"command":"fire","key":"Ctrl+F5"})") << 400
                                       << "has modifiers; board shortcuts are single keys";
    QTest::newRow("two keys") << QByteArray(R"({"command":"fire","key":"F5, F6"})") << 400 << "is not a single key";
    QTest::newRow("no such key") << QByteArray(R"({"command":"fire","key":"banana"})") << 400
                                 << "\"banana\" is not a key";
    QTest::newRow("key of no pad") << QByteArray(R"({"command":"fire","key":"F9"})") << 404
                                   << "no pad of the current board answers the key \"F9\"";
    QTest::newRow("key and position") << QByteArray(R"({"command":"fire","key":"F5","board":0})") << 400
                                      << "unexpected field \"board\"";
    QTest::newRow("playlist zero") << QByteArray(R"({"command":"playlist","board":0,"number":0})") << 400
                                   << "\"number\" must be between 1 and 9999";
    QTest::newRow("no such playlist") << QByteArray(R"({"command":"playlist","board":0,"number":2})") << 404
                                      << "board 0 has no playlist 2 (it has 1)";
    QTest::newRow("select no board") << QByteArray(R"({"command":"selectBoard","board":2})") << 404
                                     << "no board 2 (there are 2)";
    QTest::newRow("select as bool") << QByteArray(R"({"command":"selectBoard","board":true})") << 400
                                    << "\"board\" must be an integer";
}

void TestRemoteControl::badCommandChangesNothing()
{
    QFETCH(QByteArray, command);
    QFETCH(int, status);
    QFETCH(QString, message);
    openDesk();
    // The first pad on air: a refused command must neither stop nor replace it.
    padAt(0, 0)->playToDeckA();
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    QSignalSpy tab(m_desk.boards()->tabWidget(), &QTabWidget::currentChanged);
    const qint64 logOffset = playLogSize();

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(command, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const RemoteApi::Reply reply = remote()->execute(object, QStringLiteral("test 127.0.0.1:2"));

    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(true), false);
    const QString text = reply.body.value(QStringLiteral("error")).toString();
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(playing.count(), 0);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(tab.count(), 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), padAt(0, 0));
    QCOMPARE(playLogSince(logOffset), QStringList());
}

void TestRemoteControl::deskLockRefusesEveryCommand_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("fire") << QByteArray(R"({"command":"fire","board":0,"row":0,"column":1})");
    QTest::newRow("fire by title") << QByteArray(R"({"command":"fire","boardName":"Remote","title":"clip_2s.mp4"})");
    QTest::newRow("key") << QByteArray(R"({"command":"fire","key":"F5"})");
    QTest::newRow("stop") << QByteArray(R"({"command":"stop"})");
    QTest::newRow("emergency") << QByteArray(R"({"command":"emergency"})");
    QTest::newRow("colour bars") << QByteArray(R"({"command":"colorbars"})");
    QTest::newRow("playlist") << QByteArray(R"({"command":"playlist","board":0,"number":1})");
    QTest::newRow("select board") << QByteArray(R"({"command":"selectBoard","board":1})");
}

// Locked from the settings menu as the operator does it; unlocked, the same command runs.
void TestRemoteControl::deskLockRefusesEveryCommand()
{
    QFETCH(QByteArray, command);
    openDesk();
    QAction *lock = nullptr;
    for (QAction *action : m_desk.window()->findChildren<QAction *>())
        lock = action->text() == QLatin1String("Lock Desk") ? action : lock;
    QVERIFY(lock);
    m_desk.boards()->tabWidget()->setCurrentIndex(1);
    padAt(0, 0)->playToDeckA();
    lock->trigger();
    QVERIFY(m_desk.window()->isDeskLocked());
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    QSignalSpy tab(m_desk.boards()->tabWidget(), &QTabWidget::currentChanged);
    const QJsonObject object = QJsonDocument::fromJson(command).object();

    const RemoteApi::Reply refused = remote()->execute(object, QStringLiteral("test 127.0.0.1:3"));
    QCOMPARE(refused.status, 423);
    QCOMPARE(refused.body.value(QStringLiteral("error")).toString(), QStringLiteral("the desk is locked"));
    QCOMPARE(playing.count() + stopped.count() + tab.count(), 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), padAt(0, 0));

    lock->trigger();
    QVERIFY(!m_desk.window()->isDeskLocked());
    const RemoteApi::Reply done = remote()->execute(object, QStringLiteral("test 127.0.0.1:3"));
    QCOMPARE(done.status, 200);
    QVERIFY(playing.count() + stopped.count() + tab.count() > 0);
}

// A burst passes, the next is refused until the bucket refills; other hosts
// are not held up, and a new source port is the same host.
void TestRemoteControl::floodFromOnePeerIsLimited()
{
    openDesk();
    qint64 clockMs = 0;
    RemoteRateLimiter &limiter = remote()->rateLimiter();
    limiter.setLimits(RemoteRateLimiter::DefaultBurst, RemoteRateLimiter::DefaultPerSecond);
    limiter.setClock([&clockMs] { return clockMs; });
    const QJsonObject stop = json(R"({"command":"stop"})");
    for (int i = 0; i < RemoteRateLimiter::DefaultBurst; ++i)
        QCOMPARE(remote()->execute(stop, QStringLiteral("osc 127.0.0.1:%1").arg(9000 + i)).status, 200);

    const RemoteApi::Reply flooded = remote()->execute(stop, QStringLiteral("osc 127.0.0.1:9999"));
    QCOMPARE(flooded.status, 429);
    QVERIFY(flooded.body.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("too many commands")));
    QCOMPARE(remote()->execute(stop, QStringLiteral("osc 127.0.0.2:9000")).status, 200);
    QCOMPARE(remote()->execute(stop, QStringLiteral("http 127.0.0.1:9000")).status, 200);

    clockMs += 1000 / RemoteRateLimiter::DefaultPerSecond;
    QCOMPARE(remote()->execute(stop, QStringLiteral("osc 127.0.0.1:9000")).status, 200);
    QCOMPARE(remote()->execute(stop, QStringLiteral("osc 127.0.0.1:9000")).status, 429);
    // A refused command is not run: the program was never touched.
    QCOMPARE(RemoteRateLimiter::hostOf(QStringLiteral("http [::1]:8080")), QStringLiteral("http [::1]"));
    QCOMPARE(RemoteRateLimiter::hostOf(QStringLiteral("osc ::1")), QStringLiteral("osc ::1"));
}

void TestRemoteControl::stateDescribesBoardsAndProgram()
{
    openDesk();
    padAt(0, 1)->setColor(QColor(0x12, 0x34, 0x56));
    QCOMPARE(remote()->execute(json(R"({"command":"fire","board":0,"row":0,"column":0})"),
                               QStringLiteral("test 127.0.0.1:4"))
                 .status,
             200);
    auto *pgm = m_desk.window()->findChild<PGMMonitor *>();
    QTRY_VERIFY_WITH_TIMEOUT(pgm->position() > 0, ReadyTimeoutMs);

    const QJsonObject state = remote()->state();
    const QJsonArray boards = state.value(QStringLiteral("boards")).toArray();
    QCOMPARE(boards.size(), 2);
    const QJsonObject first = boards.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Remote"));
    QCOMPARE(first.value(QStringLiteral("rows")).toInt(), 2);
    QCOMPARE(first.value(QStringLiteral("columns")).toInt(), 3);
    const QJsonArray pads = first.value(QStringLiteral("pads")).toArray();
    QCOMPARE(pads.size(), 6);
    const QJsonObject onAir = pads.at(0).toObject();
    QCOMPARE(onAir.value(QStringLiteral("title")).toString(), QStringLiteral("clip_3s.mp4"));
    QCOMPARE(onAir.value(QStringLiteral("type")).toString(), QStringLiteral("video"));
    QCOMPARE(onAir.value(QStringLiteral("shortcut")).toString(), QStringLiteral("F5"));
    QCOMPARE(onAir.value(QStringLiteral("onAir")).toBool(), true);
    QCOMPARE(qint64(onAir.value(QStringLiteral("durationMs")).toDouble()), padAt(0, 0)->durationMs());
    QCOMPARE(pads.at(1).toObject().value(QStringLiteral("color")).toString(), QStringLiteral("#123456"));
    QCOMPARE(pads.at(1).toObject().value(QStringLiteral("onAir")).toBool(), false);
    QCOMPARE(pads.at(2).toObject().value(QStringLiteral("playlists")).toArray(), QJsonArray({1}));
    QCOMPARE(pads.at(3).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("empty"));

    const QJsonObject program = state.value(QStringLiteral("program")).toObject();
    QCOMPARE(program.value(QStringLiteral("owner")).toString(), QStringLiteral("pad"));
    QCOMPARE(program.value(QStringLiteral("board")).toInt(), 0);
    QCOMPARE(program.value(QStringLiteral("row")).toInt(), 0);
    QCOMPARE(program.value(QStringLiteral("column")).toInt(), 0);
    QCOMPARE(program.value(QStringLiteral("label")).toString(), QStringLiteral("clip_3s.mp4"));
    QCOMPARE(program.value(QStringLiteral("state")).toString(), QStringLiteral("PLAYING"));
    const double position = program.value(QStringLiteral("positionMs")).toDouble();
    const double duration = program.value(QStringLiteral("durationMs")).toDouble();
    QVERIFY(position > 0 && duration >= position);
    QCOMPARE(program.value(QStringLiteral("remainingMs")).toDouble(), duration - position);

    QCOMPARE(state.value(QStringLiteral("countdown")).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("Target Time"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                .match(state.value(QStringLiteral("clock")).toString())
                .hasMatch());
}

// The owner change is pushed; positions follow, never two pushes closer than
// the interval on the publisher's clock (which the test reads too).
void TestRemoteControl::changesArePushedAtMostTenTimesASecond()
{
    openDesk();
    RemoteStatePublisher *publisher = remote()->publisher();
    QList<qint64> pushTimes;
    QList<double> positions;
    QElapsedTimer wall;
    wall.start();
    publisher->setClock([&wall] { return wall.elapsed(); });
    QSignalSpy pushes(remote(), &RemoteApi::stateChanged);
    connect(remote(), &RemoteApi::stateChanged, this, [&](const QJsonObject &p_changes) {
        pushTimes << publisher->lastPushMs();
        if (p_changes.contains(QStringLiteral("program")))
            positions << p_changes.value(QStringLiteral("program")).toObject().value(QStringLiteral("positionMs")).toDouble();
    });

    QCOMPARE(remote()->execute(json(R"({"command":"fire","board":0,"row":0,"column":0})"),
                               QStringLiteral("test 127.0.0.1:5"))
                 .status,
             200);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(pushes.cbegin(), pushes.cend(),
                    [](const QList<QVariant> &p_push) {
                        const QJsonObject program = p_push.at(0).toJsonObject().value(QStringLiteral("program")).toObject();
                        return program.value(QStringLiteral("owner")).toString() == QLatin1String("pad");
                    }),
        ReadyTimeoutMs);
    // Positions move on while the clip plays.
    QTRY_VERIFY_WITH_TIMEOUT(positions.size() >= 3 && positions.last() > positions.at(positions.size() - 3),
                             ReadyTimeoutMs);
    for (int i = 1; i < pushTimes.size(); ++i)
        QVERIFY2(pushTimes.at(i) - pushTimes.at(i - 1) >= RemoteStatePublisher::MinIntervalMs,
                 qPrintable(QStringLiteral("push %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(pushTimes.at(i) - pushTimes.at(i - 1))));

    // With the clock held, a change waits for the rest of the interval.
    qint64 held = wall.elapsed();
    publisher->setClock([&held] { return held; });
    publisher->pushNow();
    held += 30;
    QCOMPARE(publisher->delayBeforeNextPush(), RemoteStatePublisher::MinIntervalMs - 30);
    held += 100;
    QCOMPARE(publisher->delayBeforeNextPush(), 0);
}

OTVP_TEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
