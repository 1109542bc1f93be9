// A cue's level on the program bus: what goes out is the content's sound
// times the cue gain, read at the bus's tap (the samples the device gets).
#include "media/mediaengine.h"
#include "media/programsoundbus.h"
#include "support/busrecording.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace busrecording;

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

// Plays a generated tone through the program bus with the cue gain set, then compares the peak
// recorded at the tap with the tone's own level; the difference must be the gain that was asked
// for.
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
    // The row is in decibels and the engine takes a factor: -6 dB becomes 0.501, -40 dB 0.01 and
    // +12 dB 3.98.
    engine.setCueGain(float(std::pow(10.0, gainDb / 20.0)));
    QSignalSpy ended(&engine, &MediaEngine::endOfMedia);
    engine.play(file);
    QVERIFY(ended.wait(15000));
    // The tap writes into the local recording by reference, so it comes off before the recording
    // is read and goes out of scope.
    bus->removeTap(tap);
    const double peak = recording.peak(bus->format().sampleRate(), 500, 2500);
    QVERIFY(peak > 0.0);
    const double measuredDb = toDbOfTone(peak);
    qDebug() << "cue gain" << gainDb << "dB measured" << measuredDb << "dB";
    // 0.1 dB is about 1.2 % of amplitude.
    QVERIFY2(std::fabs(measuredDb - gainDb) < 0.1, qPrintable(QString::number(measuredDb)));
}

OTVP_TEST_GUILESS_MAIN(TestEngineCueGain)
#include "tst_enginecuegain.moc"
