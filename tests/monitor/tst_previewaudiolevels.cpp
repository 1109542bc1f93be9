/*
 * Feeds hand-made audio buffers to PreviewAudioLevels::measure() and checks the decibel readings
 * and clip flags it returns. The two helpers build interleaved float samples and wrap them in a 48
 * kHz buffer, so the expected values can be worked out on paper. One test compares complete
 * readings for accepted buffers, the other checks that refused buffers leave the caller's reading
 * as it was.
 */
#include "monitor/previewaudiolevels.h"
#include "support/testmain.h"

#include <QAudioBuffer>
#include <QtTest>

#include <cmath>

namespace {

// The byte array copies the samples, so the buffer stays valid after p_samples is gone. No frame
// count is passed: it follows from the size, so one sample for two channels is 4 bytes of an
// 8-byte frame and makes no frame.
QAudioBuffer floatBuffer(int p_channels, const QList<float> &p_samples)
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(p_channels);
    format.setSampleFormat(QAudioFormat::Float);
    const QByteArray data(reinterpret_cast<const char *>(p_samples.constData()),
                          p_samples.size() * qsizetype(sizeof(float)));
    return QAudioBuffer(data, format);
}

// One period of a sine of p_amplitude on every channel, interleaved.
QList<float> sine(int p_channels, float p_amplitude, int p_frames = 480)
{
    QList<float> samples;
    for (int frame = 0; frame < p_frames; ++frame) {
        // A whole period keeps the RMS at amplitude / sqrt(2), and with 480 frames, frame 120
        // lands exactly on the crest, so the peak equals p_amplitude.
        const float value = p_amplitude * float(std::sin(2.0 * M_PI * frame / p_frames));
        for (int channel = 0; channel < p_channels; ++channel)
            samples << value;
    }
    return samples;
}

} // namespace

class TestPreviewAudioLevels : public QObject
{
    Q_OBJECT

private slots:
    void measure_data();
    void measure();
    void refusesBuffers_data();
    void refusesBuffers();
};

void TestPreviewAudioLevels::measure_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<float>>("samples");
    QTest::addColumn<float>("levelLeft");
    QTest::addColumn<float>("levelRight");
    QTest::addColumn<float>("peakLeft");
    QTest::addColumn<float>("peakRight");
    QTest::addColumn<bool>("clipLeft");
    QTest::addColumn<bool>("clipRight");

    // The logarithm of zero has no finite value, so silence has to come out as the floor of -60
    // dB.
    QTest::newRow("silence") << 2 << QList<float>(960, 0.0f) << -60.0f << -60.0f << -60.0f << -60.0f
                             << false << false;
    // RMS of a sine is its amplitude / sqrt(2): -9.03 dB at 0.5.
    QTest::newRow("sine 0.5, stereo") << 2 << sine(2, 0.5f) << -9.03f << -9.03f << -6.02f << -6.02f
                                      << false << false;
    QTest::newRow("mono feeds both sides") << 1 << sine(1, 0.25f) << -15.05f << -15.05f << -12.04f
                                           << -12.04f << false << false;
    // The clip threshold lies between the two sides: 0.999 sets the flag, 0.998 does not. The zero
    // second frame puts the RMS at 0.999 / sqrt(2), or -3.02 dB.
    QTest::newRow("0.999 clips") << 2 << QList<float>{0.999f, 0.998f, 0.0f, 0.0f} << -3.02f << -3.02f
                                 << -0.01f << -0.02f << true << false;
    // Peak and clipping go by the absolute value: -1.0 reads as 0 dB.
    QTest::newRow("negative full scale clips") << 2 << QList<float>{0.0f, -1.0f} << -60.0f << 0.0f
                                               << -60.0f << 0.0f << false << true;
    // Had the 1.0 counted, a side would read 0 dB and clip.
    QTest::newRow("third channel ignored") << 3 << QList<float>{0.5f, 0.5f, 1.0f} << -6.02f << -6.02f
                                           << -6.02f << -6.02f << false << false;
}

void TestPreviewAudioLevels::measure()
{
    QFETCH(int, channels);
    QFETCH(QList<float>, samples);
    QFETCH(float, levelLeft);
    QFETCH(float, levelRight);
    QFETCH(float, peakLeft);
    QFETCH(float, peakRight);
    QFETCH(bool, clipLeft);
    QFETCH(bool, clipRight);

    PreviewAudioLevels::Reading reading;
    QVERIFY(PreviewAudioLevels::measure(floatBuffer(channels, samples), &reading));
    // The expected values are rounded to two decimals, which alone can put them 0.005 dB off.
    constexpr float Tolerance = 0.01f;
    QVERIFY2(qAbs(reading.levelLeft - levelLeft) < Tolerance, qPrintable(QString::number(reading.levelLeft)));
    QVERIFY2(qAbs(reading.levelRight - levelRight) < Tolerance, qPrintable(QString::number(reading.levelRight)));
    QVERIFY2(qAbs(reading.peakLeft - peakLeft) < Tolerance, qPrintable(QString::number(reading.peakLeft)));
    QVERIFY2(qAbs(reading.peakRight - peakRight) < Tolerance, qPrintable(QString::number(reading.peakRight)));
    QCOMPARE(reading.clipLeft, clipLeft);
    QCOMPARE(reading.clipRight, clipRight);
}

void TestPreviewAudioLevels::refusesBuffers_data()
{
    QTest::addColumn<QAudioBuffer>("buffer");

    QAudioFormat int16;
    int16.setSampleRate(48000);
    int16.setChannelCount(2);
    int16.setSampleFormat(QAudioFormat::Int16);
    // 64 bytes are 16 whole stereo frames, so the sample format is the reason for the refusal, not
    // a lack of data.
    QTest::newRow("16-bit integer") << QAudioBuffer(QByteArray(64, char(0x7f)), int16);
    QTest::newRow("empty") << QAudioBuffer();
    QTest::newRow("less than one frame") << floatBuffer(2, {1.0f});
}

void TestPreviewAudioLevels::refusesBuffers()
{
    QFETCH(QAudioBuffer, buffer);
    PreviewAudioLevels::Reading reading;
    // Marker values that differ from a fresh measurement's defaults show whether a refused call
    // wrote to the reading.
    reading.levelLeft = -1.0f;
    reading.clipRight = true;
    QVERIFY(!PreviewAudioLevels::measure(buffer, &reading));
    QCOMPARE(reading.levelLeft, -1.0f);
    QCOMPARE(reading.clipRight, true);
}

OTVP_TEST_MAIN(TestPreviewAudioLevels)
#include "tst_previewaudiolevels.moc"
