/*
 * Measures a float buffer in one pass: each frame feeds a left and a right Side, which gather
 * peak, clip and sum of squares and then yield decibels. The reading is written only after every
 * check has passed.
 */
#include "audiolevelmeter.h"

#include <QAudioBuffer>

#include <algorithm>
#include <cmath>

namespace {

struct Side
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    bool clip = false;

    void add(float p_sample)
    {
        const float magnitude = std::fabs(p_sample);
        peak = std::max(peak, magnitude);
        clip = clip || magnitude >= 1.0f;
        sumOfSquares += double(p_sample) * double(p_sample);
    }

    float decibels(qsizetype p_frames) const
    {
        const float rms = float(std::sqrt(sumOfSquares / double(p_frames)));
        // The floor keeps log10 away from zero: silence gives 20 * log10(0.00001) = -100 dB, and
        // full scale 1.0 gives 0 dB.
        const float level = std::max(AudioLevelMeter::FloorLevel, std::max(rms, peak));
        return 20.0f * std::log10(level);
    }
};

} // namespace

bool AudioLevelMeter::measure(const QAudioBuffer &p_buffer, Reading *p_reading)
{
    const QAudioFormat format = p_buffer.format();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleFormat() != QAudioFormat::Float)
        return false;
    const int channels = format.channelCount();
    // Bytes to samples to frames: 4096 bytes of stereo are 1024 floats, or 512 frames.
    const qsizetype frames = (p_buffer.byteCount() / qsizetype(sizeof(float))) / channels;
    const float *samples = p_buffer.constData<float>();
    if (frames <= 0 || !samples)
        return false;

    Side left;
    Side right;
    for (qsizetype i = 0; i < frames; ++i) {
        const float *frame = samples + i * channels;
        left.add(frame[0]);
        right.add(channels >= 2 ? frame[1] : frame[0]);
    }
    p_reading->leftDb = left.decibels(frames);
    p_reading->rightDb = right.decibels(frames);
    p_reading->leftClip = left.clip;
    p_reading->rightClip = right.clip;
    return true;
}
