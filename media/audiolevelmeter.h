#pragma once

class QAudioBuffer;

// Levels of one audio buffer for the program meter: per side the peak, the clip
// flag and the level in dB (the larger of RMS and peak, floored at -100 dB).
class AudioLevelMeter
{
public:
    struct Reading
    {
        float leftDb = -100.0f;
        float rightDb = -100.0f;
        bool leftClip = false;
        bool rightClip = false;
    };

    // Measures 32-bit float buffers only. With two or more channels the first is
    // left and the second right; a mono buffer feeds both sides. Returns false
    // (reading untouched) for any other buffer. One pass, no allocation.
    static bool measure(const QAudioBuffer &p_buffer, Reading *p_reading);

    static constexpr float FloorLevel = 0.00001f;
};
