#pragma once

class QAudioBuffer;

// Levels of one decoded audio buffer for the preview meter: per side the RMS
// level and the peak in dB, floored at -60 dB, and a clip flag at 0.999.
class PreviewAudioLevels
{
public:
    struct Reading
    {
        float levelLeft = FloorDb;
        float levelRight = FloorDb;
        float peakLeft = FloorDb;
        float peakRight = FloorDb;
        bool clipLeft = false;
        bool clipRight = false;
    };

    static constexpr float FloorDb = -60.0f;
    static constexpr float ClipLevel = 0.999f;

    // Only 32-bit float buffers with at least one whole frame are measured;
    // left is channel 0, right channel 1 (or 0 for mono). False otherwise,
    // with p_reading untouched.
    static bool measure(const QAudioBuffer &p_buffer, Reading *p_reading);
};
