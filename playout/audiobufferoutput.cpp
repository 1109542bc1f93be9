/*
 * Decodes the audio of the file a media player has loaded and emits the sample buffers in step
 * with its position. A new source becomes Decoder::open() and a jump of the position becomes
 * Decoder::seek(); both raise a serial number, empty the queue and wake the worker thread. The
 * worker decodes packet by packet and queues converted buffers under the serial it is working for,
 * until about DecodeAheadMs is waiting. A timer on the GUI side takes out the buffers that are due
 * and emits them. The FFmpeg objects are left to the worker while it runs.
 */
#include "audiobufferoutput.h"

#include "media/mediainput.h"
#include "playout/audioframeresampler.h"

#include <QDebug>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int DeliveryIntervalMs = 10;
// A position that moves back more than this, or ahead of the wall clock by more
// than JumpAheadMs, is a seek (or a loop restart): decoding starts again there.
constexpr qint64 JumpBackMs = 150;
constexpr qint64 JumpAheadMs = 1000;
// Buffers that ended this long before the position are stale: dropped unseen.
constexpr qint64 StaleUs = 500000;
// Reading that keeps failing ends the stream after this many errors in a row.
constexpr int MaxConsecutiveErrors = 50;

QString avErrorText(int p_error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(p_error, text, sizeof text);
    return QString::fromUtf8(text);
}

// Times count from the start of the file, with the container's start offset already removed, so
// they compare directly with the player's position.
struct QueuedBuffer
{
    QAudioBuffer buffer;
    quint64 serial = 0;
    qint64 startUs = 0;
    qint64 durationUs = 0;
};

} // namespace

// The worker thread and what it shares with the GUI thread. Everything below
// "shared" is guarded by the mutex; the rest belongs to the worker alone.
struct AudioBufferOutput::Decoder
{
    Decoder();
    ~Decoder();

    // GUI side.
    void open(const QString &p_path);
    void seek(qint64 p_positionMs);
    // Removes and returns the buffers of the current serial that start at or
    // before p_positionUs; stale ones are dropped.
    QList<QAudioBuffer> takeDue(qint64 p_positionUs);

    // Shared.
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    // Number of the latest request. The worker compares it with the last one it saw to notice new
    // work, and buffers made for an older one are not delivered.
    quint64 serial = 0;
    QString path;
    qint64 targetMs = 0;
    std::deque<QueuedBuffer> queue;
    // Sum of the durations in queue; each change to the queue must adjust it, or the worker
    // decodes too much or stops too early.
    qint64 queuedUs = 0;

    // Worker.
    void run();
    // Call with the mutex held, as it reads queuedUs. The limit is 2000 * 1000 = 2,000,000 us;
    // with 1,990,000 queued one more step still runs, so the queue can end slightly above it.
    bool wantsToDecode() const { return stream && !endOfStream && queuedUs < DecodeAheadMs * 1000; }
    void openFile(const QString &p_path);
    void closeFile();
    void seekFile(qint64 p_targetMs);
    void decodeStep(quint64 p_serial);
    void drainFrames(quint64 p_serial);
    bool convertFrame(quint64 p_serial);
    void reportError(const QString &p_what, int p_error);

    QString openPath;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AudioFrameResampler resampler;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    qint64 startOffsetUs = 0;
    // Start time for the next frame if that frame carries no timestamp of its own.
    qint64 nextStartUs = 0;
    // Set by a seek: buffers that end at or before this time are decoded but not queued.
    qint64 skipBeforeUs = 0;
    bool endOfStream = false;
    bool warned = false;
    int consecutiveErrors = 0;

    std::thread thread;
};

AudioBufferOutput::Decoder::Decoder()
{
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    // Started last, because run() uses the packet and the frame.
    thread = std::thread([this] { run(); });
}

// The join must come before the frees, since the worker may still be inside a decode step. run()
// closes the file itself on its way out.
AudioBufferOutput::Decoder::~Decoder()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// Returns without waiting for the file to be opened. An empty path makes the worker close the
// current file and go idle.
void AudioBufferOutput::Decoder::open(const QString &p_path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++serial;
        path = p_path;
        targetMs = 0;
        queue.clear();
        queuedUs = 0;
    }
    wake.notify_all();
}

// Leaves path alone, so the worker keeps the file open and only moves within it.
void AudioBufferOutput::Decoder::seek(qint64 p_positionMs)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++serial;
        targetMs = qMax<qint64>(0, p_positionMs);
        queue.clear();
        queuedUs = 0;
    }
    wake.notify_all();
}

QList<QAudioBuffer> AudioBufferOutput::Decoder::takeDue(qint64 p_positionUs)
{
    QList<QAudioBuffer> due;
    {
        std::lock_guard<std::mutex> lock(mutex);
        while (!queue.empty()) {
            const QueuedBuffer &front = queue.front();
            // At position 3,000,000 us a buffer starting at 3,010,000 stays queued, one from
            // 2,980,000 to 3,001,000 is delivered, and one that ended at 2,400,000 is dropped
            // because that is before 2,500,000.
            if (front.serial == serial && front.startUs > p_positionUs)
                break;
            if (front.serial == serial && front.startUs + front.durationUs >= p_positionUs - StaleUs)
                due.append(front.buffer);
            queuedUs -= front.durationUs;
            queue.pop_front();
        }
        if (queue.empty())
            queuedUs = 0;
    }
    if (!due.isEmpty())
        wake.notify_all();
    return due;
}

// Requests are copied under the lock and carried out after it is released, so slow file access
// does not block the GUI thread.
void AudioBufferOutput::Decoder::run()
{
    quint64 seenSerial = 0;
    for (;;) {
        QString requestedPath;
        qint64 requestedTargetMs = 0;
        bool changed = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return quit || serial != seenSerial || wantsToDecode(); });
            if (quit)
                break;
            // Requests that pile up during a decode step collapse into the last: if the serial
            // went from 4 to 6, only the newest path and target are used.
            if (serial != seenSerial) {
                seenSerial = serial;
                requestedPath = path;
                requestedTargetMs = targetMs;
                changed = true;
            }
        }
        if (changed) {
            // Opening the path that is already open amounts to a seek. openPath is set even if
            // opening fails, so later seeks do not try that file again.
            if (requestedPath != openPath) {
                closeFile();
                openPath = requestedPath;
                if (!openPath.isEmpty())
                    openFile(openPath);
            }
            if (stream)
                seekFile(requestedTargetMs);
            // Goes back to the wait first, so a still newer request is handled before any
            // decoding.
            continue;
        }
        decodeStep(seenSerial);
    }
    closeFile();
}

// stream is set only after every step has worked. Where it stays null, run() skips the seek and
// wantsToDecode() keeps the worker asleep until the next request.
void AudioBufferOutput::Decoder::openFile(const QString &p_path)
{
    warned = false;
    consecutiveErrors = 0;
    int result = openLocalMediaInput(&format, p_path);
    if (!format) {
        reportError(QStringLiteral("cannot open"), result);
        return;
    }
    if (result < 0) {
        reportError(QStringLiteral("cannot read stream info of"), result);
        closeFile();
        return;
    }
    const AVCodec *decoder = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        qDebug() << "AUDIOBUFFEROUTPUT: no audio stream:" << p_path;
        closeFile();
        return;
    }
    AVStream *audio = format->streams[index];
    codec = avcodec_alloc_context3(decoder);
    result = codec ? avcodec_parameters_to_context(codec, audio->codecpar) : AVERROR(ENOMEM);
    if (result >= 0)
        result = avcodec_open2(codec, decoder, nullptr);
    if (result < 0) {
        reportError(QStringLiteral("cannot open the audio decoder of"), result);
        closeFile();
        return;
    }
    // The demuxer then leaves out packets of the other streams, such as video, which would only be
    // thrown away.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = (int(i) == index) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    stream = audio;
    // Some containers do not start at zero. With a start time of 1,400,000 us, a frame stamped
    // 1,500,000 belongs to position 100,000.
    startOffsetUs = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    qDebug() << "AUDIOBUFFEROUTPUT: decoding audio of" << p_path << "codec =" << decoder->name
             << "rate =" << codec->sample_rate << "channels =" << codec->ch_layout.nb_channels;
}

// Also used halfway through a failed open: the FFmpeg calls accept null pointers and set the freed
// ones to null.
void AudioBufferOutput::Decoder::closeFile()
{
    resampler.reset();
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    stream = nullptr;
    endOfStream = false;
}

void AudioBufferOutput::Decoder::seekFile(qint64 p_targetMs)
{
    const qint64 targetUs = p_targetMs * 1000;
    const int64_t timestamp = targetUs + startOffsetUs;
    // Stream -1 means the timestamp is in microseconds. The target is also the upper limit, so
    // reading resumes at or before it and skipBeforeUs removes the surplus.
    const int result = avformat_seek_file(format, -1, INT64_MIN, timestamp, timestamp, 0);
    // Each newly opened file passes through here with target 0, where it already stands, so a
    // failure there is not reported.
    if (result < 0 && p_targetMs > 0)
        reportError(QStringLiteral("cannot seek in"), result);
    // Drops frames from the old position and lets a decoder that was drained at the end of the
    // file accept packets again.
    avcodec_flush_buffers(codec);
    endOfStream = false;
    nextStartUs = targetUs;
    skipBeforeUs = targetUs;
}

void AudioBufferOutput::Decoder::decodeStep(quint64 p_serial)
{
    const int result = av_read_frame(format, packet);
    if (result == AVERROR_EOF || (result < 0 && avio_feof(format->pb))) {
        // A null packet tells the decoder that no more input follows, so it gives out the frames
        // it still holds. Afterwards the worker rests until a seek, such as a loop restart, clears
        // endOfStream.
        avcodec_send_packet(codec, nullptr);
        drainFrames(p_serial);
        endOfStream = true;
        return;
    }
    if (result < 0) {
        // A read error that does not go away ends the stream as its end would.
        reportError(QStringLiteral("cannot read"), result);
        if (++consecutiveErrors >= MaxConsecutiveErrors)
            endOfStream = true;
        return;
    }
    consecutiveErrors = 0;
    if (packet->stream_index == stream->index) {
        const int sent = avcodec_send_packet(codec, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            reportError(QStringLiteral("cannot decode audio of"), sent);
        else
            drainFrames(p_serial);
    }
    av_packet_unref(packet);
}

// One packet can yield no frame or several, so this reads until the decoder asks for more input or
// reports its end.
void AudioBufferOutput::Decoder::drainFrames(quint64 p_serial)
{
    for (;;) {
        const int result = avcodec_receive_frame(codec, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            reportError(QStringLiteral("cannot decode audio of"), result);
            return;
        }
        convertFrame(p_serial);
        av_frame_unref(frame);
    }
}

// Returns false only if the conversion gave no data; a buffer dropped as too early or outdated
// still counts as true.
bool AudioBufferOutput::Decoder::convertFrame(quint64 p_serial)
{
    int error = 0;
    const QByteArray data = resampler.convert(frame, &error);
    if (data.isEmpty()) {
        if (error < 0)
            reportError(QStringLiteral("cannot convert the audio of"), error);
        return false;
    }
    const QAudioFormat outputFormat = resampler.format();
    const int converted = int(data.size() / outputFormat.bytesPerFrame());

    qint64 startUs = nextStartUs;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        startUs = av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000000})
                  - startOffsetUs;
    startUs = qMax<qint64>(0, startUs);
    // 1024 samples at 48000 Hz last 1024 * 1000000 / 48000 = 21333 us, rounded down.
    const qint64 durationUs = qint64(converted) * 1000000 / frame->sample_rate;
    // Updated before the early return below, so that the count also runs on through skipped
    // frames.
    nextStartUs = startUs + durationUs;
    // After a seek to 2,000,000 us, a buffer ending at 1,991,333 is skipped, while one from
    // 1,990,000 to 2,011,333 is kept because it spans the target.
    if (startUs + durationUs <= skipBeforeUs)
        return true;

    QueuedBuffer queued{QAudioBuffer(data, outputFormat, startUs), p_serial, startUs, durationUs};
    std::lock_guard<std::mutex> lock(mutex);
    // The GUI may have made a new request during decoding and emptied the queue; an old buffer
    // must not get in behind it.
    if (p_serial != serial)
        return true;
    queue.push_back(std::move(queued));
    queuedUs += durationUs;
    return true;
}

// Warns once per file, since a damaged one could fail at each packet; openFile() rearms it.
void AudioBufferOutput::Decoder::reportError(const QString &p_what, int p_error)
{
    if (!warned) {
        warned = true;
        qWarning() << "AUDIOBUFFEROUTPUT:" << p_what << openPath << ":" << avErrorText(p_error);
    }
}

AudioBufferOutput::AudioBufferOutput(QObject *parent)
    : QObject(parent)
    , m_decoder(std::make_unique<Decoder>())
{
    m_deliveryTimer.setInterval(DeliveryIntervalMs);
    m_deliveryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &AudioBufferOutput::deliverDue);
}

// Defined here because unique_ptr needs the complete Decoder type to delete it.
AudioBufferOutput::~AudioBufferOutput() = default;

void AudioBufferOutput::setMediaPlayer(QMediaPlayer *p_player)
{
    if (m_player == p_player)
        return;
    for (const QMetaObject::Connection &connection : qAsConst(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    m_player = p_player;
    m_deliveryTimer.stop();
    m_lastPositionMs = -1;
    if (!p_player) {
        m_decoder->open(QString());
        return;
    }
    m_playerConnections << connect(p_player, &QMediaPlayer::sourceChanged, this,
                                   &AudioBufferOutput::onSourceChanged);
    m_playerConnections << connect(p_player, &QMediaPlayer::playbackStateChanged, this,
                                   &AudioBufferOutput::onPlaybackStateChanged);
    m_playerConnections << connect(p_player, &QObject::destroyed, this, [this] { setMediaPlayer(nullptr); });
    // The signals report only later changes, so the present state is fetched by hand. The source
    // goes first, because opening starts at 0 and the state handler may then seek.
    onSourceChanged(p_player->source());
    onPlaybackStateChanged(p_player->playbackState());
}

QMediaPlayer *AudioBufferOutput::mediaPlayer() const
{
    return m_player;
}

void AudioBufferOutput::onSourceChanged(const QUrl &p_source)
{
    // -1 means that no position is known yet, so the new source's first position is not taken for
    // a jump.
    m_lastPositionMs = -1;
    if (p_source.isEmpty()) {
        m_decoder->open(QString());
        return;
    }
    if (!p_source.isLocalFile()) {
        qDebug() << "AUDIOBUFFEROUTPUT: no sample buffers for a non-local source:" << p_source;
        m_decoder->open(QString());
        return;
    }
    const QString path = p_source.toLocalFile();
    qDebug() << "AUDIOBUFFEROUTPUT: source =" << path;
    m_decoder->open(QFileInfo(path).absoluteFilePath());
}

void AudioBufferOutput::onPlaybackStateChanged(QMediaPlayer::PlaybackState p_state)
{
    if (p_state != QMediaPlayer::PlayingState) {
        m_deliveryTimer.stop();
        return;
    }
    // With no known position, up to 150 ms counts as the start, where decoding begins anyway.
    // After a pause at 5000 ms, resuming at 5100 carries on and 5200 restarts.
    const qint64 position = m_player ? m_player->position() : 0;
    // Resuming where it paused needs nothing; anywhere else (a stop went back to
    // the start, a seek while paused) decoding starts again at the position.
    if (m_lastPositionMs < 0 ? position > JumpBackMs : qAbs(position - m_lastPositionMs) > JumpBackMs)
        restartAt(position);
    m_lastPositionMs = position;
    m_sinceLastPosition.start();
    m_deliveryTimer.start();
    deliverDue();
}

bool AudioBufferOutput::positionJumped(qint64 p_positionMs) const
{
    if (m_lastPositionMs < 0)
        return false;
    if (p_positionMs < m_lastPositionMs - JumpBackMs)
        return true;
    // Allows for the time passed since the last look: from 10000 ms, 10 ms later, positions up to
    // 11010 are normal playback.
    return p_positionMs > m_lastPositionMs + m_sinceLastPosition.elapsed() + JumpAheadMs;
}

void AudioBufferOutput::restartAt(qint64 p_positionMs)
{
    qDebug() << "AUDIOBUFFEROUTPUT: following the position to" << p_positionMs << "ms";
    m_decoder->seek(p_positionMs);
}

void AudioBufferOutput::deliverDue()
{
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_deliveryTimer.stop();
        return;
    }
    const qint64 position = m_player->position();
    // Checked before the position is stored and buffers are taken, so a jump empties the queue
    // first and nothing from the old place is emitted.
    if (positionJumped(position))
        restartAt(position);
    m_lastPositionMs = position;
    m_sinceLastPosition.start();
    const QList<QAudioBuffer> due = m_decoder->takeDue(position * 1000);
    for (const QAudioBuffer &buffer : due) {
        // Tested for each buffer, as a receiver may pause or detach the player; the rest of the
        // batch is then discarded.
        if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState)
            return;
        emit audioBufferReceived(buffer);
    }
}
