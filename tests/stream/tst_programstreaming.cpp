/*
 * Renders a program at 50 Hz on a small window and checks what ProgramRecorder sends to a network
 * receiver or writes to a file. A red picture goes on air, the destination is started, and a cut
 * to blue follows. The result is then decoded, and the order of its colours shows whether the cut
 * came through. For network rows an ffmpeg process is the receiver, and who starts first depends
 * on which side listens. The recorder uses the Program's thread, so each test declares the Program
 * first and it is destroyed last.
 */
#include "gpu/renderwindow.h"
#include "playout/outputadaptation.h"
#include "playout/programthread.h"
#include "stream/programrecorder.h"
#include "support/streamprobe.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Differs from both the 160 x 90 window and the 640 x 360 pictures, so finding this size in a
// result shows that it came from the output layout.
const QSize OutputSize(320, 180);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

// Named from the receiver's side. The destination under test takes the opposite SRT role.
enum Receiver { SrtListening, SrtCalling, Udp, RtmpListening };

// The program on a shown output window at 50 Hz, its picture at the output's size.
struct Program
{
    bool start()
    {
        window.resize(160, 90);
        window.show();
        // The window must be on screen before its surface is handed to the program thread.
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        thread = std::make_unique<ProgramThread>(nullptr, nullptr);
        if (!thread->device())
            return false;
        thread->setOutputSurface(&window, 50.0);
        thread->setOutputLayout(OutputSize, OutputAdaptation::fitToOutputText());
        return true;
    }
    // A picture that fails to load leaves the deck on air unchanged. The tests load blue into deck
    // 1 while red is still showing from deck 0, so the change is a direct cut.
    bool show(int p_deck, const QString &p_image)
    {
        if (!thread->loadImage(p_deck, p_image))
            return false;
        thread->setOnAir(p_deck);
        return true;
    }
    ~Program()
    {
        // The thread lets go of the window before it is destroyed, and both happen while the
        // window still exists. The pointer is null when start() gave up early.
        if (thread)
            thread->setOutputSurface(nullptr);
        thread.reset();
    }

    gpu::RenderWindow window;
    std::unique_ptr<ProgramThread> thread;
};

// Walks the frames once and remembers where blue began. Red, red, blue, blue gives 2 and passes.
// Red, blue, red fails at frame 2. The reason is filled in for success as well as failure.
bool redThenBlue(const QList<QColor> &p_colours, QByteArray *p_why)
{
    int firstBlue = -1;
    for (int each = 0; each < p_colours.size(); ++each) {
        const QColor &c = p_colours.at(each);
        const bool red = StreamProbe::near(c, Red), blue = StreamProbe::near(c, Blue);
        // A frame near neither colour, such as black or a blend of the two, fails the whole run.
        if (!red && !blue) {
            *p_why = "frame " + QByteArray::number(each) + " is " + c.name().toLatin1();
            return false;
        }
        if (blue && firstBlue < 0)
            firstBlue = each;
        if (red && firstBlue >= 0) {
            *p_why = "red again at frame " + QByteArray::number(each);
            return false;
        }
    }
    *p_why = "frames " + QByteArray::number(p_colours.size()) + ", first blue " + QByteArray::number(firstBlue);
    // Blue from frame 0 means red was missing, and -1 means blue never came or the list was empty.
    // Both fail.
    return firstBlue > 0;
}
} // namespace

class TestProgramStreaming : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_red;
    QString m_blue;

    bool writeImage(const QString &p_path, const QColor &p_colour)
    {
        // The same 16:9 shape as the output, so the colour can fill it without bars at the edges.
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(p_colour);
        return image.save(p_path);
    }

    static QString receiverUrl(Receiver p_receiver, quint16 p_port)
    {
        const QString at = QStringLiteral("127.0.0.1:") + QString::number(p_port);
        switch (p_receiver) {
        case SrtListening: return QStringLiteral("srt://") + at + QStringLiteral("?mode=listener&latency=120000");
        case SrtCalling: return QStringLiteral("srt://") + at + QStringLiteral("?mode=caller&latency=120000");
        // With overrun_nonfatal, ffmpeg carries on when its receive buffer overflows instead of
        // ending with an error.
        case Udp: return QStringLiteral("udp://") + at + QStringLiteral("?fifo_size=100000&overrun_nonfatal=1");
        // The path has to equal the destination's url followed by its stream key, as
        // destinationFor sets them.
        case RtmpListening: return QStringLiteral("rtmp://") + at + QStringLiteral("/live/program-key");
        }
        return QString();
    }

    // Builds the sending side that matches receiverUrl on the same port. The RTMP, SRT and UDP
    // fields are all filled in, and kind selects the protocol.
    static StreamDestination destinationFor(Receiver p_receiver, quint16 p_port)
    {
        StreamDestination d;
        d.id = QStringLiteral("net");
        d.name = QStringLiteral("Receiver");
        d.kind = p_receiver == Udp ? StreamDestination::Udp
                                   : (p_receiver == RtmpListening ? StreamDestination::Rtmp : StreamDestination::Srt);
        d.url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(p_port);
        d.streamKey = QStringLiteral("program-key");
        // SRT needs one caller and one listener, so a calling receiver gets a listening
        // destination and the other way round.
        d.srtMode = p_receiver == SrtCalling ? StreamDestination::Listener : StreamDestination::Caller;
        d.host = QStringLiteral("127.0.0.1");
        d.port = p_port;
        d.videoBitrateKbps = 1500;
        return d;
    }

    static void startReceiver(QProcess *p_process, Receiver p_receiver, quint16 p_port, const QString &p_out)
    {
        // ffmpeg's error lines go straight to the test output, where they explain a failed row.
        p_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList listen;
        // These are options of the input, so they have to stand before -i on the command line.
        if (p_receiver == RtmpListening)
            listen = {QStringLiteral("-listen"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("flv")};
        // Copying without re-encoding keeps the sender's own video for the checks. The limit of 4
        // seconds makes ffmpeg end by itself, which waitForFinished relies on.
        p_process->start(QStringLiteral("ffmpeg"),
                         QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
                                     QStringLiteral("-y")}
                             + listen
                             + QStringList{QStringLiteral("-i"), receiverUrl(p_receiver, p_port),
                                           QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-c"),
                                           QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                                           p_out});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(StreamProbe::toolsExist(), "ffmpeg and ffprobe are needed as receivers");
        QVERIFY(m_dir.isValid());
        m_red = m_dir.filePath(QStringLiteral("red.png"));
        m_blue = m_dir.filePath(QStringLiteral("blue.png"));
        QVERIFY(writeImage(m_red, Red));
        QVERIFY(writeImage(m_blue, Blue));
    }

    void receiverSeesTheProgram_data()
    {
        QTest::addColumn<int>("receiver");
        QTest::newRow("SRT caller into a listening receiver") << int(SrtListening);
        QTest::newRow("SRT listener called by the receiver") << int(SrtCalling);
        QTest::newRow("UDP MPEG-TS") << int(Udp);
        // The receiver listens on TCP; a first attempt before it does is tried again.
        QTest::newRow("RTMP to a listening receiver") << int(RtmpListening);
    }

    // The receiver gets H.264 at the output's size and rate with 48 kHz sound, red until the cut, blue after.
    void receiverSeesTheProgram()
    {
        QFETCH(int, receiver);
        const auto kind = Receiver(receiver);
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.show(0, m_red));
        // RTMP runs over TCP, while SRT and MPEG-TS here both run over UDP, so the free port is
        // sought in the matching protocol.
        const quint16 port = kind == RtmpListening ? StreamProbe::freeTcpPort() : StreamProbe::freeUdpPort();
        QVERIFY(port != 0);
        const QString received = m_dir.filePath(QStringLiteral("received_%1.ts").arg(receiver));
        QProcess ffmpeg;
        if (kind == RtmpListening)
            startReceiver(&ffmpeg, kind, port, received);
        if (kind == SrtListening || kind == Udp) {
            startReceiver(&ffmpeg, kind, port, received);
            // A plain UDP sender cannot tell whether anyone is there. Waiting until the port is
            // bound keeps the first packets from being lost.
            QTRY_VERIFY_WITH_TIMEOUT(StreamProbe::udpPortTaken(port), 20000);
        }
        ProgramRecorder recorder;
        recorder.setProgramThread(program.thread.get());
        // The program's sound is not tapped, yet an audio stream at 48000 Hz is still expected in
        // the result.
        recorder.setProgramSoundTapped(false);
        const StreamDestination destination = destinationFor(kind, port);
        recorder.setDestinations({destination});
        QSignalSpy running(&recorder, &ProgramRecorder::runningChanged);
        QVERIFY(recorder.start(destination.id));
        // Checked without returning to the event loop, so start() has to emit the signal before it
        // returns.
        QCOMPARE(running.count(), 1);
        // The order is reversed here: the recorder listens, so its port must be taken before the
        // receiver calls.
        if (kind == SrtCalling) {
            QTRY_VERIFY_WITH_TIMEOUT(StreamProbe::udpPortTaken(port), 20000);
            startReceiver(&ffmpeg, kind, port, received);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.status(destination.id).state, DestinationStatus::Live, 20000);
        // A second of red reaches the receiver before the cut.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.status(destination.id).elapsedMs > 1500, 20000);
        // The receiver keeps 4 seconds, so a cut soon after 1.5 seconds leaves room for both
        // colours.
        QVERIFY(program.show(1, m_blue));
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        recorder.stop(destination.id);
        // The receiver has already gone by now. A count of exactly 2 shows that losing it did not
        // switch running by itself; start and stop did.
        QCOMPARE(running.count(), 2);
        QCOMPARE(recorder.status(destination.id).state, DestinationStatus::Idle);

        const StreamProbe::Streams streams = StreamProbe::probe(received);
        QCOMPARE(streams.videoCodec, QStringLiteral("h264"));
        QCOMPARE(QSize(streams.width, streams.height), OutputSize);
        // ffprobe gives the rate as a fraction, so 50 frames a second reads 50/1.
        QCOMPARE(streams.frameRate, QStringLiteral("50/1"));
        QCOMPARE(streams.sampleRate, 48000);
        QByteArray why;
        QVERIFY2(redThenBlue(StreamProbe::frameColours(received), &why), why.constData());
    }

    // A caller with nobody listening keeps trying, and goes live once the listener is there.
    void callerReconnectsOnceTheListenerIsThere()
    {
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.show(0, m_red));
        const quint16 port = StreamProbe::freeUdpPort();
        ProgramRecorder recorder;
        recorder.setProgramThread(program.thread.get());
        recorder.setProgramSoundTapped(false);
        // A listening receiver means the destination is the SRT caller, with nobody yet on the
        // port.
        const StreamDestination destination = destinationFor(SrtListening, port);
        recorder.setDestinations({destination});
        QVERIFY(recorder.start(destination.id));
        // The receiver is started only after this state is seen, so going live later must come
        // from a retry.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.status(destination.id).state == DestinationStatus::Reconnecting, 30000);
        QVERIFY(!recorder.status(destination.id).message.isEmpty());
        QProcess ffmpeg;
        const QString received = m_dir.filePath(QStringLiteral("reconnected.ts"));
        startReceiver(&ffmpeg, SrtListening, port, received);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.status(destination.id).state, DestinationStatus::Live, 60000);
        // The number of attempts depends on how long the receiver takes to come up, so only a
        // minimum is checked.
        QVERIFY(recorder.status(destination.id).reconnects >= 1);
        QVERIFY(ffmpeg.waitForFinished(60000));
        recorder.stop(destination.id);
        QCOMPARE(StreamProbe::probe(received).videoCodec, QStringLiteral("h264"));
    }

    void recordingOfATenSecondShow_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        // The codec names are those ffprobe reports, which the test compares as text.
        QTest::newRow("H.264/AAC in MP4") << int(StreamDestination::Mp4H264) << "h264" << "aac";
        QTest::newRow("H.264/AAC in MOV") << int(StreamDestination::MovH264) << "h264" << "aac";
        QTest::newRow("ProRes 422/PCM in MOV") << int(StreamDestination::MovProRes) << "prores" << "pcm_s24le";
    }

    void recordingOfATenSecondShow()
    {
        QFETCH(int, container);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.show(0, m_red));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        StreamDestination file;
        file.id = QStringLiteral("rec");
        file.name = QStringLiteral("Recording");
        file.kind = StreamDestination::File;
        file.folder = folder.path();
        file.container = StreamDestination::Container(container);
        ProgramRecorder recorder;
        recorder.setProgramThread(program.thread.get());
        recorder.setProgramSoundTapped(false);
        recorder.setDestinations({file});
        QVERIFY(recorder.start(file.id));
        // The clock starts after this state is reached, so the time the recorder needs to get
        // going is not counted as show time.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.status(file.id).state, DestinationStatus::Recording, 20000);
        QElapsedTimer show;
        show.start();
        const QString path = recorder.currentFile(file.id);
        QVERIFY(path.startsWith(folder.path()));
        QTest::qWait(5000);
        QVERIFY(program.show(1, m_blue));
        // Takes off the time already used, including loading the blue picture. If 5080 ms have
        // passed, it waits 4920 ms.
        QTest::qWait(int(10000 - show.elapsed()));
        recorder.stop(file.id);
        // Read after stop(), so the file is compared with the time that really passed and not with
        // a nominal 10 seconds.
        const double shown = show.elapsed() / 1000.0;

        const StreamProbe::Streams streams = StreamProbe::probe(path);
        QCOMPARE(streams.videoCodec, videoCodec);
        QCOMPARE(streams.audioCodec, audioCodec);
        QCOMPARE(QSize(streams.width, streams.height), OutputSize);
        QCOMPARE(streams.sampleRate, 48000);
        // The allowance of 0.3 seconds equals 15 frames at 50 a second.
        QVERIFY2(std::abs(streams.duration - shown) < 0.3,
                 qPrintable(QStringLiteral("%1 s recorded of %2 s").arg(streams.duration).arg(shown)));
        QByteArray errors;
        QVERIFY2(StreamProbe::plays(path, &errors), errors.constData());
        const QList<QColor> colours = StreamProbe::frameColours(path);
        // Compares the frame count with the file's own length, which shows up missing or doubled
        // frames. A file of 10.02 seconds should hold 501, so 499 to 503 pass.
        QVERIFY2(std::abs(colours.size() - streams.duration * 50) <= 2, qPrintable(QString::number(colours.size())));
        QByteArray why;
        QVERIFY2(redThenBlue(colours, &why), why.constData());
    }
};

OTVP_TEST_MAIN(TestProgramStreaming)
#include "tst_programstreaming.moc"
