#pragma once

// A linear gain on interleaved float samples. A new gain is reached by a
// straight ramp over a fixed time instead of a step, so the small steps of a
// fade (one every few milliseconds) join into a smooth curve with no zipper
// noise. Used by one thread at a time.
class GainRamp
{
public:
    static constexpr double DefaultRampSeconds = 0.016;

    explicit GainRamp(float p_gain = 1.0f, int p_sampleRate = 48000, double p_rampSeconds = DefaultRampSeconds);

    // Starts a ramp from the gain reached so far towards p_gain.
    void setTarget(float p_gain);
    float target() const { return m_target; }
    float current() const { return m_current; }
    // Multiplies p_frames frames of p_channels samples in place, moving the ramp on.
    void apply(float *p_samples, int p_frames, int p_channels);
    // Moves the ramp on by p_frames frames of silence.
    void advance(int p_frames);

private:
    void moveOn(int p_frames);

    float m_current;
    float m_from;
    float m_target;
    int m_position = 0; // frames into the ramp
    int m_rampFrames;
};
