#pragma once

#include <QAudioFormat>
#include <QByteArray>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

// Converts decoded audio frames into interleaved 32-bit float at the frame's
// own rate and channel count. The converter is set up again whenever rate,
// sample format or channel layout change from one frame to the next.
class AudioFrameResampler
{
public:
    AudioFrameResampler() = default;
    ~AudioFrameResampler();

    AudioFrameResampler(const AudioFrameResampler &) = delete;
    AudioFrameResampler &operator=(const AudioFrameResampler &) = delete;

    // The samples of p_frame; empty when it has none or cannot be converted
    // (then *p_error holds the libav error code, or 0 when nothing was wrong).
    QByteArray convert(const AVFrame *p_frame, int *p_error);
    // The format of what the last successful convert() returned.
    QAudioFormat format() const { return m_outputFormat; }
    void reset();

private:
    int ensureConverter(const AVFrame *p_frame);

    SwrContext *m_resampler = nullptr;
    int m_rate = 0;
    int m_sampleFormat = -1;
    AVChannelLayout m_layout = {};
    QAudioFormat m_outputFormat;
};
