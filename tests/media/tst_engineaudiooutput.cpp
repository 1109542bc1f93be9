// What the engine's audio output hands to the device: its volume is applied
// to the samples played, ramped when it moves, and never to what the meters see.
#include "media/engineaudiooutput.h"
#include "support/testmain.h"

#include <QMediaDevices>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

QVector<float> toFloats(const QAudioFormat &p_format, const QByteArray &p_bytes)
{
    QVector<float> out;
    const int count = int(p_bytes.size() / p_format.bytesPerSample());
    for (int i = 0; i < count; ++i) {
        const char *at = p_bytes.constData() + qsizetype(i) * p_format.bytesPerSample();
        switch (p_format.sampleFormat()) {
        case QAudioFormat::Float: out.append(*reinterpret_cast<const float *>(at)); break;
        case QAudioFormat::Int16: out.append(*reinterpret_cast<const qint16 *>(at) / 32767.0f); break;
        case QAudioFormat::Int32: out.append(float(*reinterpret_cast<const qint32 *>(at) / 2147483647.0)); break;
        case QAudioFormat::UInt8: out.append((*reinterpret_cast<const quint8 *>(at) - 128.0f) / 127.0f); break;
        default: break;
        }
    }
    return out;
}

AudioBlock constantBlock(const QAudioFormat &p_format, float p_value, int p_frames)
{
    AudioBlock block;
    block.channels = p_format.channelCount();
    block.sampleRate = p_format.sampleRate();
    block.frames = p_frames;
    block.samples.resize(qsizetype(p_frames) * block.channels * qsizetype(sizeof(float)));
    float *samples = reinterpret_cast<float *>(block.samples.data());
    std::fill(samples, samples + qsizetype(p_frames) * block.channels, p_value);
    return block;
}

} // namespace

class TestEngineAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_device = QMediaDevices::defaultAudioOutput();
        if (m_device.isNull())
            QSKIP("no audio output device");
    }

    void volumeIsRampedOnThePlayedSamplesOnly()
    {
        DecodedQueue<AudioBlock> queue(1 << 20);
        EngineAudioOutput output(m_device, &queue);
        const QAudioFormat format = output.format();
        const int rate = format.sampleRate();
        const int channels = format.channelCount();
        queue.push(constantBlock(format, 0.5f, rate), rate);
        output.setGain(0.5f);

        // The device is never started: the test reads what it would be given.
        QByteArray bytes = output.read(format.bytesForFrames(4));
        output.setGain(0.0f);
        bytes += output.read(format.bytesForFrames(rate / 2));
        const QVector<float> played = toFloats(format, bytes);
        QCOMPARE(played.size(), (4 + rate / 2) * channels);

        const float quantum = format.sampleFormat() == QAudioFormat::Float ? 1e-6f : 2.0f / 32767.0f;
        QVERIFY2(std::abs(played.first() - 0.25f) <= quantum, qPrintable(QString::number(played.first())));
        QVERIFY2(std::abs(played.last()) <= quantum, qPrintable(QString::number(played.last())));
        // Down from 0.25 to 0 in one share per frame over the ramp: no click.
        const float share = 0.25f / float(rate * GainRamp::DefaultRampSeconds);
        for (int i = channels; i < played.size(); ++i) {
            const float step = played[i - channels] - played[i];
            QVERIFY2(step >= -quantum && step <= share * 1.05f + quantum,
                     qPrintable(QStringLiteral("frame %1: step %2").arg(i / channels).arg(step)));
        }
        // The meters get the block as decoded.
        const QVector<AudioBlock> metered = output.takePlayedBlocks();
        QCOMPARE(metered.size(), 1);
        QCOMPARE(reinterpret_cast<const float *>(metered.first().samples.constData())[0], 0.5f);
    }

    // Pictures that lead their sound start at once: the sound starts that
    // much later, with silence first, and the clock that much earlier.
    void aDelayedStartPlaysSilenceFirst()
    {
        DecodedQueue<AudioBlock> queue(1 << 20);
        EngineAudioOutput output(m_device, &queue);
        const QAudioFormat format = output.format();
        const int rate = format.sampleRate();
        queue.push(constantBlock(format, 0.5f, rate / 10), rate / 10);
        output.setSeconds(0.0);
        output.delayNextStart(0.02);
        output.setRunning(true);
        // Waiting for the device, at the start of the silence.
        QCOMPARE(output.seconds(), -0.02);
        const QVector<float> played = toFloats(format, output.read(format.bytesForFrames(rate / 20)));
        QCOMPARE(played.value(0, -1.0f), 0.0f);
        const auto sounding = std::find_if(played.begin(), played.end(), [](float p_value) { return p_value > 0.49f; });
        const qsizetype firstSound = sounding == played.end() ? -1 : qsizetype(sounding - played.begin());
        QVERIFY2(firstSound > 0 && firstSound <= qsizetype(rate / 50) * format.channelCount(),
                 qPrintable(QString::number(firstSound)));
        output.setRunning(false);
    }

private:
    QAudioDevice m_device;
};

OTVP_TEST_GUILESS_MAIN(TestEngineAudioOutput)
#include "tst_engineaudiooutput.moc"
