#pragma once

#include <QByteArray>

// A run of decoded sound, already resampled to the output's rate and channel
// count as interleaved 32-bit float, with its place on the engine's timeline.
struct AudioBlock
{
    QByteArray samples;
    double time = 0.0;     // seconds, first sample
    int frames = 0;        // samples per channel
    int channels = 0;
    int sampleRate = 0;
    int serial = 0;

    double duration() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
    double endTime() const { return time + duration(); }
};
