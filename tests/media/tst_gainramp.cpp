// The gain on the engine's sound: exact at rest, ramped when it moves, and a
// fade made of small steps stays one smooth curve.
#include "media/gainramp.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
const int RampFrames = int(Rate * GainRamp::DefaultRampSeconds);

// p_frames stereo frames of p_value, run through p_ramp in device-sized reads.
std::vector<float> run(GainRamp *p_ramp, int p_frames, float p_value, int p_chunk = 441)
{
    std::vector<float> samples(size_t(p_frames) * Channels, p_value);
    for (int start = 0; start < p_frames; start += p_chunk)
        p_ramp->apply(samples.data() + size_t(start) * Channels, std::min(p_chunk, p_frames - start), Channels);
    return samples;
}

float largestStep(const std::vector<float> &p_samples)
{
    float largest = 0.0f;
    for (size_t i = Channels; i < p_samples.size(); ++i)
        largest = std::max(largest, std::abs(p_samples[i] - p_samples[i - Channels]));
    return largest;
}

} // namespace

class TestGainRamp : public QObject
{
    Q_OBJECT

private slots:
    void restingGainScalesEverySample_data()
    {
        QTest::addColumn<float>("gain");
        QTest::newRow("unity") << 1.0f;
        QTest::newRow("half") << 0.5f;
        QTest::newRow("silent") << 0.0f;
    }

    void restingGainScalesEverySample()
    {
        QFETCH(float, gain);
        GainRamp ramp(gain, Rate);
        const std::vector<float> out = run(&ramp, 1000, 0.8f);
        for (float sample : out)
            QCOMPARE(sample, 0.8f * gain);
    }

    void aNewGainIsRampedIn_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<int>("chunk");
        QTest::newRow("cut to silence") << 1.0f << 0.0f << 441;
        QTest::newRow("up from silence") << 0.0f << 1.0f << 441;
        QTest::newRow("partial, odd reads") << 0.3f << 0.9f << 37;
        QTest::newRow("whole ramp in one read") << 0.9f << 0.2f << 4096;
    }

    void aNewGainIsRampedIn()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(int, chunk);
        GainRamp ramp(from, Rate);
        ramp.setTarget(to);
        const std::vector<float> out = run(&ramp, 2 * RampFrames, 1.0f, chunk);
        // No jump: each frame moves by one share of the ramp, the channels together.
        const float share = std::abs(to - from) / RampFrames;
        QVERIFY2(largestStep(out) <= share * 1.01f, qPrintable(QString::number(largestStep(out))));
        for (size_t i = 0; i < out.size(); i += Channels)
            QCOMPARE(out[i], out[i + 1]);
        QVERIFY(std::abs(out[0] - from) <= share * 1.01f);
        // The target is reached at the ramp's end and kept.
        QCOMPARE(out[size_t(RampFrames - 1) * Channels], to);
        QCOMPARE(out.back(), to);
        QCOMPARE(ramp.current(), to);
    }

    void fadeStepsJoinIntoOneCurve()
    {
        // A one-second fade moves the gain every 16 ms; played, it must be as
        // smooth as the fade itself, not a staircase of 16 ms steps.
        GainRamp ramp(1.0f, Rate);
        const int stepFrames = Rate * 16 / 1000;
        std::vector<float> out;
        for (int step = 1; step <= 62; ++step) {
            ramp.setTarget(std::max(0.0f, 1.0f - step * 0.016f));
            const std::vector<float> part = run(&ramp, stepFrames, 1.0f);
            out.insert(out.end(), part.begin(), part.end());
        }
        const float staircase = 0.016f;
        QVERIFY2(largestStep(out) < staircase / 100, qPrintable(QString::number(largestStep(out))));
        QVERIFY(out.back() < 0.02f);
    }

    void silenceMovesTheRampOn()
    {
        GainRamp ramp(1.0f, Rate);
        ramp.setTarget(0.0f);
        ramp.advance(RampFrames / 2);
        QVERIFY(std::abs(ramp.current() - 0.5f) < 0.01f);
        ramp.advance(RampFrames);
        QCOMPARE(ramp.current(), 0.0f);
        const std::vector<float> out = run(&ramp, 100, 1.0f);
        QCOMPARE(out.front(), 0.0f);
    }
};

QTEST_APPLESS_MAIN(TestGainRamp)
#include "tst_gainramp.moc"
