/*
 * Each frame goes through ensureConverter(), which keeps the swresample context while the input
 * stays the same, and then through swr_convert() into a byte array cut to the samples really
 * written. Input and output share one rate, so only sample format and channel layout are
 * converted. m_rate, m_sampleFormat and m_layout describe the input the context was built for and
 * are filled in only once swr_init() has succeeded.
 */
#include "playout/audioframeresampler.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

AudioFrameResampler::~AudioFrameResampler()
{
    reset();
}

void AudioFrameResampler::reset()
{
    // Also sets the pointer to null, so the next frame builds a new converter and a second reset
    // does no harm. m_outputFormat keeps its last value.
    swr_free(&m_resampler);
    av_channel_layout_uninit(&m_layout);
    m_rate = 0;
    m_sampleFormat = -1;
}

int AudioFrameResampler::ensureConverter(const AVFrame *p_frame)
{
    if (m_resampler && m_rate == p_frame->sample_rate && m_sampleFormat == p_frame->format
        && av_channel_layout_compare(&m_layout, &p_frame->ch_layout) == 0)
        return 0;
    reset();
    // Without channels the frame's buffers say nothing of their own size.
    if (p_frame->ch_layout.nb_channels <= 0)
        return AVERROR_INVALIDDATA;
    // Unordered channels are taken in the usual order for their count.
    AVChannelLayout input = {};
    if (p_frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, p_frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&input, &p_frame->ch_layout);
    AVChannelLayout output = {};
    av_channel_layout_default(&output, input.nb_channels);
    int result = swr_alloc_set_opts2(&m_resampler, &output, AV_SAMPLE_FMT_FLT, p_frame->sample_rate, &input,
                                     AVSampleFormat(p_frame->format), p_frame->sample_rate, 0, nullptr);
    if (result >= 0)
        result = swr_init(m_resampler);
    // Read before the uninit below, which clears the layout.
    const int outputChannels = output.nb_channels;
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    if (result < 0) {
        swr_free(&m_resampler);
        return result;
    }
    m_rate = p_frame->sample_rate;
    m_sampleFormat = p_frame->format;
    // The frame's own layout is kept, not the default put in for unordered channels; otherwise
    // such frames would never compare equal and each would rebuild the converter.
    av_channel_layout_copy(&m_layout, &p_frame->ch_layout);
    m_outputFormat.setSampleRate(p_frame->sample_rate);
    // The buffer is sized by what the converter writes: its output channels.
    m_outputFormat.setChannelCount(outputChannels);
    m_outputFormat.setSampleFormat(QAudioFormat::Float);
    m_outputFormat.setChannelConfig(QAudioFormat::defaultChannelConfigForChannelCount(outputChannels));
    return 0;
}

QByteArray AudioFrameResampler::convert(const AVFrame *p_frame, int *p_error)
{
    *p_error = 0;
    if (p_frame->nb_samples <= 0 || p_frame->sample_rate <= 0)
        return {};
    *p_error = ensureConverter(p_frame);
    if (*p_error < 0)
        return {};
    const int channels = m_outputFormat.channelCount();
    const int capacity = swr_get_out_samples(m_resampler, p_frame->nb_samples);
    // The capacity is an upper bound in samples per channel: 1024 in stereo takes 1024 * 2 * 4 =
    // 8192 bytes.
    QByteArray data(qMax(0, capacity) * channels * int(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(data.data());
    const int converted = swr_convert(m_resampler, &out, capacity,
                                      const_cast<const uint8_t **>(p_frame->extended_data), p_frame->nb_samples);
    // Zero samples is an empty result without an error; only negative values reach the caller as a
    // code.
    if (converted <= 0) {
        *p_error = qMin(converted, 0);
        return {};
    }
    data.resize(converted * channels * int(sizeof(float)));
    return data;
}
