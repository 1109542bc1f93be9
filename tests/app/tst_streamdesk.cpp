/*
 * Starts and stops a ProgramRecorder from the stream desk's button and by remote command, and
 * checks that both report what the recorder does. A test gives the recorder its destinations, then
 * starts one by its id while a timer feeds it grey pictures through pushVideo(). Running or not is
 * checked right after the click or command, whereas the tally and the "recording" state are waited
 * for. The last test has no recorder: it checks when the destinations dialog lets its OK button be
 * pressed.
 */
#include "remote/remotecontrol.h"
#include "app/streamdesk.h"
#include "app/streamdestinationsdialog.h"
#include "media/decodedframe.h"
#include "stream/programrecorder.h"
#include "support/streamprobe.h"
#include "support/testmain.h"

#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Grey pictures at 50 a second into the recorder, as the program's read-back gives them.
class Pictures : public QObject
{
public:
    // The recorder is not owned and must outlive this object, so the tests declare it first.
    explicit Pictures(ProgramRecorder *p_recorder) : m_recorder(p_recorder)
    {
        // One buffer of 160 x 90 x 4 = 57,600 bytes serves every frame. It is not written again,
        // so frames can share it without a copy.
        m_pixels = std::make_shared<std::vector<unsigned char>>(size_t(160) * 90 * 4, 128);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            RecorderVideoFrame frame;
            frame.pixels = m_pixels;
            frame.size = QSize(160, 90);
            // In bytes, not pixels: 640 for each row.
            frame.rowPitch = 160 * 4;
            // Taken at the push, so a late timer tick shows in the frame's time.
            frame.timeNs = DecodedFrame::steadyNowNs();
            // 20 ms in nanoseconds; it has to agree with the timer interval below.
            frame.periodNs = 20000000;
            m_recorder->pushVideo(frame);
        });
        // The timer fires only while the event loop runs, which in these tests means during the
        // QTRY waits.
        m_timer.start(20);
    }

private:
    ProgramRecorder *m_recorder;
    QTimer m_timer;
    // Shared with the frames, so the pixels last as long as any frame still holds them.
    std::shared_ptr<std::vector<unsigned char>> m_pixels;
};

// The id "rec" is the one the remote commands name as their destination.
StreamDestination fileInto(const QString &p_folder)
{
    StreamDestination d;
    d.id = QStringLiteral("rec");
    d.name = QStringLiteral("Show");
    d.kind = StreamDestination::File;
    d.folder = p_folder;
    return d;
}

StreamDestination udpTo(quint16 p_port)
{
    StreamDestination d;
    d.id = QStringLiteral("udp");
    d.name = QStringLiteral("Gallery");
    d.kind = StreamDestination::Udp;
    d.host = QStringLiteral("127.0.0.1");
    d.port = p_port;
    return d;
}

// Reads the state afresh at each call, so it can be polled in a QTRY. An index out of range gives
// an empty object, which then fails the comparison instead of crashing.
QJsonObject streamState(const RemoteControl &p_control, int p_index)
{
    return p_control.state().value(QStringLiteral("streams")).toArray().at(p_index).toObject();
}
} // namespace

class TestStreamDesk : public QObject
{
    Q_OBJECT

private slots:
    void deskStartsAndStopsWithItsTally_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("tally");
        QTest::newRow("recording to a file") << false << "REC";
        QTest::newRow("UDP stream") << true << "LIVE";
    }

    void deskStartsAndStopsWithItsTally()
    {
        QFETCH(bool, network);
        QFETCH(QString, tally);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const StreamDestination destination = network ? udpTo(StreamProbe::freeUdpPort()) : fileInto(folder.path());
        ProgramRecorder recorder;
        // Only pictures are fed here, no sound.
        recorder.setProgramSoundTapped(false);
        // Set before the desk is built, so the desk has a button for this id when it is asked for.
        recorder.setDestinations({destination});
        StreamDesk desk(&recorder);
        desk.show();
        QSignalSpy running(&recorder, &ProgramRecorder::runningChanged);
        QPushButton *button = desk.button(destination.id);
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Start"));
        QVERIFY(desk.tallyText(destination.id).isEmpty());
        Pictures pictures(&recorder);
        QTest::mouseClick(button, Qt::LeftButton);
        // Compared without a wait: the recorder has to announce the start within the click.
        QCOMPARE(running.count(), 1);
        QVERIFY(recorder.isRunning(destination.id));
        QCOMPARE(button->text(), QStringLiteral("Stop"));
        // Unlike the button's text, the tally may take a while, since it needs pictures to arrive
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(desk.tallyText(destination.id), tally, 20000);
        // The elapsed time and the bitrate move while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.status(destination.id).elapsedMs >= 1000, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.status(destination.id).bitrateKbps > 0, 20000);
        QTest::mouseClick(button, Qt::LeftButton);
        // The second signal is the stop, so one start and one stop make exactly two.
        QCOMPARE(running.count(), 2);
        QVERIFY(!recorder.isRunning(destination.id));
        QVERIFY(desk.tallyText(destination.id).isEmpty());
        QCOMPARE(button->text(), QStringLiteral("Start"));
    }

    void remoteStartsStopsAndReportsStreams()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ProgramRecorder recorder;
        recorder.setProgramSoundTapped(false);
        recorder.setDestinations({fileInto(folder.path())});
        RemoteLinks links;
        links.recorder = &recorder;
        RemoteControl control(links);
        QCOMPARE(streamState(control, 0).value(QStringLiteral("id")).toString(), QStringLiteral("rec"));
        QCOMPARE(streamState(control, 0).value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
        Pictures pictures(&recorder);
        const QString peer = QStringLiteral("http 127.0.0.1:1");
        // A 200 means the start was accepted. The destination counts as running at once, but its
        // state turns to "recording" only later.
        QCOMPARE(control.execute(QJsonObject{{"command", "streamStart"}, {"destination", "rec"}}, peer).status, 200);
        QVERIFY(recorder.isRunning(QStringLiteral("rec")));
        QVERIFY(streamState(control, 0).value(QStringLiteral("running")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(streamState(control, 0).value(QStringLiteral("state")).toString(),
                                  QStringLiteral("recording"), 20000);
        QCOMPARE(control.execute(QJsonObject{{"command", "streamStop"}, {"destination", "rec"}}, peer).status, 200);
        QVERIFY(!recorder.isRunning(QStringLiteral("rec")));
        // No wait here: the stop must be complete when execute() returns.
        QCOMPARE(streamState(control, 0).value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
    }

    void remoteRefusesBadStreamCommands_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<int>("status");
        // A well-formed command for an id that isn't there gives 404; a missing or surplus field
        // makes the command itself bad and gives 400.
        QTest::newRow("unknown destination") << QJsonObject{{"command", "streamStart"}, {"destination", "nope"}} << 404;
        QTest::newRow("no destination named") << QJsonObject{{"command", "streamStart"}} << 400;
        // "rec" does exist, so it is the extra field alone that gets this command refused.
        QTest::newRow("stray field")
            << QJsonObject{{"command", "streamStop"}, {"destination", "rec"}, {"now", true}} << 400;
    }

    void remoteRefusesBadStreamCommands()
    {
        QFETCH(QJsonObject, command);
        QFETCH(int, status);
        ProgramRecorder recorder;
        recorder.setDestinations({fileInto(QDir::tempPath())});
        RemoteLinks links;
        links.recorder = &recorder;
        RemoteControl control(links);
        QCOMPARE(control.execute(command, QStringLiteral("http 127.0.0.1:1")).status, status);
        // A refused command must leave no recording behind.
        QVERIFY(!recorder.anyRunning());
    }

    void dialogRefusesADestinationThatCannotStart()
    {
        // The kind is left at its default, and no passphrase is set.
        StreamDestination srt;
        srt.id = QStringLiteral("s");
        srt.name = QStringLiteral("Gallery");
        StreamDestinationsDialog dialog({srt});
        dialog.show();
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        auto *passphrase = dialog.findChild<QLineEdit *>(QStringLiteral("srtPassphrase"));
        auto *verdict = dialog.findChild<QLabel *>(QStringLiteral("verdict"));
        QVERIFY(ok && passphrase && verdict);
        QCOMPARE(passphrase->echoMode(), QLineEdit::Password);
        // An empty passphrase is accepted, as encryption is optional.
        QVERIFY(ok->isEnabled());
        // SRT wants at least 10 characters: these 5 are too few, while the 22 set further down
        // will do.
        passphrase->setText(QStringLiteral("short"));
        QVERIFY(!ok->isEnabled());
        QVERIFY(verdict->text().contains(QStringLiteral("passphrase")));
        passphrase->setText(QStringLiteral("long enough passphrase"));
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("addDestination")), Qt::LeftButton);
        QCOMPARE(dialog.list()->count(), 2);
        QCOMPARE(dialog.destinations().size(), 2);
        // Adding a destination must not lose what was typed for the first one.
        QCOMPARE(dialog.destinations().at(0).passphrase, QStringLiteral("long enough passphrase"));
        // Destinations are looked up by id, so a new one needs its own.
        QVERIFY(dialog.destinations().at(1).id != srt.id);
    }
};

OTVP_TEST_MAIN(TestStreamDesk)
#include "tst_streamdesk.moc"
