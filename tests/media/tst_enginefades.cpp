// A cue's in and out points and fades on the program bus: what goes out
// starts at the in point, stops at the out point and follows the fades
// sample by sample, read at the bus's tap (the samples the device gets).
#include "media/mediaengine.h"
#include "media/programsoundbus.h"
#include "support/busrecording.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace busrecording;

class TestEngineFades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundFollowsTheRangeAndFades_data();
    void soundFollowsTheRangeAndFades();
};

// The bus's first sound after its device starts can be cut short while the
// sound server brings the stream up: one short play goes first.
void TestEngineFades::initTestCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("warm.wav"));
    QVERIFY(makeTone(file, 1));
    ProgramSoundBus *bus = ProgramSoundBus::program();
    QVERIFY2(bus->hasDevice(), "no sound server");
    MediaEngine engine;
    engine.setSoundBus(bus);
    QSignalSpy ended(&engine, &MediaEngine::endOfMedia);
    engine.play(file);
    QVERIFY(ended.wait(15000));
}

void TestEngineFades::soundFollowsTheRangeAndFades_data()
{
    QTest::addColumn<int>("inMs");
    QTest::addColumn<int>("outMs");
    QTest::addColumn<int>("fadeInMs");
    QTest::addColumn<int>("fadeOutMs");
    QTest::newRow("range, no fades") << 500 << 1500 << 0 << 0;
    QTest::newRow("fade in") << 500 << 1500 << 200 << 0;
    QTest::newRow("fade out") << 500 << 1500 << 0 << 300;
    QTest::newRow("both, whole range") << 250 << 1750 << 750 << 750;
    QTest::newRow("both, from the start") << 0 << 1000 << 100 << 100;
}

void TestEngineFades::soundFollowsTheRangeAndFades()
{
    QFETCH(int, inMs);
    QFETCH(int, outMs);
    QFETCH(int, fadeInMs);
    QFETCH(int, fadeOutMs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(file, 2));
    ProgramSoundBus *bus = ProgramSoundBus::program();
    QVERIFY2(bus->hasDevice(), "no sound server");
    const int rate = bus->format().sampleRate();

    Recording recording;
    const int tap = bus->addTap([&recording](const ProgramSoundBlock &p_block) { recording.take(p_block); });
    MediaEngine engine;
    engine.setSoundBus(bus);
    engine.setPlayRange(inMs, outMs);
    engine.setFades(fadeInMs, fadeOutMs);
    QSignalSpy ended(&engine, &MediaEngine::endOfMedia);
    engine.play(file);
    QVERIFY(ended.wait(15000));
    QCOMPARE(engine.durationMs(), qint64(outMs - inMs));
    // What is still on its way to the tap.
    QTest::qWait(500);
    bus->removeTap(tap);

    QMutexLocker locker(&recording.lock);
    const std::vector<float> &left = recording.left;
    size_t last = left.size();
    while (last > 0 && left[last - 1] == 0.0f)
        --last;
    // The tone starts at a zero crossing at every whole millisecond: the
    // recording's first sample is the in point's second one.
    const qint64 expectedFrames = qint64(outMs - inMs) * rate / 1000;
    qDebug() << "played" << last << "samples of" << expectedFrames;
    QVERIFY2(std::llabs(qint64(last) - expectedFrames) <= 2, qPrintable(QString::number(last)));

    // Each 1 ms window holds one cycle: its peak is the tone's times the gain there.
    const int windowFrames = rate / 1000;
    double worst = 0.0;
    int worstMs = -1;
    for (int ms = 0; ms + 1 <= outMs - inMs; ++ms) {
        double peak = 0.0;
        for (int i = 0; i < windowFrames; ++i) {
            const size_t at = size_t(ms) * windowFrames + size_t(i);
            if (at < left.size())
                peak = std::max(peak, double(std::fabs(left[at])));
        }
        // The peak of a 1 kHz sine is a quarter cycle into the window.
        const double t = ms + 0.25;
        double gain = 1.0;
        if (fadeInMs > 0)
            gain *= std::clamp(t / fadeInMs, 0.0, 1.0);
        if (fadeOutMs > 0)
            gain *= std::clamp((outMs - inMs - t) / fadeOutMs, 0.0, 1.0);
        const double error = std::fabs(peak / ToneAmplitude - gain);
        if (error > worst) {
            worst = error;
            worstMs = ms;
        }
    }
    // The resampler's latency (about 2 ms from 48 to 44.1 kHz) is not taken
    // out of the sound's times: the curve may lag by up to 3 ms.
    const double steepest = std::max(fadeInMs > 0 ? 1.0 / fadeInMs : 0.0, fadeOutMs > 0 ? 1.0 / fadeOutMs : 0.0);
    const double allowed = 0.01 + 3.0 * steepest;
    qDebug() << "largest departure from the fade curve" << worst << "at" << worstMs << "ms, allowed" << allowed;
    QVERIFY2(worst < allowed, qPrintable(QStringLiteral("%1 at %2 ms").arg(worst).arg(worstMs)));
}

OTVP_TEST_GUILESS_MAIN(TestEngineFades)

#include "tst_enginefades.moc"
