/*
 * Tests MIDI control of the desk end to end over JACK. A simulated controller sends raw bytes, the
 * desk turns them into remote commands, and the results are read from signals, the play log and
 * the notes that come back to the controller's lights port. One JACK server serves the whole run,
 * while controller and window are made anew for each test. Each test first calls
 * connectController(), which returns only once messages really arrive and the rate limit has
 * recovered; a mapping or a learn comes after that. Learned bindings are read back by the name of
 * the input port.
 */
#include "app/mainwindow.h"
#include "remote/midicontrol.h"
#include "remote/midilearn.h"
#include "remote/midiports.h"
#include "remote/remotecontrol.h"
#include "remote/remoteratelimiter.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/jackserver.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/remotewire.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <RtMidi.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// An upper bound for slow machines; the waits end as soon as their condition holds.
constexpr int ReadyTimeoutMs = 20000;
// Also the prefix by which portNamed() finds the controller's ports. The lights client appends to
// it, so both clients match.
const QString kClient = QStringLiteral("otvp-test-controller");

// The controller: a JACK client with a keys port the desk reads and a lights
// port the desk writes, recording every message that comes back.
class TestController
{
public:
    TestController()
        : m_keys(RtMidi::UNIX_JACK, kClient.toStdString())
        , m_lights(RtMidi::UNIX_JACK, (kClient + QStringLiteral("-lights")).toStdString())
    {
        m_keys.openVirtualPort("keys");
        // Set before the port opens, because RtMidi puts messages that arrive without a callback
        // into its own queue, where this class would not see them.
        m_lights.setCallback(&TestController::received, this);
        m_lights.openVirtualPort("lights");
    }

    // The mutex and the message list are declared after the input port and so are destroyed before
    // it. Cancelling the callback first keeps a late message from reaching them.
    ~TestController() { m_lights.cancelCallback(); }

    // Taken by value because sendMessage() wants a pointer to a vector, which a braced list at the
    // call can't give.
    void send(std::vector<unsigned char> p_bytes) { m_keys.sendMessage(&p_bytes); }
    // 0x90 is a note-on on the first channel. The default velocity isn't zero, since MIDI reads a
    // note-on with velocity 0 as a note-off.
    void note(int p_note, int p_velocity = 100) { send({0x90, static_cast<unsigned char>(p_note), static_cast<unsigned char>(p_velocity)}); }

    // Velocities received for p_note, in order.
    QList<int> velocitiesOf(int p_note)
    {
        // Messages are recorded on RtMidi's thread while the test reads them on its own.
        std::lock_guard<std::mutex> lock(m_mutex);
        QList<int> velocities;
        for (const auto &message : m_received) {
            // The mask drops the channel: 0x93 & 0xf0 is 0x90, so a note-on counts on any channel.
            // Other kinds and short messages are passed over.
            if (message.size() == 3 && (message[0] & 0xf0) == 0x90 && message[1] == p_note)
                velocities << message[2];
        }
        return velocities;
    }

private:
    // Static because RtMidi takes a plain function pointer; the object comes back through the user
    // data. The bytes are copied, as the vector belongs to RtMidi.
    static void received(double, std::vector<unsigned char> *p_bytes, void *p_self)
    {
        auto *self = static_cast<TestController *>(p_self);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_received.push_back(*p_bytes);
    }

    RtMidiOut m_keys;
    RtMidiIn m_lights;
    std::mutex m_mutex;
    std::vector<std::vector<unsigned char>> m_received;
};

// Gives the first match, or an empty string when there is none, which connectController() reads as
// "not registered yet" and tries again.
QString portNamed(const QStringList &p_names, const QString &p_suffix)
{
    for (const QString &name : p_names) {
        if (name.startsWith(kClient) && name.endsWith(p_suffix))
            return name;
    }
    return QString();
}

// Tests compare this whole object with the command the desk reports, so a missing or extra key
// would fail as surely as a wrong cell.
QJsonObject fireCommand(int p_row, int p_column)
{
    return {{"command", "fire"}, {"board", 0}, {"row", p_row}, {"column", p_column}};
}

} // namespace

class TestMidiControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noteFiresThePadAsAClickDoes();
    void gridMapsNotesOntoTheBoardShown_data();
    void gridMapsNotesOntoTheBoardShown();
    void learnBindsTheNextKeyToTheClickedPad();
    void learnBindsAKeyToACommandNoClickNames();
    void lightsFollowEachStateChange();
    void deskLockBlocksMidi();
    void floodIsHeldToTheRemoteLimits();
    void unknownMessagesAreIgnored();
    void unpluggedControllerIsFoundAgain();

private:
    // What one press and a second press caused, in comparable form. A run that timed out holds
    // fewer entries, so comparing it with a full one fails.
    struct Trace
    {
        QStringList announcements;
        QStringList playLog;
    };

    void connectController(MidiFeedback::Profile p_profile = MidiFeedback::PaletteGrid);
    void waitForKeysToArrive();
    Trace fireTwice(const std::function<void()> &p_fire);
    pad *padAt(int p_row, int p_column) const { return m_desk.board()->padAt(p_row, p_column); }
    qint64 playLogSize() const;
    QStringList playLogSince(qint64 p_offset) const;

    MainWindowFixture m_desk;
    std::unique_ptr<JackServer> m_jack;
    std::unique_ptr<TestController> m_controller;
    // Found in the window and owned there, so cleanup() clears it once the desk is closed.
    MidiControl *m_midi = nullptr;
    // Full name of the input port, set by connectController(); the learn tests load the stored
    // mapping by it.
    QString m_keysPort;
};

void TestMidiControl::initTestCase()
{
    QVERIFY(m_desk.isValid());
    QVERIFY(TestMedia::exists(TestMedia::Clip3s));
    QVERIFY(TestMedia::exists(TestMedia::SolidBlue1s));
    m_jack = std::make_unique<JackServer>();
    // On failure the server's own output becomes the message.
    QVERIFY2(m_jack->waitUntilReady(), m_jack->output().constData());
}

void TestMidiControl::cleanupTestCase()
{
    m_jack.reset();
}

void TestMidiControl::init()
{
    m_controller = std::make_unique<TestController>();
    QVERIFY(m_desk.open());
    m_midi = m_desk.window()->findChild<MidiControl *>();
    QVERIFY(m_midi);
    m_desk.board()->ensureGridSize(2, 3);
    padAt(0, 0)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip3s)));
    padAt(0, 1)->setMedia(TestMedia::path(QLatin1String(TestMedia::SolidBlue1s)));
    // Media is read in the background: a duration above zero shows that both clips are known
    // before a test fires them.
    QTRY_VERIFY_WITH_TIMEOUT(padAt(0, 0)->durationMs() > 0 && padAt(0, 1)->durationMs() > 0, ReadyTimeoutMs);
}

void TestMidiControl::cleanup()
{
    // The desk closes while the controller's ports still exist, the reverse of the order in
    // init().
    m_desk.close();
    m_midi = nullptr;
    m_controller.reset();
    // Nothing stored in this group may carry over, or the next test would start with another
    // test's MIDI settings.
    QSettings().remove(QStringLiteral("midi"));
}

void TestMidiControl::connectController(MidiFeedback::Profile p_profile)
{
    m_midi->ports()->setPollInterval(20);
    // A controller's ports are listed once JACK has registered them, which a
    // loaded machine does some cycles after they were opened.
    QString lights;
    // A comma expression: each retry reads both port lists anew, and only the last operand
    // decides. The outer parentheses keep the commas from splitting the macro's arguments.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (m_keysPort = portNamed(MidiPorts::inputNames(MidiPorts::Api::Jack), QStringLiteral(":keys")),
         lights = portNamed(MidiPorts::outputNames(MidiPorts::Api::Jack), QStringLiteral(":lights")),
         !m_keysPort.isEmpty() && !lights.isEmpty()),
        qPrintable(MidiPorts::inputNames(MidiPorts::Api::Jack).join(QStringLiteral(", "))), ReadyTimeoutMs);
    MidiSettings settings;
    settings.api = MidiPorts::Api::Jack;
    settings.input = m_keysPort;
    settings.output = lights;
    settings.profile = p_profile;
    m_midi->apply(settings);
    // apply() may return before the ports are open, so both are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->ports()->isInputOpen() && m_midi->ports()->isOutputOpen(), ReadyTimeoutMs);
    waitForKeysToArrive();
}

// JACK makes a new connection part of its graph at a cycle's start: a message
// sent before then is lost. A program change (not a command) shows when keys
// arrive.
void TestMidiControl::waitForKeysToArrive()
{
    QSignalSpy received(m_midi->ports(), &MidiPorts::messageReceived);
    int probes = 0;
    // Up to 100 probes, each waiting at most 100 ms, so about ten seconds in all. The wait returns
    // early when a message comes, and the loop then ends.
    for (; probes < 100 && received.isEmpty(); ++probes) {
        m_controller->send({0xc0, 0x00});
        received.wait(100);
    }
    QVERIFY(!received.isEmpty());
    // Every probe that arrived took one of the flood limit's tokens; a slow
    // machine sends many before the first arrives. Wait until the limit has
    // given them back, so the test's own messages are never refused. Answers
    // to probes still under way also come before them.
    const int taken = std::min(probes, RemoteRateLimiter::DefaultBurst);
    // Tokens times 1000 over the rate is the refill time in milliseconds, with 50 as margin. At a
    // rate of 50 a second, for example, 5 probes need 100 ms and the wait is 150. Lost probes are
    // counted too, which only makes it longer. The count is capped at the burst, since no more
    // than that can be missing.
    QTest::qWait(taken * 1000 / RemoteRateLimiter::DefaultPerSecond + 50);
}

qint64 TestMidiControl::playLogSize() const
{
    return RemoteWire::playLogSize(m_desk.environment().dataFolderPath());
}

QStringList TestMidiControl::playLogSince(qint64 p_offset) const
{
    return RemoteWire::playLogSince(m_desk.environment().dataFolderPath(), p_offset);
}

// A fire puts the pad on air, the second takes it off, as on the desk.
TestMidiControl::Trace TestMidiControl::fireTwice(const std::function<void()> &p_fire)
{
    Trace trace;
    // Taken before the first fire, so that the log read later holds only this run's lines.
    const qint64 logOffset = playLogSize();
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    p_fire();
    // The second fire waits for the first to be announced. On a timeout the partial trace is
    // returned, because QVERIFY's bare return can't be used in a function that returns a value.
    if (!QTest::qWaitFor([&] { return playing.size() == 1; }, ReadyTimeoutMs))
        return trace;
    // The comparison is written as a number: "playing 1" means the pad announced was the one at
    // 0,0, "playing 0" another.
    trace.announcements << QStringLiteral("playing %1").arg(playing.first().first().value<pad *>() == padAt(0, 0));
    p_fire();
    if (!QTest::qWaitFor([&] { return stopped.size() == 1; }, ReadyTimeoutMs))
        return trace;
    trace.announcements << QStringLiteral("stopped %1").arg(stopped.first().first().value<pad *>() == padAt(0, 0));
    // The result is not checked here; on a timeout the log is just shorter and the caller's
    // comparison shows it.
    QTest::qWaitFor([&] { return playLogSince(logOffset).size() >= 2; }, ReadyTimeoutMs);
    trace.playLog = playLogSince(logOffset);
    return trace;
}

void TestMidiControl::noteFiresThePadAsAClickDoes()
{
    connectController();
    MidiMapping mapping;
    mapping.bind({MidiMessage::NoteOn, 0, 60, fireCommand(0, 0)});
    m_midi->setMapping(mapping);
    auto *button = padAt(0, 0)->findChild<QPushButton *>(QStringLiteral("button"));
    QVERIFY(button);
    // The click run comes first and serves as the reference for the MIDI run on the same pad.
    const Trace clicked = fireTwice([button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); });
    // Made after the click run, so the two commands counted below both come from notes.
    QSignalSpy run(m_midi, &MidiControl::commandRun);
    const Trace played = fireTwice([this] { m_controller->note(60); });
    QCOMPARE(clicked.announcements, (QStringList{"playing 1", "stopped 1"}));
    QCOMPARE(played.announcements, clicked.announcements);
    QVERIFY(!clicked.playLog.isEmpty());
    QCOMPARE(played.playLog, clicked.playLog);
    QCOMPARE(run.size(), 2);
    // The signal's second argument is the command's status; 200 is success.
    QCOMPARE(run.first().at(1).toInt(), 200);
}

void TestMidiControl::gridMapsNotesOntoTheBoardShown_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // 2 x 3 from note 36, 8 notes a row, the first note bottom left.
    QTest::newRow("first note: bottom left") << 36 << 1 << 0;
    // 45 = 36 + 8 + 1: one row up and one column across. Rows count from the top, so on two rows
    // that is row 0, column 1.
    QTest::newRow("second row up") << 45 << 0 << 1;
    QTest::newRow("last cell") << 46 << 0 << 2;
    // 39 = 36 + 3 would be column 3, but the columns end at 2. A row of -1 means that no command
    // is expected.
    QTest::newRow("right of the grid") << 39 << -1 << -1;
    // 52 = 36 + 2 * 8 lies two rows up, and the grid has only two rows.
    QTest::newRow("above the grid") << 52 << -1 << -1;
    QTest::newRow("below the first note") << 35 << -1 << -1;
}

void TestMidiControl::gridMapsNotesOntoTheBoardShown()
{
    QFETCH(int, note);
    QFETCH(int, row);
    QFETCH(int, column);

    connectController();
    MidiMapping mapping;
    mapping.grid = {true, 0, 36, 2, 3, 8, true};
    m_midi->setMapping(mapping);
    QSignalSpy run(m_midi, &MidiControl::commandRun);
    QSignalSpy received(m_midi->ports(), &MidiPorts::messageReceived);
    m_controller->note(note);
    // Waiting for the raw message shows that the note reached the desk. Without this, a lost note
    // would look the same as one the grid rightly ignores.
    QVERIFY(received.wait(ReadyTimeoutMs));
    if (row < 0) {
        QCOMPARE(run.size(), 0);
    } else {
        QCOMPARE(run.size(), 1);
        QCOMPARE(run.first().first().toJsonObject(), fireCommand(row, column));
    }
}

void TestMidiControl::learnBindsTheNextKeyToTheClickedPad()
{
    connectController();
    QSignalSpy chosen(m_midi->learn(), &MidiLearn::targetChosen);
    QSignalSpy learned(m_midi->learn(), &MidiLearn::learned);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    m_midi->learn()->arm();
    auto *button = padAt(0, 1)->findChild<QPushButton *>(QStringLiteral("button"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The choice is announced during the click itself, so no wait is needed.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toJsonObject(), fireCommand(0, 1));
    m_controller->note(70);
    QVERIFY(learned.wait(ReadyTimeoutMs));
    // The click chose; it did not fire.
    QCOMPARE(playing.size(), 0);
    // Learning ends after one key, so the same note below is played and not learned again.
    QVERIFY(!m_midi->learn()->isArmed());
    // Loaded from the stored settings rather than asked of the running control, which shows that
    // the binding was saved under this port.
    const MidiMapping stored = MidiMapping::load(m_keysPort);
    QCOMPARE(stored.bindings.size(), 1);
    QCOMPARE(stored.bindings.first().number, 70);
    QCOMPARE(stored.bindings.first().command, fireCommand(0, 1));
    // Now the key fires the pad.
    m_controller->note(70);
    QVERIFY(playing.wait(ReadyTimeoutMs));
    QCOMPARE(playing.first().first().value<pad *>(), padAt(0, 1));
}

void TestMidiControl::learnBindsAKeyToACommandNoClickNames()
{
    connectController();
    QSignalSpy learned(m_midi->learn(), &MidiLearn::learned);
    const QJsonObject stop{{"command", "stop"}};
    // The command is given directly, so no pad is clicked and the next control that arrives is
    // bound to it.
    m_midi->learn()->armFor(stop);
    // 0xb0 is a control change on the first channel: controller 20, value 127.
    m_controller->send({0xb0, 20, 127});
    QVERIFY(learned.wait(ReadyTimeoutMs));
    const MidiMapping stored = MidiMapping::load(m_keysPort);
    QCOMPARE(stored.bindings.size(), 1);
    QCOMPARE(stored.bindings.first().kind, MidiMessage::ControlChange);
    QCOMPARE(stored.bindings.first().number, 20);
    QCOMPARE(stored.bindings.first().command, stop);
    // Made after learning, so it sees only the second press, which has to run the command.
    QSignalSpy run(m_midi, &MidiControl::commandRun);
    m_controller->send({0xb0, 20, 127});
    QVERIFY(run.wait(ReadyTimeoutMs));
    QCOMPARE(run.first().first().toJsonObject(), stop);
    QCOMPARE(run.first().at(1).toInt(), 200);
}

void TestMidiControl::lightsFollowEachStateChange()
{
    connectController(MidiFeedback::PaletteGrid);
    MidiMapping mapping;
    mapping.grid = {true, 0, 36, 2, 3, 8, true};
    m_midi->setMapping(mapping);
    // Pad 0,1 (a one-second clip) is the grid's note 45; 1,2 is empty (38).
    const int loaded = MidiFeedback::velocity(MidiFeedback::PaletteGrid, MidiFeedback::Loaded);
    const int onAir = MidiFeedback::velocity(MidiFeedback::PaletteGrid, MidiFeedback::OnAir);
    const int ended = MidiFeedback::velocity(MidiFeedback::PaletteGrid, MidiFeedback::Ended);
    const int empty = MidiFeedback::velocity(MidiFeedback::PaletteGrid, MidiFeedback::Empty);
    // The whole history is compared, so a state sent twice fails as well as a wrong one.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->velocitiesOf(45), QList<int>{loaded}, ReadyTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->velocitiesOf(38), QList<int>{empty}, ReadyTimeoutMs);
    QSignalSpy ends(m_desk.components(), &UniversalComponents::ended);
    m_controller->note(45);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->velocitiesOf(45), (QList<int>{loaded, onAir}), ReadyTimeoutMs);
    QVERIFY(ends.wait(ReadyTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->velocitiesOf(45), (QList<int>{loaded, onAir, ended}), ReadyTimeoutMs);
    // Loading the empty pad lights it.
    padAt(1, 2)->setMedia(TestMedia::path(QLatin1String(TestMedia::Clip3s)));
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->velocitiesOf(38), (QList<int>{empty, loaded}), ReadyTimeoutMs);
    // Loading the other pad must send nothing new for this one.
    QCOMPARE(m_controller->velocitiesOf(45), (QList<int>{loaded, onAir, ended}));
}

void TestMidiControl::deskLockBlocksMidi()
{
    connectController();
    MidiMapping mapping;
    mapping.bind({MidiMessage::NoteOn, 0, 60, fireCommand(0, 0)});
    m_midi->setMapping(mapping);
    auto *lock = m_desk.window()->findChild<QAction *>(QStringLiteral("deskLockAction"));
    QVERIFY(lock);
    // The action toggles: this locks the desk, and the second trigger below unlocks it.
    lock->trigger();
    QSignalSpy run(m_midi, &MidiControl::commandRun);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    m_controller->note(60);
    QVERIFY(run.wait(ReadyTimeoutMs));
    // A refused command is still reported, with the status 423 instead of 200.
    QCOMPARE(run.first().at(1).toInt(), 423);
    lock->trigger();
    m_controller->note(60);
    QVERIFY(playing.wait(ReadyTimeoutMs));
    // The spy has watched since before the locked press, so a single start shows that only the
    // second press played.
    QCOMPARE(playing.size(), 1);
}

void TestMidiControl::floodIsHeldToTheRemoteLimits()
{
    connectController();
    QSignalSpy received(m_midi->ports(), &MidiPorts::messageReceived);
    QElapsedTimer elapsed;
    elapsed.start();
    // 3000 notes in bursts a JACK period can carry, the desk's loop turning between.
    for (int burst = 0; burst < 30; ++burst) {
        for (int i = 0; i < 100; ++i)
            m_controller->note(100 + i % 20);
        QTest::qWait(5);
    }
    // Gives messages still under way time to be delivered before they are counted.
    QTest::qWait(200);
    // Read after the last wait, so the bound covers all the time in which tokens could come back.
    const qint64 ms = elapsed.elapsed();
    // A full burst, plus what the rate gives back in the elapsed time, plus one for the fraction
    // the integer division drops. At a burst of 20 and 50 a second, for example, 1000 ms would
    // allow 71.
    const int allowed = RemoteRateLimiter::DefaultBurst + int(RemoteRateLimiter::DefaultPerSecond * ms / 1000) + 1;
    QVERIFY2(received.size() <= allowed, qPrintable(QStringLiteral("%1 delivered, %2 allowed").arg(received.size()).arg(allowed)));
    // The probe took a token or two of the burst.
    QVERIFY(received.size() >= RemoteRateLimiter::DefaultBurst / 2);
}

void TestMidiControl::unknownMessagesAreIgnored()
{
    connectController();
    QSignalSpy run(m_midi, &MidiControl::commandRun);
    QSignalSpy received(m_midi->ports(), &MidiPorts::messageReceived);
    m_controller->send({0xc0, 0x05});       // a program change
    m_controller->send({0x90, 0x40});       // a note-on without its velocity
    m_controller->send({0xe0, 0x00, 0x40}); // a pitch bend
    // All three must be delivered first; otherwise the count of zero commands below could just
    // mean that nothing had arrived.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, ReadyTimeoutMs);
    for (const QList<QVariant> &message : received) {
        const auto kind = message.first().value<MidiMessage>().kind;
        QVERIFY(kind == MidiMessage::Other || kind == MidiMessage::Invalid);
    }
    QCOMPARE(run.size(), 0);
}

void TestMidiControl::unpluggedControllerIsFoundAgain()
{
    connectController();
    MidiMapping mapping;
    mapping.bind({MidiMessage::NoteOn, 0, 60, fireCommand(0, 1)});
    m_midi->setMapping(mapping);
    // Destroying the controller removes its JACK ports, which to the desk is the same as pulling
    // the plug.
    m_controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_midi->ports()->isInputOpen() && !m_midi->ports()->isOutputOpen(), ReadyTimeoutMs);
    // The new controller opens ports of the same names with an empty record, so any velocity found
    // for note 60 was sent after the return. apply() is not called again: the desk has to
    // reconnect by itself.
    m_controller = std::make_unique<TestController>();
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->ports()->isInputOpen() && m_midi->ports()->isOutputOpen(), ReadyTimeoutMs);
    // Its lights come back, and its keys work.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->velocitiesOf(60).isEmpty(), ReadyTimeoutMs);
    // The connection is new to JACK's graph, so a key sent at once could be lost just as after the
    // first connect.
    waitForKeysToArrive();
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    m_controller->note(60);
    QVERIFY(playing.wait(ReadyTimeoutMs));
    QCOMPARE(playing.first().first().value<pad *>(), padAt(0, 1));
}

OTVP_TEST_MAIN(TestMidiControl)
#include "tst_midicontrol.moc"
