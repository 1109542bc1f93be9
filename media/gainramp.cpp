/*
 * Multiplies interleaved samples by a gain that moves in a straight line to each new target over a
 * fixed number of frames; setTarget() starts a ramp, and apply() or advance() carries it on.
 */
#include "gainramp.h"

#include <algorithm>

GainRamp::GainRamp(float p_gain, int p_sampleRate, double p_rampSeconds)
    : m_current(p_gain), m_from(p_gain), m_target(p_gain),
      m_position(std::max(1, int(p_sampleRate * p_rampSeconds))), m_rampFrames(m_position)
{
}

void GainRamp::setTarget(float p_gain)
{
    if (p_gain == m_target)
        return;
    // A change in mid-ramp goes on from the gain reached, so the level does not jump.
    m_from = m_current;
    m_target = p_gain;
    m_position = 0;
}

void GainRamp::moveOn(int p_frames)
{
    // From the ramp's start each time, so no rounding piles up along it.
    m_position = std::min(m_rampFrames, m_position + p_frames);
    // Halfway from 1.0 to 0.0 gives 0.5; the end takes the target exactly, which the test for 1.0
    // in apply() relies on.
    m_current = m_position == m_rampFrames
                    ? m_target
                    : m_from + (m_target - m_from) * (float(m_position) / float(m_rampFrames));
}

void GainRamp::apply(float *p_samples, int p_frames, int p_channels)
{
    int frame = 0;
    for (; frame < p_frames && m_position < m_rampFrames; ++frame) {
        moveOn(1);
        for (int channel = 0; channel < p_channels; ++channel)
            p_samples[frame * p_channels + channel] *= m_current;
    }
    if (m_current == 1.0f)
        return;
    for (int i = frame * p_channels; i < p_frames * p_channels; ++i)
        p_samples[i] *= m_current;
}

void GainRamp::advance(int p_frames)
{
    moveOn(p_frames);
}
