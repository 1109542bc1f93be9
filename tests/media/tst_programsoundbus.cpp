// The program's one sound mix: how each layout reaches the two sides, a fade
// that keeps to its schedule on the heard clock, levels measured on the mix,
// and a device that goes.
#include "media/decodedframe.h"
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "media/programsoundbus.h"
#include "support/enginetestsupport.h"
#include "support/testmain.h"

#include <QMediaDevices>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// A 1 kHz sine of amplitude 0.5 (-6.02 dBFS peak) on the channels named by
// p_channels, "|"-separated expressions, 3 s at 48 kHz.
bool makeTone(const QString &p_path, const QString &p_channels, const QString &p_layout)
{
    const QString source = QStringLiteral("aevalsrc=%1:c=%2:s=48000:d=3").arg(p_channels, p_layout);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                            QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), p_path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

const QString Sine = QStringLiteral("0.5*sin(2*PI*1000*t)");

float toDb(float p_level)
{
    return 20.0f * std::log10(std::max(p_level, 0.00001f));
}

// What a tap heard: per side, the peak of each 10 ms window by when it is heard.
struct Heard
{
    struct Window
    {
        qint64 heardAtNs = 0;
        float peak[2] = {0.0f, 0.0f};
    };
    QMutex lock;
    std::vector<Window> windows;

    void take(const ProgramSoundBlock &p_block)
    {
        const int window = p_block.sampleRate / 100;
        QMutexLocker locker(&lock);
        for (int frame = 0; frame < p_block.frames; ++frame) {
            const qint64 heard = p_block.heardAtNs + qint64(frame * 1e9 / p_block.sampleRate);
            if (windows.empty() || (p_block.streamFrame + frame) % window == 0)
                windows.push_back({heard, {0.0f, 0.0f}});
            for (int side = 0; side < 2; ++side) {
                const float sample = p_block.samples[frame * p_block.channels + std::min(side, p_block.channels - 1)];
                windows.back().peak[side] = std::max(windows.back().peak[side], std::abs(sample));
            }
        }
    }
    // The peaks heard between p_fromNs and p_toNs.
    void peaks(qint64 p_fromNs, qint64 p_toNs, float *p_left, float *p_right)
    {
        QMutexLocker locker(&lock);
        *p_left = *p_right = 0.0f;
        for (const Window &each : windows)
            if (each.heardAtNs >= p_fromNs && each.heardAtNs < p_toNs) {
                *p_left = std::max(*p_left, each.peak[0]);
                *p_right = std::max(*p_right, each.peak[1]);
            }
    }
};

} // namespace

class TestProgramSoundBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<DecodedFrame>();
        QVERIFY2(!QMediaDevices::audioOutputs().isEmpty(), "the program's sound needs a sound server");
        QVERIFY(m_dir.isValid());
        QVERIFY(ProgramSoundBus::program()->hasDevice());
        QCOMPARE(ProgramSoundBus::program()->format().channelCount(), 2);
    }

    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }

    void eachLayoutReachesBothSides_data()
    {
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<float>("leftDb");
        QTest::addColumn<float>("rightDb");
        const float silent = -100.0f;
        QTest::newRow("mono at its own level") << Sine << QStringLiteral("mono") << -6.02f << -6.02f;
        QTest::newRow("stereo as it is") << Sine + QStringLiteral("|0.5*") + Sine << QStringLiteral("stereo") << -6.02f
                                         << -12.04f;
        QTest::newRow("5.1 front left") << Sine + QStringLiteral("|0|0|0|0|0") << QStringLiteral("5.1") << -6.02f
                                        << silent;
        QTest::newRow("5.1 centre 3 dB down") << QStringLiteral("0|0|") + Sine + QStringLiteral("|0|0|0")
                                              << QStringLiteral("5.1") << -9.03f << -9.03f;
        QTest::newRow("5.1 LFE left out") << QStringLiteral("0|0|0|") + Sine + QStringLiteral("|0|0")
                                          << QStringLiteral("5.1") << silent << silent;
    }

    // What the device is given, read from a tap, and what the program meter reads.
    void eachLayoutReachesBothSides()
    {
        QFETCH(QString, channels);
        QFETCH(QString, layout);
        QFETCH(float, leftDb);
        QFETCH(float, rightDb);
        const QString file = m_dir.filePath(QStringLiteral("tone_%1.wav").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(makeTone(file, channels, layout));
        ProgramSoundBus *bus = ProgramSoundBus::program();
        Heard heard;
        const int tap = bus->addTap([&heard](const ProgramSoundBlock &p_block) { heard.take(p_block); });
        // Taken on this thread: a spy would append on the sound server's thread
        // while the test reads it.
        QObject here;
        QList<QPair<float, float>> levels;
        connect(bus, &ProgramSoundBus::levelsMeasured, &here,
                [&levels](float p_left, float p_right) { levels.append({p_left, p_right}); });
        MediaEngine engine;
        engine.setSoundBus(bus);
        QVERIFY(engine.hasAudioDevice());
        QSignalSpy ended(&engine, &MediaEngine::endOfMedia);
        const qint64 startNs = DecodedFrame::steadyNowNs();
        engine.play(file);
        QVERIFY(ended.wait(15000));
        bus->removeTap(tap);
        // The middle second, well after the start and before the end.
        float left = 0.0f, right = 0.0f;
        heard.peaks(startNs + 1000000000LL, startNs + 2000000000LL, &left, &right);
        QVERIFY2(std::abs(toDb(left) - leftDb) < 0.3f, qPrintable(QString::number(toDb(left))));
        QVERIFY2(std::abs(toDb(right) - rightDb) < 0.3f, qPrintable(QString::number(toDb(right))));
        // The meter: a reading from the middle of the tone, peak over RMS.
        QVERIFY(levels.count() > 20);
        const QPair<float, float> middle = levels.at(levels.count() / 2);
        QVERIFY2(std::abs(middle.first - leftDb) < 0.5f, qPrintable(QString::number(middle.first)));
        QVERIFY2(std::abs(middle.second - rightDb) < 0.5f, qPrintable(QString::number(middle.second)));
    }

    // Two sources on one stream, one on each side: a fade scheduled for a
    // moment ahead is heard from that moment, sample by sample, not stepped
    // by whoever set it.
    void aFadeKeepsToItsSchedule()
    {
        const QString leftFile = m_dir.filePath(QStringLiteral("left.wav"));
        const QString rightFile = m_dir.filePath(QStringLiteral("right.wav"));
        QVERIFY(makeTone(leftFile, Sine + QStringLiteral("|0"), QStringLiteral("stereo")));
        QVERIFY(makeTone(rightFile, QStringLiteral("0|") + Sine, QStringLiteral("stereo")));
        ProgramSoundBus *bus = ProgramSoundBus::program();
        Heard heard;
        const int tap = bus->addTap([&heard](const ProgramSoundBlock &p_block) { heard.take(p_block); });
        MediaEngine leaving, coming;
        leaving.setSoundBus(bus);
        coming.setSoundBus(bus);
        coming.setVolume(0.0f);
        enginetest::playCued(&leaving, leftFile);
        enginetest::playCued(&coming, rightFile);
        QTest::qWait(500);
        const qint64 startNs = DecodedFrame::steadyNowNs() + 300000000LL;
        const qint64 durationNs = 1000000000LL;
        leaving.fadeVolume(0.0f, startNs, 1000);
        coming.fadeVolume(1.0f, startNs, 1000);
        QTest::qWait(1600);
        bus->removeTap(tap);
        for (double progress : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const qint64 at = startNs + qint64(progress * durationNs);
            float left = 0.0f, right = 0.0f;
            // A window of 20 ms around the moment: the gain moves 2 % in it.
            heard.peaks(at - 10000000LL, at + 10000000LL, &left, &right);
            const QString where = QStringLiteral("at %1: left %2 right %3").arg(progress).arg(left).arg(right);
            QVERIFY2(std::abs(left - 0.5f * float(1.0 - progress)) < 0.02f, qPrintable(where));
            QVERIFY2(std::abs(right - 0.5f * float(progress)) < 0.02f, qPrintable(where));
        }
    }

    // The device the stream plays on goes: the stream goes on, on the
    // default device, and nothing waits for it.
    void aDeviceThatGoesIsReplaced()
    {
        enginetest::PrivateSink sink;
        QVERIFY(sink.load());
        const QString previous = QString::fromUtf8(QMediaDevices::defaultAudioOutput().id());
        QVERIFY(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QString::fromUtf8(sink.device.id())}) == 0);
        QMediaDevices devices;
        QTRY_COMPARE_WITH_TIMEOUT(QMediaDevices::defaultAudioOutput().id(), sink.device.id(), 5000);
        ProgramSoundBus bus;
        QVERIFY(bus.hasDevice());
        QTRY_VERIFY_WITH_TIMEOUT(bus.playedSeconds() > 0.2, 10000);
        QVERIFY(sink.unload());
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), previous});
        const double written = bus.writtenSeconds();
        const double played = bus.playedSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(bus.writtenSeconds() > written + 0.5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bus.playedSeconds() > played + 0.5, 10000);
        QVERIFY(bus.hasDevice());
    }

private:
    QTemporaryDir m_dir;
};

OTVP_TEST_MAIN(TestProgramSoundBus)
#include "tst_programsoundbus.moc"
