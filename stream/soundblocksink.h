#pragma once

#include <QtGlobal>

// Receives the program's mixed sound: interleaved float blocks stamped with
// the steady-clock time (DecodedFrame::steadyNowNs) of their first sample.
// Called on the sound thread; never blocks.
class SoundBlockSink
{
public:
    virtual ~SoundBlockSink() = default;
    virtual void pushSound(const float *p_samples, int p_frames, int p_channels, int p_sampleRate,
                           qint64 p_timeNs) = 0;
};
