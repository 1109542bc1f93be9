/*
 * Feeds ProgramRecorder with made-up pictures and sound, then checks that both stay together in
 * the file and that a recording survives the killing of its process. FlashAndBeep pushes one
 * picture and one block of sound with the same time stamp on each timer tick. For the kill test
 * this executable starts itself again, and environment variables turn the copy into a recorder.
 * The child prints the path of its file on standard output, and the parent reads it, kills the
 * child and examines what is left.
 */
#include "media/decodedframe.h"
#include "stream/programrecorder.h"
#include "support/streamprobe.h"
#include "support/testmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {
const QSize PictureSize(320, 180);
// 20 ms in nanoseconds, one picture at 50 a second. The same 20 ms of sound at 48000 Hz is 960
// samples.
constexpr qint64 PeriodNs = 20000000;
constexpr int SamplesPerFrame = 960;
// Frame 60 lies 1.2 seconds after the start, and five frames make the flash 100 ms long.
constexpr int FlashFrame = 60;
constexpr int FlashFrames = 5;

// Pictures and sound of a program at 50 frames a second, stamped on the
// pictures' clock: black and silence, and from FlashFrame a white flash with
// a 1 kHz beep starting on the same instant.
class FlashAndBeep : public QObject
{
public:
    // A negative p_frames means no end. The recorder is not owned and has to outlive this object.
    FlashAndBeep(ProgramRecorder *p_recorder, int p_frames) : m_recorder(p_recorder), m_frames(p_frames)
    {
        // Four bytes a pixel. The two pictures are built once and shared with the frames, so no
        // tick has to fill a new one.
        m_black = std::make_shared<std::vector<unsigned char>>(size_t(PictureSize.width()) * PictureSize.height() * 4, 0);
        m_white = std::make_shared<std::vector<unsigned char>>(m_black->size(), 255);
        // Sets the fourth byte of each pixel to 255, so it matches the white picture there and
        // differs only in the first three.
        for (size_t at = 3; at < m_black->size(); at += 4)
            (*m_black)[at] = 255;
        // Qt's default timer type may drift by some percent of the interval, which is too loose
        // for a steady 20 ms.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { next(); });
    }
    void start()
    {
        m_startNs = DecodedFrame::steadyNowNs();
        m_timer.start();
    }
    bool finished() const { return m_frames >= 0 && m_index >= m_frames; }

private:
    void next()
    {
        if (finished())
            return;
        const bool flash = m_index >= FlashFrame && m_index < FlashFrame + FlashFrames;
        RecorderVideoFrame frame;
        frame.pixels = flash ? m_white : m_black;
        frame.size = PictureSize;
        frame.rowPitch = PictureSize.width() * 4;
        // The stamp comes from the frame number and not from the moment of the tick, so a late
        // tick does not shift it. Frame 60 is always 1,200,000,000 ns after the start.
        frame.timeNs = m_startNs + m_index * PeriodNs;
        frame.periodNs = PeriodNs;
        m_recorder->pushVideo(frame);
        std::vector<float> sound(SamplesPerFrame * 2, 0.0f);
        if (flash)
            for (int each = 0; each < SamplesPerFrame; ++each) {
                // Time runs on from the start of the flash across blocks, so the tone has no jump
                // between them. The second block begins at 960 / 48000 = 0.02 s, which is 20 whole
                // cycles.
                const double t = double((m_index - FlashFrame) * SamplesPerFrame + each) / 48000.0;
                // The quarter-turn offset starts the tone at its peak of 0.5 instead of at zero,
                // so the beep is loud from its first sample. Left and right get the same value.
                sound[each * 2] = sound[each * 2 + 1] = float(0.5 * std::sin(2 * M_PI * 1000 * t + M_PI / 2));
            }
        m_recorder->pushSound(sound.data(), SamplesPerFrame, 2, 48000, frame.timeNs);
        ++m_index;
    }

    ProgramRecorder *m_recorder;
    int m_frames;
    int m_index = 0;
    qint64 m_startNs = 0;
    QTimer m_timer;
    std::shared_ptr<std::vector<unsigned char>> m_black;
    std::shared_ptr<std::vector<unsigned char>> m_white;
};

StreamDestination recordingInto(const QString &p_folder, int p_container)
{
    StreamDestination file;
    file.id = QStringLiteral("rec");
    file.name = QStringLiteral("Recording");
    file.kind = StreamDestination::File;
    file.folder = p_folder;
    file.container = StreamDestination::Container(p_container);
    return file;
}

// The child of the kill test: records until it is killed, and says where.
int recordUntilKilled()
{
    ProgramRecorder recorder;
    recorder.setProgramSoundTapped(false);
    const StreamDestination file = recordingInto(qEnvironmentVariable("OTVP_RECORDING_CHILD"),
                                                 qEnvironmentVariableIntValue("OTVP_RECORDING_CONTAINER"));
    recorder.setDestinations({file});
    if (!recorder.start(file.id))
        return 2;
    FlashAndBeep program(&recorder, -1);
    program.start();
    // The status can change many times, so the flag lets the path be printed once, when recording
    // has really begun.
    QObject::connect(&recorder, &ProgramRecorder::statusChanged, &recorder, [&recorder, &file] {
        static bool told = false;
        if (told || recorder.status(file.id).state != DestinationStatus::Recording)
            return;
        told = true;
        std::printf("recording %s\n", qPrintable(recorder.currentFile(file.id)));
        // Standard output into a pipe is normally buffered in blocks. Without the flush the parent
        // could wait in vain for this line.
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// Where the first picture leaves black and the sound leaves silence, on
// the file's own timeline, as FFmpeg's detectors find them.
bool flashAndBeep(const QString &p_path, double *p_flash, double *p_beep)
{
    QByteArray log;
    // The null output throws the decoded media away; only the detectors' log lines are wanted.
    // Their minimum of 0.01 s is shorter than one picture.
    StreamProbe::run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), p_path,
                      QStringLiteral("-vf"), QStringLiteral("blackdetect=d=0.01:pix_th=0.5"), QStringLiteral("-af"),
                      QStringLiteral("silencedetect=n=-20dB:d=0.01"), QStringLiteral("-f"), QStringLiteral("null"),
                      QStringLiteral("-")},
                     nullptr, &log);
    // The recording opens black and silent, so the first end of each is the start of the flash and
    // of the beep. The return to black afterwards does not matter.
    const QRegularExpressionMatch black = QRegularExpression(QStringLiteral("black_end:([0-9.]+)")).match(log);
    const QRegularExpressionMatch silence = QRegularExpression(QStringLiteral("silence_end: ([0-9.]+)")).match(log);
    if (!black.hasMatch() || !silence.hasMatch())
        return false;
    *p_flash = black.captured(1).toDouble();
    *p_beep = silence.captured(1).toDouble();
    return true;
}
} // namespace

class TestRecordingSurvives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(StreamProbe::toolsExist(), "ffmpeg and ffprobe are needed to read the files"); }

    void soundAndPictureStayTogether_data()
    {
        QTest::addColumn<int>("container");
        QTest::newRow("H.264/AAC in MP4") << int(StreamDestination::Mp4H264);
        QTest::newRow("ProRes/PCM in MOV") << int(StreamDestination::MovProRes);
    }

    // The flash and the beep, given on the same instant, are recorded within one frame of each other.
    void soundAndPictureStayTogether()
    {
        QFETCH(int, container);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ProgramRecorder recorder;
        recorder.setProgramSoundTapped(false);
        const StreamDestination file = recordingInto(folder.path(), container);
        recorder.setDestinations({file});
        QVERIFY(recorder.start(file.id));
        // 150 frames last 3 seconds, so the flash at 1.2 seconds lies well inside the recording.
        FlashAndBeep program(&recorder, 150);
        program.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.status(file.id).state, DestinationStatus::Recording, 20000);
        const QString path = recorder.currentFile(file.id);
        QTRY_VERIFY_WITH_TIMEOUT(program.finished(), 60000);
        QCOMPARE(recorder.status(file.id).droppedFrames, quint64(0));
        recorder.stop(file.id);
        const StreamProbe::Streams streams = StreamProbe::probe(path);
        QCOMPARE(streams.sampleRate, 48000);
        double flash = 0.0, beep = 0.0;
        QVERIFY2(flashAndBeep(path, &flash, &beep), "no flash or no beep in the recording");
        qInfo() << "flash at" << flash << "s, beep at" << beep << "s";
        // 0.020 s is the length of one picture at 50 a second.
        QVERIFY2(std::abs(flash - beep) < 0.020,
                 qPrintable(QStringLiteral("flash at %1 s, beep at %2 s").arg(flash).arg(beep)));
    }

    void killedRecordingStillPlays_data()
    {
        QTest::addColumn<int>("container");
        QTest::newRow("fragmented MP4") << int(StreamDestination::Mp4H264);
        QTest::newRow("fragmented MOV with ProRes") << int(StreamDestination::MovProRes);
    }

    // A recording cut by kill -9 plays up to the last second before the kill.
    void killedRecordingStillPlays()
    {
        QFETCH(int, container);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        // Starts from the parent's own environment, so the child keeps things such as the search
        // path, and then adds the variables that make it record.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OTVP_RECORDING_CHILD"), folder.path());
        environment.insert(QStringLiteral("OTVP_RECORDING_CONTAINER"), QString::number(container));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        child.setProcessEnvironment(environment);
        // The child's log goes to the parent's error output, which leaves standard output to the
        // path line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        // Waits for a complete line, so the path cannot be read half written.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 30000);
        const QString line = QString::fromUtf8(child.readLine()).trimmed();
        QVERIFY2(line.startsWith(QLatin1String("recording ")), qPrintable(line));
        // Skips the 10 characters of the word and the space checked just above.
        const QString path = line.mid(10);
        QTest::qWait(3000);
        // The process ends at once, with no chance to run stop() or a destructor, so the file is
        // left as it was on disk.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // Tells a killed child from one that ended by itself, which would count as a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const StreamProbe::Streams streams = StreamProbe::probe(path);
        // About 3 seconds pass between the path line and the kill. The lower limit allows for a
        // last stretch that had not reached the file.
        QVERIFY2(streams.duration >= 1.5 && streams.duration <= 3.5, qPrintable(QString::number(streams.duration)));
        QCOMPARE(streams.sampleRate, 48000);
        QByteArray errors;
        QVERIFY2(StreamProbe::plays(path, &errors), errors.constData());
        const QList<QColor> colours = StreamProbe::frameColours(path);
        // Only a minimum: a file of 2.5 seconds should decode to at least 125 - 2 = 123 frames.
        QVERIFY2(colours.size() >= int(streams.duration * 50) - 2, qPrintable(QString::number(colours.size())));
    }
};

// The application object comes first because the child's event loop needs it. The variable is
// tested before the tests run, so the child records and does not start the tests again.
OTVP_TEST_MAIN_WITH(TestRecordingSurvives, QCoreApplication app(argc, argv);
                    if (qEnvironmentVariableIsSet("OTVP_RECORDING_CHILD")) return recordUntilKilled();)
#include "tst_recordingsurvives.moc"
