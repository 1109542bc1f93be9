#include "mediareader.h"

#include "media/mediainput.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace {

std::atomic<int> g_liveReaders{0};

// Packets the demuxer may read ahead of the decoders, so a container that
// interleaves coarsely never starves one stream while the other's queue is full.
constexpr size_t MaxPendingPackets = 600;

// Enough for several times real time at 1080p50; each thread holds frames of
// its own, so more only costs memory when several decks and cues decode at once.
constexpr int VideoDecoderThreads = 4;

// A pre-roll's decoder is widened for the air only while it has few packets
// to decode again from the last key frame; more would delay its pictures.
constexpr size_t MaxReplayPackets = 60;

// How long a closed reader may go on reading the packet it is in.
constexpr qint64 AbandonedReadGraceMs = 200;

// Sound held back while a looping file's pictures catch up with it.
constexpr double HeldAudioSeconds = 0.5;

QString averror(int p_code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(p_code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

struct MediaReader::Stream
{
    int index = -1;
    AVStream *stream = nullptr;
    AVCodecContext *codec = nullptr;
    std::deque<AVPacket *> pending;
    // Video packets sent since the last key frame, while the decoder runs on
    // one thread: a decoder with more threads starts again from them.
    std::deque<AVPacket *> sinceKey;
    bool keepSinceKey = false;
    double replayedUpTo = -1e300; // frames up to here were already delivered
    double lastTime = -1e300;     // media time of the last delivered frame
    bool drainSent = false;
    bool finished = false;
    double nextTime = 0.0; // media time expected for the next frame without a timestamp
    double lastEnd = 0.0;  // media time where the last delivered frame ends
    double frameDuration = 0.0;
    AVFrame *held = av_frame_alloc(); // a frame taken ahead at the end
    bool hasHeld = false;

    static void drop(std::deque<AVPacket *> *p_packets)
    {
        for (AVPacket *packet : *p_packets)
            av_packet_free(&packet);
        p_packets->clear();
    }
    void dropPending()
    {
        drop(&pending);
        drop(&sinceKey);
    }
    void reset()
    {
        dropPending();
        replayedUpTo = -1e300;
        lastTime = -1e300;
        if (codec)
            avcodec_flush_buffers(codec);
        drainSent = false;
        finished = false;
        av_frame_unref(held);
        hasHeld = false;
    }
    ~Stream()
    {
        dropPending();
        av_frame_free(&held);
        avcodec_free_context(&codec);
    }
};

// ---- shared state --------------------------------------------------------

void MediaReader::Shared::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

int MediaReader::Shared::requestSeek(double p_seconds)
{
    int serial;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seekPending = true;
        m_seekTarget = p_seconds;
        serial = ++m_serial;
        m_woken = true;
    }
    video.clear();
    audio.clear();
    m_wake.notify_all();
    return serial;
}

int MediaReader::Shared::serial() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

void MediaReader::Shared::notify(const ReaderEvent &p_event)
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    if (m_notify)
        m_notify(p_event);
}

void MediaReader::Shared::setNotify(std::function<void(const ReaderEvent &)> p_notify)
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    m_notify = std::move(p_notify);
}

std::shared_ptr<MediaReader::Shared> MediaReader::createShared(int p_videoFrames, double p_audioSeconds)
{
    auto shared = std::make_shared<Shared>();
    shared->video.setCapacity(p_videoFrames);
    shared->audio.setCapacity(long(p_audioSeconds * shared->outputRate));
    Shared *raw = shared.get();
    shared->video.setWakeUp([raw] { raw->wake(); });
    shared->audio.setWakeUp([raw] { raw->wake(); });
    return shared;
}

// ---- thread --------------------------------------------------------------

void MediaReader::start(const QString &p_path, std::shared_ptr<Shared> p_shared)
{
    ++g_liveReaders;
    std::thread([p_path, p_shared] {
        {
            MediaReader reader(p_path, p_shared);
            reader.run();
        }
        --g_liveReaders;
    }).detach();
}

int MediaReader::liveReaders()
{
    return g_liveReaders.load();
}

MediaReader::MediaReader(const QString &p_path, std::shared_ptr<Shared> p_shared)
    : m_path(p_path), m_shared(std::move(p_shared))
{
}

MediaReader::~MediaReader()
{
    m_video.reset();
    m_audio.reset();
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    avformat_close_input(&m_format);
}

int MediaReader::interrupted(void *p_shared)
{
    // A read that still gets data finishes its packet: cut off, libav takes
    // the half packet for a damaged one and says so. One that stalls is cut.
    auto *shared = static_cast<Shared *>(p_shared);
    if (!shared->abort)
        return 0;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    qint64 seen = 0;
    if (shared->abortSeenMs.compare_exchange_strong(seen, now))
        return 0;
    return now - seen > AbandonedReadGraceMs ? 1 : 0;
}

void MediaReader::run()
{
    // Linux gives each thread its own nice value, and threads inherit it from
    // the one that creates them; going back up needs a nice limit the system
    // may not grant. So a pre-roll runs on a thread of its own at low
    // priority, while this one waits at normal priority to take the work on.
    while (!m_shared->abort && !m_failed) {
        if (m_shared->background) {
            std::thread([this] { runInBackground(); }).join();
            m_lowPriority = false;
            if (m_shared->abort || m_failed)
                break;
            qDebug() << "[READER] on air at normal priority:" << m_path;
            widenVideoDecoder();
        }
        m_shared->threadId = int(syscall(SYS_gettid));
        serve();
    }
    qDebug() << "[READER] closed" << m_path;
}

void MediaReader::runInBackground()
{
    m_lowPriority = true;
    const int tid = int(syscall(SYS_gettid));
    m_shared->threadId = tid;
    if (setpriority(PRIO_PROCESS, id_t(tid), BackgroundNice) == 0)
        qDebug() << "[READER] priority of" << m_path << "lowered for a pre-roll";
    else
        qDebug() << "[READER] priority of" << m_path << "stays at nice" << getpriority(PRIO_PROCESS, id_t(tid));
    serve();
}

// Opens the file if that is still to do, then reads and decodes until closed
// or until the priority asked for is no longer the thread's.
void MediaReader::serve()
{
    if (!m_opened) {
        if (!open()) {
            m_failed = true;
            return;
        }
        m_opened = true;
        m_shared->notify(openedEvent());
    }
    while (!m_shared->abort && m_shared->background == m_lowPriority) {
        bool progress = applySeek();
        if (m_video)
            progress = produce(m_video.get()) || progress;
        if (m_audio)
            progress = produce(m_audio.get()) || progress;
        if (!m_demuxEnded && wantsPacket()) {
            readPacket();
            progress = true;
        }
        // Loop may be switched on after the end was reached: the next pass follows then.
        if (allFinished() && (!m_ended || m_shared->loop)) {
            flushHeldAudio(m_shared->loop);
            if (m_shared->loop) {
                restartLoop();
                progress = true;
            } else {
                m_ended = true;
                ReaderEvent event;
                event.kind = ReaderEvent::Ended;
                event.time = m_loopOffset + (m_video ? m_video->lastEnd : m_audio->lastEnd);
                event.serial = m_serial;
                event.cutShort = cutShortReason();
                qDebug() << "[READER] end of" << m_path << "at" << event.time << event.cutShort;
                m_shared->notify(event);
            }
        }
        if (!progress)
            waitForWork();
    }
}

void MediaReader::widenVideoDecoder()
{
    Stream *video = m_video.get();
    if (!video || !video->keepSinceKey)
        return;
    video->keepSinceKey = false;
    // A decoder draining at the end, or too far from its key frame, stays as it is.
    if (video->drainSent || video->hasHeld || video->sinceKey.size() > MaxReplayPackets) {
        qDebug() << "[READER] video decoder of" << m_path << "keeps one thread:" << video->sinceKey.size()
                 << "packets since the key frame";
        Stream::drop(&video->sinceKey);
        return;
    }
    const AVCodec *decoder = video->codec->codec;
    AVCodecContext *wide = avcodec_alloc_context3(decoder);
    if (!wide || avcodec_parameters_to_context(wide, video->stream->codecpar) < 0) {
        avcodec_free_context(&wide);
        Stream::drop(&video->sinceKey);
        return;
    }
    wide->pkt_timebase = video->stream->time_base;
    wide->thread_count = VideoDecoderThreads;
    if (avcodec_open2(wide, decoder, nullptr) < 0) {
        qWarning() << "[READER] cannot reopen the video decoder of" << m_path << "with more threads";
        avcodec_free_context(&wide);
        Stream::drop(&video->sinceKey);
        return;
    }
    avcodec_free_context(&video->codec);
    video->codec = wide;
    // The new decoder starts at the key frame; what it gives again up to the
    // last delivered picture is dropped.
    const size_t replayed = video->sinceKey.size();
    video->pending.insert(video->pending.begin(), video->sinceKey.begin(), video->sinceKey.end());
    video->sinceKey.clear();
    video->replayedUpTo = video->lastTime;
    m_shared->decoderThreads = wide->thread_count;
    qDebug() << "[READER] video decoder of" << m_path << "reopened with" << wide->thread_count << "threads,"
             << replayed << "packets decoded again";
}

void MediaReader::waitForWork()
{
    std::unique_lock<std::mutex> lock(m_shared->m_mutex);
    m_shared->m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_shared->m_woken; });
    m_shared->m_woken = false;
}

// ---- opening -------------------------------------------------------------

bool MediaReader::open()
{
    auto fail = [this](const QString &p_error) {
        ReaderEvent event;
        event.kind = ReaderEvent::Failed;
        event.error = p_error;
        if (m_shared->abort)
            qDebug() << "[READER] abandoned" << m_path << ":" << p_error;
        else
            qWarning() << "[READER] cannot play" << m_path << ":" << p_error;
        m_shared->notify(event);
        return false;
    };
    const int result = openLocalMediaInput(&m_format, m_path, &MediaReader::interrupted, m_shared.get());
    if (result < 0)
        return fail(averror(result));

    const int video = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && !(m_format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        m_video = std::make_unique<Stream>();
        if (!openStream(video, m_video.get()))
            return fail(QCoreApplication::translate("MediaReader", "No decoder for the video stream."));
    }
    const int audio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio >= 0) {
        m_audio = std::make_unique<Stream>();
        if (!openStream(audio, m_audio.get()))
            m_audio.reset(); // pictures still play without their sound
    }
    if (!m_video && !m_audio)
        return fail(QCoreApplication::translate("MediaReader", "The file holds no video or audio stream."));
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const bool used = (m_video && int(i) == m_video->index) || (m_audio && int(i) == m_audio->index);
        if (!used)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    // Time zero is the first picture, unless the sound starts more than a frame
    // earlier (a lead-in to be heard). A shorter lead, or sound before zero, is
    // the audio codec's delay, which its decoder drops.
    const double videoStart = startOf(m_video.get());
    const double audioStart = std::max(0.0, startOf(m_audio.get()));
    m_zero = m_video ? videoStart : audioStart;
    if (m_video && m_audio && audioStart < videoStart - m_video->frameDuration)
        m_zero = audioStart;
    m_frame = av_frame_alloc();
    m_openedSize = m_format->pb ? avio_size(m_format->pb) : -1;
    return true;
}

double MediaReader::startOf(const Stream *p_stream)
{
    if (!p_stream || p_stream->stream->start_time == AV_NOPTS_VALUE)
        return 0.0;
    return p_stream->stream->start_time * av_q2d(p_stream->stream->time_base);
}

bool MediaReader::openStream(int p_index, Stream *p_stream)
{
    AVStream *stream = m_format->streams[p_index];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return false;
    p_stream->index = p_index;
    p_stream->stream = stream;
    p_stream->codec = avcodec_alloc_context3(decoder);
    if (avcodec_parameters_to_context(p_stream->codec, stream->codecpar) < 0)
        return false;
    p_stream->codec->pkt_timebase = stream->time_base;
    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    p_stream->codec->thread_count = video && !m_shared->background ? VideoDecoderThreads : 1;
    if (avcodec_open2(p_stream->codec, decoder, nullptr) < 0)
        return false;
    if (video) {
        m_shared->decoderThreads = p_stream->codec->thread_count;
        p_stream->keepSinceKey = p_stream->codec->thread_count < VideoDecoderThreads;
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate = av_guess_frame_rate(m_format, stream, nullptr);
        p_stream->frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    }
    return true;
}

ReaderEvent MediaReader::openedEvent() const
{
    ReaderEvent event;
    event.kind = ReaderEvent::Opened;
    event.hasVideo = m_video != nullptr;
    event.hasAudio = m_audio != nullptr;
    if (m_video) {
        event.videoSize = QSize(m_video->codec->width, m_video->codec->height);
        event.videoCodec = QString::fromLatin1(m_video->codec->codec->name);
        event.frameRate = 1.0 / m_video->frameDuration;
        event.decoderThreads = m_video->codec->thread_count;
    }
    if (m_audio)
        event.audioCodec = QString::fromLatin1(m_audio->codec->codec->name);
    event.duration = m_format->duration != AV_NOPTS_VALUE ? m_format->duration / double(AV_TIME_BASE) : 0.0;
    qDebug() << "[READER] opened" << m_path << "video" << event.videoCodec << event.videoSize
             << "audio" << event.audioCodec << "duration" << event.duration;
    return event;
}

// A file cut or overwritten while it plays ends where its data gives out:
// the size now, asked of the open file itself, tells it from a whole one.
QString MediaReader::cutShortReason() const
{
    const qint64 size = m_format && m_format->pb && m_openedSize > 0 ? avio_size(m_format->pb) : -1;
    if (size >= 0 && size < m_openedSize)
        return QCoreApplication::translate("MediaReader", "the file is shorter than when it was opened (%1 of %2 bytes)")
            .arg(size)
            .arg(m_openedSize);
    if (!m_readError.isEmpty())
        return QCoreApplication::translate("MediaReader", "a read failed: %1").arg(m_readError);
    return QString();
}

// ---- demuxing and decoding -----------------------------------------------

bool MediaReader::hasRoom(const Stream *p_stream) const
{
    if (p_stream == m_video.get())
        return m_shared->video.hasRoom();
    return m_shared->audio.hasRoom() && m_heldFrames < long(HeldAudioSeconds * m_shared->outputRate);
}

bool MediaReader::holdsAudio() const
{
    return m_video && m_shared->loop;
}

void MediaReader::releaseHeldAudio()
{
    const double picturesEnd = m_loopOffset + m_video->lastEnd;
    while (!m_heldAudio.empty() && m_heldAudio.front().endTime() <= picturesEnd + 1e-9) {
        m_heldFrames -= m_heldAudio.front().frames;
        m_shared->audio.push(std::move(m_heldAudio.front()), m_heldAudio.front().frames);
        m_heldAudio.pop_front();
    }
}

void MediaReader::flushHeldAudio(bool p_trimAtThePassEnd)
{
    const double passEnd = m_video ? m_loopOffset + m_video->lastEnd : 0.0;
    int trimmed = 0;
    for (AudioBlock &block : m_heldAudio) {
        if (p_trimAtThePassEnd && block.endTime() > passEnd + 1e-9) {
            const int frames = std::max(0, int(std::lround((passEnd - block.time) * block.sampleRate)));
            trimmed += block.frames - frames;
            block.frames = frames;
            block.samples.resize(qsizetype(frames) * block.channels * qsizetype(sizeof(float)));
        }
        if (block.frames > 0)
            m_shared->audio.push(std::move(block), block.frames);
    }
    if (trimmed > 0)
        qDebug() << "[READER] sound past the last picture cut at the pass end:" << trimmed << "samples of" << m_path;
    m_heldAudio.clear();
    m_heldFrames = 0;
}

bool MediaReader::wantsPacket() const
{
    size_t pending = 0;
    bool starving = false;
    for (const Stream *stream : {m_video.get(), m_audio.get()}) {
        if (!stream)
            continue;
        pending += stream->pending.size();
        starving = starving || (hasRoom(stream) && stream->pending.empty() && !stream->finished);
    }
    return starving && pending < MaxPendingPackets;
}

void MediaReader::readPacket()
{
    AVPacket *packet = av_packet_alloc();
    const int result = av_read_frame(m_format, packet);
    if (m_shared->abort) {
        av_packet_free(&packet); // an interrupted read may have given half a packet
        return;
    }
    if (result < 0) {
        av_packet_free(&packet);
        if (result != AVERROR_EOF && !m_shared->abort) {
            m_readError = averror(result);
            qWarning() << "[READER] read error in" << m_path << ":" << m_readError << "- treated as the end";
        }
        m_demuxEnded = true;
        return;
    }
    Stream *target = nullptr;
    if (m_video && packet->stream_index == m_video->index)
        target = m_video.get();
    else if (m_audio && packet->stream_index == m_audio->index)
        target = m_audio.get();
    // A stream that has reached the out point takes no more.
    if (target && !target->finished)
        target->pending.push_back(packet);
    else
        av_packet_free(&packet);
}

bool MediaReader::produce(Stream *p_stream)
{
    if (p_stream->finished)
        return false;
    if (!hasRoom(p_stream))
        return lookAhead(p_stream);
    if (p_stream->hasHeld) {
        av_frame_move_ref(m_frame, p_stream->held);
        p_stream->hasHeld = false;
        deliver(p_stream);
        return true;
    }
    if (receive(p_stream))
        return true;
    if (p_stream->finished)
        return true;
    if (!p_stream->pending.empty()) {
        AVPacket *packet = p_stream->pending.front();
        const int result = avcodec_send_packet(p_stream->codec, packet);
        if (result == AVERROR(EAGAIN))
            return false; // frames still to take first
        if (result < 0 && result != AVERROR_EOF) {
            // One warning per file; the rest of a damaged stretch goes to the debug log.
            if (m_damagedPackets++ == 0)
                qWarning() << "[READER] damaged packet in" << m_path << ":" << averror(result) << "- skipped";
            else
                qDebug() << "[READER] damaged packet" << m_damagedPackets << "in" << m_path << "- skipped";
        }
        p_stream->pending.pop_front();
        keepSent(p_stream, packet, result >= 0);
        return true;
    }
    if (m_demuxEnded && !p_stream->drainSent) {
        avcodec_send_packet(p_stream->codec, nullptr);
        p_stream->drainSent = true;
        return true;
    }
    return false;
}

void MediaReader::keepSent(Stream *p_stream, AVPacket *p_packet, bool p_sent)
{
    if (!p_stream->keepSinceKey || !p_sent) {
        av_packet_free(&p_packet);
        return;
    }
    if (p_packet->flags & AV_PKT_FLAG_KEY)
        Stream::drop(&p_stream->sinceKey);
    p_stream->sinceKey.push_back(p_packet);
}

bool MediaReader::receive(Stream *p_stream)
{
    const int result = avcodec_receive_frame(p_stream->codec, m_frame);
    if (result == AVERROR_EOF) {
        p_stream->finished = true;
        return false;
    }
    if (result < 0)
        return false;
    deliver(p_stream);
    return true;
}

bool MediaReader::lookAhead(Stream *p_stream)
{
    // Draining with a full queue: one frame is taken ahead and held, so the
    // end is known while the last frames still wait in the queue.
    if (!p_stream->drainSent || p_stream->hasHeld)
        return false;
    const int result = avcodec_receive_frame(p_stream->codec, p_stream->held);
    if (result == AVERROR_EOF) {
        p_stream->finished = true;
        return true;
    }
    p_stream->hasHeld = result >= 0;
    return p_stream->hasHeld;
}

void MediaReader::deliver(Stream *p_stream)
{
    if (p_stream == m_video.get())
        deliverVideo(p_stream);
    else
        deliverAudio(p_stream);
    av_frame_unref(m_frame);
}

double MediaReader::frameTime(Stream *p_stream, double p_duration)
{
    const qint64 pts = m_frame->best_effort_timestamp;
    const double time = pts != AV_NOPTS_VALUE ? pts * av_q2d(p_stream->stream->time_base) - m_zero
                                              : p_stream->nextTime;
    p_stream->nextTime = time + p_duration;
    return time;
}

void MediaReader::deliverVideo(Stream *p_stream)
{
    const double duration = p_stream->frameDuration;
    const double time = frameTime(p_stream, duration);
    if (time + duration <= m_discardBefore + 1e-6 || time <= p_stream->replayedUpTo + 1e-6)
        return;
    // Decoded in display order: the first picture after the out point ends the pass.
    if (m_shared->outPoint >= 0.0 && time > m_shared->outPoint + 1e-6) {
        qDebug() << "[READER] out point of" << m_path << "reached at" << time;
        p_stream->finished = true;
        return;
    }
    p_stream->lastTime = time;
    p_stream->lastEnd = std::max(p_stream->lastEnd, time + duration);
    DecodedFrame frame(m_frame, m_loopOffset + time, time, duration, m_serial);
    // From black over the fade in (the first picture black), to black over
    // the fade out (the last picture black).
    frame.setBrightness(float(fadeAt(time - m_shared->inPoint, passEnd() - (time + duration))));
    m_shared->video.push(std::move(frame), 1);
    releaseHeldAudio();
}

// A mono source is one centre channel to the resampler, which would feed it
// to both sides 3 dB down; it plays on every side at its own level. Wider
// layouts keep the standard downmix (centre and surrounds 3 dB down, no LFE).
static bool feedMonoAtItsLevel(SwrContext *p_resampler, const AVChannelLayout &p_in, int p_outChannels)
{
    if (p_in.nb_channels != 1 || p_outChannels < 2)
        return true;
    std::vector<double> matrix(size_t(p_outChannels), 1.0);
    return swr_set_matrix(p_resampler, matrix.data(), 1) >= 0;
}

void MediaReader::deliverAudio(Stream *p_stream)
{
    if (!m_resampler) {
        AVChannelLayout in = m_frame->ch_layout;
        if (in.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, in.nb_channels);
        AVChannelLayout out;
        av_channel_layout_default(&out, m_shared->outputChannels);
        if (swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_FLT, m_shared->outputRate, &in,
                                AVSampleFormat(m_frame->format), m_frame->sample_rate, 0, nullptr) < 0
            || !feedMonoAtItsLevel(m_resampler, in, m_shared->outputChannels) || swr_init(m_resampler) < 0) {
            qWarning() << "[READER] cannot convert the sound of" << m_path;
            swr_free(&m_resampler);
            p_stream->finished = true;
            return;
        }
        qDebug() << "[READER] sound" << m_frame->sample_rate << "Hz" << in.nb_channels << "channels to"
                 << m_shared->outputRate << "Hz" << m_shared->outputChannels << "channels";
    }
    const double duration = double(m_frame->nb_samples) / m_frame->sample_rate;
    const double time = frameTime(p_stream, duration);
    if (time + duration <= m_discardBefore + 1e-6)
        return;
    AudioBlock block;
    block.channels = m_shared->outputChannels;
    block.sampleRate = m_shared->outputRate;
    const int capacity = swr_get_out_samples(m_resampler, m_frame->nb_samples);
    block.samples.resize(qsizetype(capacity) * block.channels * int(sizeof(float)));
    uint8_t *out = reinterpret_cast<uint8_t *>(block.samples.data());
    const int frames = swr_convert(m_resampler, &out, capacity, const_cast<const uint8_t **>(m_frame->extended_data),
                                   m_frame->nb_samples);
    if (frames <= 0)
        return;
    block.frames = frames;
    block.samples.resize(qsizetype(frames) * block.channels * int(sizeof(float)));
    block.time = m_loopOffset + time;
    block.serial = m_serial;
    if (!trimSound(p_stream, &block))
        return;
    p_stream->lastEnd = std::max(p_stream->lastEnd, p_stream->finished ? soundCut() : time + duration);
    if (holdsAudio() || !m_heldAudio.empty()) {
        // Past the pictures' end of a looping pass: not played at all.
        if (holdsAudio() && m_video->finished && block.time >= m_loopOffset + m_video->lastEnd - 1e-9)
            return;
        m_heldFrames += block.frames;
        m_heldAudio.push_back(std::move(block));
        releaseHeldAudio();
        return;
    }
    m_shared->audio.push(std::move(block), block.frames);
}

// Where the sound of the range ends, seconds of the file: with pictures at
// the end of the out point's picture, so sound and pictures end together.
double MediaReader::soundCut() const
{
    const double out = m_shared->outPoint;
    if (out < 0.0)
        return 1e300;
    const double frame = m_video ? m_video->frameDuration : 0.0;
    if (frame <= 0.0)
        return out;
    return (std::floor(out / frame + 1e-6) + 1.0) * frame;
}

// Cuts a block to the range: the samples before a seek's target (the in
// point) and after the sound's end go. False when nothing of it is left.
bool MediaReader::trimSound(Stream *p_stream, AudioBlock *p_block)
{
    const double start = p_block->time - m_loopOffset;
    const double cut = soundCut();
    int head = 0;
    if (m_discardBefore > 0.0 && start < m_discardBefore)
        head = std::min(p_block->frames, int(std::lround((m_discardBefore - start) * p_block->sampleRate)));
    int keep = p_block->frames - head;
    const double from = start + double(head) / p_block->sampleRate;
    if (from + double(keep) / p_block->sampleRate > cut) {
        keep = std::max(0, int(std::lround((cut - from) * p_block->sampleRate)));
        p_stream->finished = true;
    }
    if (keep <= 0)
        return false;
    if (head > 0 || keep < p_block->frames) {
        const qsizetype bytesPerFrame = qsizetype(p_block->channels) * qsizetype(sizeof(float));
        p_block->samples = p_block->samples.mid(head * bytesPerFrame, keep * bytesPerFrame);
        p_block->frames = keep;
        p_block->time = m_loopOffset + from;
    }
    fadeSound(p_block);
    return true;
}

// Where the pass ends, seconds of the file: the out point's picture's end,
// or the file's end.
double MediaReader::passEnd() const
{
    if (m_shared->outPoint >= 0.0)
        return soundCut();
    return m_format && m_format->duration > 0 ? double(m_format->duration) / AV_TIME_BASE - m_zero : 1e300;
}

// The fades' gain p_fromIn after the in point and p_toEnd before the end: linear.
double MediaReader::fadeAt(double p_fromIn, double p_toEnd) const
{
    double gain = 1.0;
    if (m_shared->fadeIn > 0.0)
        gain *= std::clamp(p_fromIn / m_shared->fadeIn, 0.0, 1.0);
    if (m_shared->fadeOut > 0.0)
        gain *= std::clamp(p_toEnd / m_shared->fadeOut, 0.0, 1.0);
    return gain;
}

// Each sample by its own time in the file, so the fades are exact wherever the blocks fall.
void MediaReader::fadeSound(AudioBlock *p_block) const
{
    if (m_shared->fadeIn <= 0.0 && m_shared->fadeOut <= 0.0)
        return;
    const double start = p_block->time - m_loopOffset;
    const double end = passEnd();
    const double in = m_shared->inPoint;
    float *samples = reinterpret_cast<float *>(p_block->samples.data());
    for (int i = 0; i < p_block->frames; ++i) {
        const double t = start + double(i) / p_block->sampleRate;
        const float gain = float(fadeAt(t - in, end - t));
        if (gain == 1.0f)
            continue;
        for (int c = 0; c < p_block->channels; ++c)
            samples[qsizetype(i) * p_block->channels + c] *= gain;
    }
}

bool MediaReader::allFinished() const
{
    return (!m_video || m_video->finished) && (!m_audio || m_audio->finished);
}

// ---- seeking and looping -------------------------------------------------

bool MediaReader::applySeek()
{
    double target;
    {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        if (!m_shared->m_seekPending)
            return false;
        m_shared->m_seekPending = false;
        target = m_shared->m_seekTarget;
        m_serial = m_shared->m_serial;
    }
    m_loopOffset = 0.0;
    m_discardBefore = target;
    rewind(target);
    qDebug() << "[READER] seek to" << target << "in" << m_path;
    return true;
}

void MediaReader::rewind(double p_mediaSeconds)
{
    const qint64 ts = qint64((p_mediaSeconds + m_zero) * AV_TIME_BASE);
    if (avformat_seek_file(m_format, -1, INT64_MIN, ts, ts, 0) < 0)
        qWarning() << "[READER] seek failed in" << m_path;
    for (Stream *stream : {m_video.get(), m_audio.get()}) {
        if (stream) {
            stream->reset();
            stream->nextTime = p_mediaSeconds;
            stream->lastEnd = 0.0;
        }
    }
    swr_free(&m_resampler);
    m_heldAudio.clear();
    m_heldFrames = 0;
    m_demuxEnded = false;
    m_readError.clear();
    m_ended = false;
}

void MediaReader::restartLoop()
{
    // The next pass starts where this one's pictures (or sound) end.
    const double in = std::max(0.0, m_shared->inPoint);
    const double length = (m_video ? m_video->lastEnd : m_audio->lastEnd) - in;
    m_loopOffset += length;
    m_discardBefore = in;
    rewind(in);
    ReaderEvent event;
    event.kind = ReaderEvent::Looped;
    event.time = m_loopOffset + in;
    event.serial = m_serial;
    qDebug() << "[READER] loop of" << m_path << "length" << length << "next pass at" << m_loopOffset;
    m_shared->notify(event);
}
