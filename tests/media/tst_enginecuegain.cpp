// A cue's level on the program bus: what goes out is the content's sound
// times the cue gain, read at the bus's tap (the samples the device gets).
#include "media/mediaengine.h"
#include "media/programsoundbus.h"
#include "support/testmain.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

constexpr double ToneAmplitude = 0.25;

bool makeTone(const QString &p_path)
{
    const QString source = QStringLiteral("aevalsrc=%1*sin(2*PI*1000*t):c=stereo:s=48000:d=3").arg(ToneAmplitude);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                            QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), p_path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// Every sample the bus sent out, left channel, from the first one that is not silent.
struct Recording
{
    QMutex lock;
    std::vector<float> left;

    void take(const ProgramSoundBlock &p_block)
    {
        QMutexLocker locker(&lock);
        for (int i = 0; i < p_block.frames; ++i) {
            const float sample = p_block.samples[i * p_block.channels];
            if (left.empty() && sample == 0.0f)
                continue;
            left.push_back(sample);
        }
    }

    // The peak between 0.5 s and 2.5 s into the sound: past any ramp, before the end.
    double middlePeak(int p_rate)
    {
        QMutexLocker locker(&lock);
        const size_t from = size_t(p_rate / 2);
        const size_t to = std::min(left.size(), size_t(p_rate * 5 / 2));
        double peak = 0.0;
        for (size_t i = from; i < to; ++i)
            peak = std::max(peak, double(std::fabs(left[i])));
        return to > from ? peak : -1.0;
    }
};

} // namespace

class TestEngineCueGain : public QObject
{
    Q_OBJECT

private slots:
    void gainOnTheBus_data();
    void gainOnTheBus();
};

void TestEngineCueGain::gainOnTheBus_data()
{
    QTest::addColumn<double>("gainDb");
    QTest::newRow("0 dB") << 0.0;
    QTest::newRow("-6 dB") << -6.0;
    QTest::newRow("-40 dB") << -40.0;
    QTest::newRow("+12 dB") << 12.0;
}

void TestEngineCueGain::gainOnTheBus()
{
    QFETCH(double, gainDb);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(file));
    ProgramSoundBus *bus = ProgramSoundBus::program();
    QVERIFY2(bus->hasDevice(), "no sound server");
    Recording recording;
    const int tap = bus->addTap([&recording](const ProgramSoundBlock &p_block) { recording.take(p_block); });
    MediaEngine engine;
    engine.setSoundBus(bus);
    engine.setCueGain(float(std::pow(10.0, gainDb / 20.0)));
    QSignalSpy ended(&engine, &MediaEngine::endOfMedia);
    engine.play(file);
    QVERIFY(ended.wait(15000));
    bus->removeTap(tap);
    const double peak = recording.middlePeak(bus->format().sampleRate());
    QVERIFY(peak > 0.0);
    const double measuredDb = 20.0 * std::log10(peak / ToneAmplitude);
    qDebug() << "cue gain" << gainDb << "dB measured" << measuredDb << "dB";
    QVERIFY2(std::fabs(measuredDb - gainDb) < 0.1, qPrintable(QString::number(measuredDb)));
}

OTVP_TEST_GUILESS_MAIN(TestEngineCueGain)
#include "tst_enginecuegain.moc"
