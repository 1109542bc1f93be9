/*
 * Measures a buffer in one pass over its interleaved float samples, gathering per side a sum of
 * squares and the largest magnitude, then converts both to dB. The clip flags come from the linear
 * peak, not from the dB value.
 */
#include "previewaudiolevels.h"

#include <QAudioBuffer>

#include <cmath>

namespace {

struct Channel
{
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    void add(float p_sample)
    {
        sumOfSquares += double(p_sample) * double(p_sample);
        peak = std::max(peak, std::fabs(p_sample));
    }
};

// Amplitude to dB: 1.0 gives 0 and 0.5 about -6.02. Zero has no finite logarithm, so silence takes
// the floor value.
float toDb(double p_value)
{
    return p_value > 0.000001 ? float(20.0 * std::log10(p_value)) : PreviewAudioLevels::FloorDb;
}

} // namespace

bool PreviewAudioLevels::measure(const QAudioBuffer &p_buffer, Reading *p_reading)
{
    const QAudioFormat format = p_buffer.format();
    const int channels = format.channelCount();
    if (format.sampleRate() < 1 || channels < 1 || format.sampleFormat() != QAudioFormat::Float
        || !p_buffer.constData<float>())
        return false;
    // A float sample has four bytes, so 4096 bytes of stereo make 512 frames. The division drops a
    // trailing partial frame, which keeps the loop within the buffer.
    const qsizetype frames = (p_buffer.byteCount() / 4) / channels;
    if (frames < 1)
        return false;

    const float *samples = p_buffer.constData<float>();
    // Mono feeds channel 0 to both sides; channels past the second are skipped.
    const int rightChannel = channels > 1 ? 1 : 0;
    Channel left;
    Channel right;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const float *first = samples + frame * channels;
        left.add(first[0]);
        right.add(first[rightChannel]);
    }
    p_reading->levelLeft = toDb(std::sqrt(left.sumOfSquares / double(frames)));
    p_reading->levelRight = toDb(std::sqrt(right.sumOfSquares / double(frames)));
    p_reading->peakLeft = toDb(left.peak);
    p_reading->peakRight = toDb(right.peak);
    p_reading->clipLeft = left.peak >= ClipLevel;
    p_reading->clipRight = right.peak >= ClipLevel;
    return true;
}
