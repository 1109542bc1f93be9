#pragma once

class SoundBlockSink;

// Hands the program sound bus's mix to a sink while attached. Builds without
// the bus attach nothing.
class ProgramSoundFeed
{
public:
    explicit ProgramSoundFeed(SoundBlockSink *p_sink);
    ~ProgramSoundFeed();

    ProgramSoundFeed(const ProgramSoundFeed &) = delete;
    ProgramSoundFeed &operator=(const ProgramSoundFeed &) = delete;

    // False when there is no bus to tap.
    bool attach();
    void detach();

private:
    SoundBlockSink *m_sink;
    int m_tap = 0;
};
