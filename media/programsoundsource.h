#pragma once

#include <QtGlobal>

// Where a program sound source stands in the bus's stream when it is pulled.
struct ProgramSoundTiming
{
    // Seconds of the bus stream written before this pull, and played by the device.
    double streamWritten = 0.0;
    double streamPlayed = 0.0;
    // The steady clock (ns) at which the first frame of this pull is heard.
    qint64 heardAtNs = 0;
    int sampleRate = 0;
    int channels = 0;
};

// What the program sound bus pulls from: one deck's engine. Called on the
// bus's thread; the source guards its own state.
class ProgramSoundSource
{
public:
    virtual ~ProgramSoundSource() = default;
    // Writes p_frames frames of interleaved float at the bus's rate and
    // channel count into p_out (silence where it has none): what is heard of
    // this source from p_timing.heardAtNs on, at its own gains. False when
    // it is not playing (held, cued, between files): what it wrote is silence.
    virtual bool pull(float *p_out, int p_frames, const ProgramSoundTiming &p_timing) = 0;
};
