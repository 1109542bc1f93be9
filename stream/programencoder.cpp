/*
 * Turns program pictures and sound blocks into encoded packets on one thread. The push methods
 * only queue; run() takes a picture, then the waiting sound, and hands the finished packets to
 * each output through send() and deliver(). The first usable picture opens the codecs and sets
 * m_startNs, the zero of both tracks. From there pictures are counted in frame slots (m_nextIndex)
 * and sound in samples (m_soundQueued), and gaps in either are filled so that the two stay
 * together.
 */
#include "stream/programencoder.h"

#include "stream/streamlog.h"

#include <QDebug>

#include <cmath>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
// Sound may come this late (or this early) and still join the track
// without a gap or a cut; beyond it the track is padded or trimmed.
constexpr qint64 SoundSlackSamples = ProgramEncoder::SampleRate / 50;
// Without sound for this long the track is padded with silence.
constexpr qint64 SoundWaitSamples = ProgramEncoder::SampleRate / 5;
// A program thread stalled longer than this is not filled in frame by frame.
constexpr qint64 MaxFilledFrames = 250;
constexpr int ConversionThreads = 4;

// Finds a frame rate as a fraction from the time between frames. 20000000 ns gives 50/1; 16683333
// ns gives 59.94, which is whole only after multiplying by 1.001, so 60000/1001; 80000000 ns gives
// 12.5, so 12500/1000. A period of zero or less counts as 50 frames per second.
void rateOf(qint64 p_periodNs, int *p_num, int *p_den)
{
    const double rate = 1e9 / double(p_periodNs > 0 ? p_periodNs : 20000000);
    // The tolerance has to stay below 0.024, the distance from 23.976 to 24, or the two rates
    // would become one.
    if (std::abs(rate - std::round(rate)) < 0.01) {
        *p_num = int(std::lround(rate));
        *p_den = 1;
    } else if (std::abs(rate * 1.001 - std::round(rate * 1.001)) < 0.01) {
        *p_num = int(std::lround(rate * 1.001)) * 1000;
        *p_den = 1001;
    } else {
        *p_num = int(std::lround(rate * 1000));
        *p_den = 1000;
    }
}
} // namespace

ProgramEncoder::ProgramEncoder(const Settings &p_settings) : m_settings(p_settings) {}

ProgramEncoder::~ProgramEncoder()
{
    stop();
}

void ProgramEncoder::start()
{
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void ProgramEncoder::stop()
{
    if (!m_thread.joinable())
        return;
    // Set before the queues close, so that run() finds the flag when the closed video queue wakes
    // it. Pictures already queued are still encoded before join() returns.
    m_stopping = true;
    m_video.close();
    m_sound.close();
    m_thread.join();
}

void ProgramEncoder::pushVideo(const RecorderVideoFrame &p_frame)
{
    RecorderVideoFrame copy = p_frame;
    // A push refused because stop() closed the queue is not counted as a dropped frame.
    if (!m_video.tryPush(std::move(copy)) && !m_video.isClosed()) {
        ++m_dropped;
        qCDebug(streamLog) << "STREAM: encoder behind, frame dropped";
    }
}

void ProgramEncoder::pushSound(RecorderSoundBlock &&p_block)
{
    if (!m_sound.tryPush(std::move(p_block)))
        qCDebug(streamLog) << "STREAM: encoder behind, sound block dropped";
}

void ProgramEncoder::addOutput(const std::shared_ptr<EncodedPacketSink> &p_sink)
{
    std::lock_guard<std::mutex> lock(m_outputsMutex);
    m_outputs.push_back(p_sink);
}

void ProgramEncoder::removeOutput(const std::shared_ptr<EncodedPacketSink> &p_sink)
{
    // deliver() works on a copy of the list, so a packet being handed out at this moment can still
    // reach the sink after this returns.
    std::lock_guard<std::mutex> lock(m_outputsMutex);
    m_outputs.erase(std::remove(m_outputs.begin(), m_outputs.end(), p_sink), m_outputs.end());
}

QString ProgramEncoder::error() const
{
    std::lock_guard<std::mutex> lock(m_outputsMutex);
    return m_error;
}

// After a failure the thread goes on: run() and takeSound() keep emptying the queues but discard
// what they take.
void ProgramEncoder::fail(const QString &p_error)
{
    qWarning().noquote() << "STREAM: encoder failed:" << p_error;
    std::lock_guard<std::mutex> lock(m_outputsMutex);
    m_error = p_error;
    m_failed = true;
}

void ProgramEncoder::run()
{
    qDebug() << "STREAM: encoder started, profile =" << int(m_settings.profile);
    for (;;) {
        // The wait is short so that sound is still collected while no pictures come.
        std::optional<RecorderVideoFrame> frame = m_video.pop(std::chrono::milliseconds(10));
        // The picture first: the first one starts the timeline the sound is placed on.
        if (frame && !m_failed)
            handleVideo(*frame);
        takeSound();
        // Ends only once the video queue is empty too, so a stop does not cut off queued pictures.
        if (!frame && m_stopping)
            break;
    }
    flush();
    close();
    qDebug() << "STREAM: encoder stopped, frames =" << m_encoded.load() << "dropped =" << m_dropped.load();
}

void ProgramEncoder::takeSound()
{
    while (std::optional<RecorderSoundBlock> block = m_sound.pop(std::chrono::milliseconds(0))) {
        // Sound from before the first picture is taken and thrown away, as there is no timeline
        // yet to place it on.
        if (m_opened && !m_failed)
            placeSound(*block);
    }
}

void ProgramEncoder::handleVideo(const RecorderVideoFrame &p_frame)
{
    if (!m_opened) {
        // The timeline starts with the first picture; refreshes before it have nothing to show.
        if (p_frame.repeatsPrevious() && m_settings.size.isEmpty())
            return;
        if (!open(p_frame))
            return;
    }
    // Rounds to the nearest slot: with 20 ms frames, a picture 49 ms after the start belongs to
    // slot 2.
    qint64 index = std::llround(double(p_frame.timeNs - m_startNs) / double(m_periodNs));
    // The slot just encoded is still accepted. With m_nextIndex at 5, a picture for slot 4 is
    // converted but not encoded now; it fills slot 5 if the next frame is a repeat or falls on a
    // later slot.
    if (index < m_nextIndex - 1) {
        qCDebug(streamLog) << "STREAM: picture older than the timeline ignored";
        return;
    }
    // A gap of 250 frames, 5 s at 50 frames per second, is still filled. With a longer one the
    // picture timestamps jump, and padSoundUpTo() covers the gap with silence.
    if (index - m_nextIndex > MaxFilledFrames) {
        qWarning() << "STREAM: the program stalled for" << (index - m_nextIndex) << "frames; the timeline jumps";
        m_nextIndex = index;
    }
    // The slots up to this one keep the picture before.
    while (m_nextIndex < index)
        encodePicture(m_nextIndex++);
    // On a failed conversion the slot stays open, and the next frame for a later slot fills it.
    if (!p_frame.repeatsPrevious() && !convertPicture(p_frame))
        return;
    if (index == m_nextIndex)
        encodePicture(m_nextIndex++);
    // Two refreshes in one frame slot: the later picture is the next slot's.
    padSoundUpTo(m_nextIndex);
    encodeSound(false);
}

bool ProgramEncoder::open(const RecorderVideoFrame &p_first)
{
    // A rate given in the settings wins. Otherwise the first picture's period decides and is
    // stored, so it holds from then on.
    if (m_settings.rateNum <= 0)
        rateOf(p_first.periodNs, &m_settings.rateNum, &m_settings.rateDen);
    m_periodNs = qint64(std::llround(1e9 * m_settings.rateDen / m_settings.rateNum));
    QSize size = m_settings.size.isEmpty() ? p_first.size : m_settings.size;
    // Rounded down to even numbers, since 4:2:0 colour has one sample for two pixels each way:
    // 1921 becomes 1920.
    size = QSize(size.width() & ~1, size.height() & ~1);
    if (size.width() < 16 || size.height() < 16) {
        fail(QStringLiteral("picture size %1x%2 is too small").arg(size.width()).arg(size.height()));
        return false;
    }
    // Either step may fail halfway, and close() then frees whatever was made.
    if (!openVideo(size) || !openAudio()) {
        close();
        return false;
    }
    m_startNs = p_first.timeNs;
    m_nextIndex = 0;
    m_opened = true;
    // Has to come before the first picture is encoded, because deliver() passes m_streams along
    // with each packet.
    publishStreams();
    qDebug() << "STREAM: encoding" << size << "at" << m_settings.rateNum << "/" << m_settings.rateDen
             << "fps, sound 48000 Hz stereo";
    return true;
}

bool ProgramEncoder::openVideo(const QSize &p_size)
{
    const bool prores = m_settings.profile == ProResPcm;
    const AVCodec *codec = avcodec_find_encoder_by_name(prores ? "prores_ks" : "libx264");
    if (!codec) {
        fail(prores ? QStringLiteral("no ProRes encoder") : QStringLiteral("no H.264 encoder (libx264)"));
        return false;
    }
    m_videoCodec = avcodec_alloc_context3(codec);
    m_videoCodec->width = p_size.width();
    m_videoCodec->height = p_size.height();
    // One tick is one frame, so a picture's pts is simply its slot index.
    m_videoCodec->time_base = AVRational{m_settings.rateDen, m_settings.rateNum};
    m_videoCodec->framerate = AVRational{m_settings.rateNum, m_settings.rateDen};
    m_videoCodec->pix_fmt = prores ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV420P;
    m_videoCodec->color_primaries = AVCOL_PRI_BT709;
    m_videoCodec->color_trc = AVCOL_TRC_BT709;
    m_videoCodec->colorspace = AVCOL_SPC_BT709;
    m_videoCodec->color_range = AVCOL_RANGE_MPEG;
    AVDictionary *options = nullptr;
    if (prores) {
        av_dict_set(&options, "profile", "standard", 0);
        av_dict_set(&options, "vendor", "apl0", 0);
    } else {
        const int64_t bitrate = int64_t(m_settings.videoBitrateKbps) * 1000;
        m_videoCodec->bit_rate = bitrate;
        m_videoCodec->rc_max_rate = bitrate;
        // The buffer holds one second at the full rate, which bounds how far a burst can exceed
        // it.
        m_videoCodec->rc_buffer_size = int(bitrate);
        // A key picture each second: a receiver or a reconnection joins within one.
        m_videoCodec->gop_size = std::max(1, m_settings.rateNum / m_settings.rateDen);
        // Without B-frames the packets leave in display order and no picture waits for a later
        // one.
        m_videoCodec->max_b_frames = 0;
        // Parameter sets both in the header (files, RTMP) and before each key picture (transport streams).
        m_videoCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_dict_set(&options, "preset", m_settings.x264Preset.constData(), 0);
        // Frame threads rather than slices: a 1080p picture takes longer than
        // a frame period on one core here, and a few frames of delay cost
        // the receivers less than dropped pictures. No look-ahead.
        av_dict_set(&options, "x264-params", "repeat-headers=1:rc-lookahead=0:sync-lookahead=0:sliced-threads=0", 0);
    }
    const int opened = avcodec_open2(m_videoCodec, codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fail(QStringLiteral("video encoder: ") + avErrorText(opened));
        return false;
    }
    m_picture = av_frame_alloc();
    m_picture->format = m_videoCodec->pix_fmt;
    m_picture->width = p_size.width();
    m_picture->height = p_size.height();
    if (av_frame_get_buffer(m_picture, 0) < 0) {
        fail(QStringLiteral("no memory for the picture"));
        return false;
    }
    // Black until the first picture.
    const ptrdiff_t linesizes[4] = {m_picture->linesize[0], m_picture->linesize[1], m_picture->linesize[2], 0};
    av_image_fill_black(m_picture->data, linesizes, AVPixelFormat(m_picture->format), AVCOL_RANGE_MPEG,
                        m_picture->width, m_picture->height);
    return true;
}

bool ProgramEncoder::openAudio()
{
    const bool pcm = m_settings.profile == ProResPcm;
    const AVCodec *codec = avcodec_find_encoder(pcm ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_AAC);
    if (!codec) {
        fail(QStringLiteral("no sound encoder"));
        return false;
    }
    m_audioCodec = avcodec_alloc_context3(codec);
    m_audioCodec->sample_rate = SampleRate;
    // The 24-bit PCM encoder takes its input as 32-bit samples, and the AAC encoder takes floats
    // with one plane for each channel. placeSound() handles both layouts.
    m_audioCodec->sample_fmt = pcm ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&m_audioCodec->ch_layout, Channels);
    m_audioCodec->time_base = AVRational{1, SampleRate};
    if (!pcm)
        m_audioCodec->bit_rate = 192000;
    m_audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(m_audioCodec, codec, nullptr);
    if (opened < 0) {
        fail(QStringLiteral("sound encoder: ") + avErrorText(opened));
        return false;
    }
    // One second is only the starting size; the FIFO grows when more is written.
    m_fifo = av_audio_fifo_alloc(m_audioCodec->sample_fmt, Channels, SampleRate);
    m_soundFrame = av_frame_alloc();
    return m_fifo && m_soundFrame;
}

// Makes a new object for each opening, never changing one already handed out. Muxers notice a new
// encoding by the changed pointer, and the copied parameters stay valid after close() frees the
// codecs.
void ProgramEncoder::publishStreams()
{
    auto streams = std::make_shared<EncodedStreams>();
    streams->video = avcodec_parameters_alloc();
    streams->audio = avcodec_parameters_alloc();
    avcodec_parameters_from_context(streams->video, m_videoCodec);
    avcodec_parameters_from_context(streams->audio, m_audioCodec);
    streams->videoTimeBase = m_videoCodec->time_base;
    streams->audioTimeBase = m_audioCodec->time_base;
    streams->frameRate = m_videoCodec->framerate;
    m_streams = std::move(streams);
}

bool ProgramEncoder::convertPicture(const RecorderVideoFrame &p_frame)
{
    // Scaling to the fixed output size depends on the input size, so the scaler is rebuilt only
    // when that changes.
    if (!m_scaler || m_scalerInput != p_frame.size) {
        sws_freeContext(m_scaler);
        m_scaler = sws_alloc_context();
        av_opt_set_int(m_scaler, "srcw", p_frame.size.width(), 0);
        av_opt_set_int(m_scaler, "srch", p_frame.size.height(), 0);
        av_opt_set_int(m_scaler, "src_format", AV_PIX_FMT_RGBA, 0);
        av_opt_set_int(m_scaler, "dstw", m_picture->width, 0);
        av_opt_set_int(m_scaler, "dsth", m_picture->height, 0);
        av_opt_set_int(m_scaler, "dst_format", m_picture->format, 0);
        av_opt_set_int(m_scaler, "sws_flags", SWS_BILINEAR, 0);
        // The conversion of a large picture is shared out, so that it never holds the encoder up alone.
        av_opt_set_int(m_scaler, "threads", ConversionThreads, 0);
        if (sws_init_context(m_scaler, nullptr, nullptr) < 0) {
            sws_freeContext(m_scaler);
            m_scaler = nullptr;
            qWarning() << "STREAM: pictures of" << p_frame.size << "cannot be converted";
            return false;
        }
        // Full-range RGB into BT.709 video range, as tagged on the stream.
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 marks the input as full range and the first 0 the output as video range. 1 << 16
        // is 1.0 in fixed point, leaving contrast and saturation unchanged.
        sws_setColorspaceDetails(m_scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_scalerInput = p_frame.size;
    }
    // The encoder may still hold the picture sent before.
    if (av_frame_make_writable(m_picture) < 0)
        return false;
    // This frame only borrows the pixels: it has no buffer reference, so freeing it leaves them
    // alone. They have to stay valid until the scaling returns.
    AVFrame *source = av_frame_alloc();
    source->format = AV_PIX_FMT_RGBA;
    source->width = p_frame.size.width();
    source->height = p_frame.size.height();
    source->data[0] = const_cast<uint8_t *>(p_frame.pixels->data());
    source->linesize[0] = p_frame.rowPitch;
    const int scaled = sws_scale_frame(m_scaler, m_picture, source);
    av_frame_free(&source);
    if (scaled < 0) {
        qWarning().noquote() << "STREAM: picture conversion failed:" << avErrorText(scaled);
        return false;
    }
    return true;
}

void ProgramEncoder::encodePicture(qint64 p_index)
{
    m_picture->pts = p_index;
    m_picture->pict_type = m_keyFrameWanted.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    send(m_videoCodec, m_picture, true);
    ++m_encoded;
}

// Gives the sample position on the sound track: 20 ms after the start is sample 960 at 48000 Hz.
// Times before the first picture give negative positions.
qint64 ProgramEncoder::sampleAt(qint64 p_timeNs) const
{
    return std::llround(double(p_timeNs - m_startNs) * SampleRate / 1e9);
}

// Converts a block to the encoder's format and joins it to the track at the place its time asks
// for. With 48000 samples placed, a block at 48500 is simply appended, as 500 is within the slack
// of 960. One at 49500 gets 1500 samples of silence before it. One at 46500 with 2400 samples
// loses its first 1500, and 900 are written.
void ProgramEncoder::placeSound(const RecorderSoundBlock &p_block)
{
    if (p_block.channels < 1 || p_block.sampleRate < 8000 || p_block.samples.empty())
        return;
    // The resampler is made for one input format, so a change of rate or channel count needs a new
    // one.
    if (!m_resampler || m_resamplerRate != p_block.sampleRate || m_resamplerChannels != p_block.channels) {
        swr_free(&m_resampler);
        AVChannelLayout in;
        av_channel_layout_default(&in, p_block.channels);
        swr_alloc_set_opts2(&m_resampler, &m_audioCodec->ch_layout, m_audioCodec->sample_fmt, SampleRate, &in,
                            AV_SAMPLE_FMT_FLT, p_block.sampleRate, 0, nullptr);
        if (!m_resampler || swr_init(m_resampler) < 0) {
            qWarning() << "STREAM: sound of" << p_block.sampleRate << "Hz," << p_block.channels
                       << "channels cannot be converted";
            swr_free(&m_resampler);
            return;
        }
        m_resamplerRate = p_block.sampleRate;
        m_resamplerChannels = p_block.channels;
    }
    const int frames = int(p_block.samples.size()) / p_block.channels;
    const qint64 at = sampleAt(p_block.timeNs);
    // The first block is placed exactly; later ones join up within the slack.
    const bool first = !m_soundPlaced;
    if (at > m_soundQueued + (first ? 0 : SoundSlackSamples))
        padSilence(at - m_soundQueued);
    m_soundPlaced = true;
    // An upper bound that includes samples the resampler still holds from earlier blocks. The
    // number really made comes from swr_convert() and can differ from the input count.
    const int capacity = swr_get_out_samples(m_resampler, frames);
    uint8_t **converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, Channels, capacity, m_audioCodec->sample_fmt, 0) < 0)
        return;
    const uint8_t *input[1] = {reinterpret_cast<const uint8_t *>(p_block.samples.data())};
    const int made = swr_convert(m_resampler, converted, capacity, input, frames);
    // Sound that overlaps what is placed already loses its start.
    int skip = 0;
    const qint64 end = at + made;
    if (at + SoundSlackSamples < m_soundQueued || (first && at < m_soundQueued))
        skip = int(std::min<qint64>(made, m_soundQueued - at));
    if (made - skip > 0 && end > 0) {
        const int bytes = av_get_bytes_per_sample(m_audioCodec->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(m_audioCodec->sample_fmt);
        // In planar sound each channel skips within its own plane; in packed sound all channels
        // lie in the first plane, so the skip is multiplied by their number. Skipping 480 stereo
        // samples of 4 bytes is 1920 bytes in each plane, or 3840 packed.
        void *from[Channels];
        for (int channel = 0; channel < Channels; ++channel)
            from[channel] = planar ? converted[channel] + size_t(skip) * bytes
                                   : converted[0] + size_t(skip) * bytes * Channels;
        av_audio_fifo_write(m_fifo, from, made - skip);
        // Counts everything ever put on the track, silence included, and not what is left in the
        // FIFO.
        m_soundQueued += made - skip;
    }
    // The first pointer owns the memory of all channels; the pointer array is a separate
    // allocation.
    av_freep(&converted[0]);
    av_freep(&converted);
}

void ProgramEncoder::padSilence(qint64 p_samples)
{
    while (p_samples > 0) {
        // Works in pieces of at most one second to bound the buffer: 120000 samples at 48000 Hz
        // become 48000, 48000 and 24000.
        const int count = int(std::min<qint64>(p_samples, SampleRate));
        uint8_t **silence = nullptr;
        if (av_samples_alloc_array_and_samples(&silence, nullptr, Channels, count, m_audioCodec->sample_fmt, 0) < 0)
            return;
        av_samples_set_silence(silence, 0, count, Channels, m_audioCodec->sample_fmt);
        av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(silence), count);
        av_freep(&silence[0]);
        av_freep(&silence);
        m_soundQueued += count;
        p_samples -= count;
    }
}

// Keeps the sound track no more than a short wait behind the pictures.
void ProgramEncoder::padSoundUpTo(qint64 p_videoIndex)
{
    // At 50 frames per second, slot 100 stands at sample 96000, so silence is added only if fewer
    // than 86400 are placed. Sound that arrives after its place was padded loses the overlapping
    // start in placeSound().
    const qint64 due = std::llround(double(p_videoIndex) * m_periodNs * SampleRate / 1e9) - SoundWaitSamples;
    if (due > m_soundQueued) {
        qCDebug(streamLog) << "STREAM: no sound for the pictures, silence of" << (due - m_soundQueued) << "samples";
        padSilence(due - m_soundQueued);
    }
}

void ProgramEncoder::encodeSound(bool p_flush)
{
    // PCM encoders report a frame size of 0 because they take any length, so 1024 is used. With
    // 2500 samples waiting, two frames go out and 452 stay for the next call, unless p_flush sends
    // them as a short last frame.
    const int frameSize = m_audioCodec->frame_size > 0 ? m_audioCodec->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo) >= frameSize || (p_flush && av_audio_fifo_size(m_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_fifo));
        // The encoder may still hold the previous buffer, so each frame gets a new one. The unref
        // also resets the fields, which is why they are all set again.
        av_frame_unref(m_soundFrame);
        m_soundFrame->nb_samples = count;
        m_soundFrame->format = m_audioCodec->sample_fmt;
        m_soundFrame->sample_rate = SampleRate;
        av_channel_layout_copy(&m_soundFrame->ch_layout, &m_audioCodec->ch_layout);
        if (av_frame_get_buffer(m_soundFrame, 0) < 0)
            return;
        av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_soundFrame->data), count);
        // The pts is the number of samples encoded so far, matching the codec's time base of one
        // sample.
        m_soundFrame->pts = m_soundPts;
        m_soundPts += count;
        send(m_audioCodec, m_soundFrame, false);
    }
}

// Passes one frame in and hands out every packet that is ready, which may be none or several. A
// null frame tells the codec to finish and release the packets it holds back.
void ProgramEncoder::send(AVCodecContext *p_codec, AVFrame *p_frame, bool p_video)
{
    int result = avcodec_send_frame(p_codec, p_frame);
    if (result < 0 && result != AVERROR_EOF) {
        qWarning().noquote() << "STREAM: encoding failed:" << avErrorText(result);
        return;
    }
    AVPacket *packet = av_packet_alloc();
    while ((result = avcodec_receive_packet(p_codec, packet)) >= 0) {
        // The packet is valid only during this call, so a sink that keeps it needs its own
        // reference, as DestinationMuxer takes with av_packet_clone().
        deliver(packet, p_video);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void ProgramEncoder::deliver(const AVPacket *p_packet, bool p_video)
{
    std::vector<std::shared_ptr<EncodedPacketSink>> outputs;
    {
        // The list is copied so that the sinks are called without the lock. The shared pointers
        // keep a sink alive even if it is removed meanwhile.
        std::lock_guard<std::mutex> lock(m_outputsMutex);
        outputs = m_outputs;
    }
    for (const auto &each : outputs)
        each->pushPacket(m_streams, p_packet, p_video);
}

void ProgramEncoder::flush()
{
    if (!m_opened)
        return;
    // The remaining sound has to go in before the codecs are drained, since a draining codec
    // accepts no more frames.
    encodeSound(true);
    send(m_videoCodec, nullptr, true);
    send(m_audioCodec, nullptr, false);
}

// Called after a failed opening and at the end of run(), so members may still be null. m_streams
// is left alone, as it holds its own copies of the codec parameters.
void ProgramEncoder::close()
{
    avcodec_free_context(&m_videoCodec);
    avcodec_free_context(&m_audioCodec);
    av_frame_free(&m_picture);
    av_frame_free(&m_soundFrame);
    sws_freeContext(m_scaler);
    // sws_freeContext() takes the pointer by value and does not reset it, and convertPicture()
    // relies on null to build a new scaler.
    m_scaler = nullptr;
    swr_free(&m_resampler);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    m_opened = false;
}
