/*
 * Runs one destination's connection as a loop on its own thread: wait for streams, connect, write
 * packets, disconnect, back off. The encoder's thread enters only through pushPacket(), which
 * hands over the stream description under m_mutex and the packets through m_queue. The atomic
 * m_connected tells it whether packets are wanted at all. Reasons for a failure travel through
 * m_status: the step that fails stores the text, and run() reads it back to report it.
 */
#include "stream/destinationmuxer.h"

#include "stream/streamlog.h"

#include <QDebug>
#include <QElapsedTimer>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// A connection that held this long starts the back-off over.
constexpr qint64 StableConnectionMs = 10000;
} // namespace

DestinationMuxer::DestinationMuxer(const StreamDestination &p_destination, std::shared_ptr<DestinationStatus> p_status)
    : m_destination(p_destination), m_status(std::move(p_status))
{
}

DestinationMuxer::~DestinationMuxer()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here at the latest.
    stop();
}

void DestinationMuxer::start()
{
    // A thread that has ended by itself, as after a failed file, stays joinable until stop() joins
    // it. start() does nothing before that.
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void DestinationMuxer::stop()
{
    if (!m_thread.joinable())
        return;
    {
        // Set under the mutex so that a thread between testing its wait condition and going to
        // sleep cannot miss the stop. The time is stored before the flag because interrupted()
        // reads it as soon as it sees m_stopping.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stoppedAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The path remains after the file is closed; the next successful open replaces it.
QString DestinationMuxer::currentFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentFile;
}

void DestinationMuxer::pushPacket(const std::shared_ptr<const EncodedStreams> &p_streams, const AVPacket *p_packet,
                                  bool p_video)
{
    {
        // The streams are noted even while nothing is connected, since they are what
        // waitForStreams() waits for before the first connection.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streams != p_streams) {
            m_streams = p_streams;
            m_wake.notify_all();
        }
    }
    // Nothing is kept for a destination that is not open: it starts with the next key picture.
    if (!m_connected)
        return;
    // The clone is a reference of the muxer's own, so the encoder can release its packet as soon
    // as this call returns.
    EncodedPacket packet{p_streams, PacketPtr(av_packet_clone(p_packet)), p_video};
    // A lost packet of either kind raises the flag, but only pictures count as dropped frames.
    if (!m_queue.tryPush(std::move(packet))) {
        m_lostPackets = true;
        if (p_video)
            m_status->addDropped();
        qCDebug(streamLog) << "STREAM:" << m_destination.name << "behind, packet dropped";
    }
}

// A connection being made is given up at once at a stop; an open one may
// write what is queued and its end for a short while.
int DestinationMuxer::interrupted(void *p_self)
{
    // FFmpeg calls this during blocking input and output, and a non-zero result aborts the
    // operation. With a stop at 5.0 s, an open connection may still write at 6.5 s but is cut at
    // 7.1 s, being past the 2000 ms of grace.
    const auto *self = static_cast<DestinationMuxer *>(p_self);
    if (!self->m_stopping)
        return 0;
    if (!self->m_connected)
        return 1;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return now - self->m_stoppedAtNs.load() > qint64(StopGraceMs) * 1000000 ? 1 : 0;
}

void DestinationMuxer::run()
{
    const QString what = m_destination.describe();
    while (!m_stopping) {
        if (!waitForStreams())
            break;
        if (connect()) {
            QElapsedTimer held;
            held.start();
            writePackets();
            if (held.elapsed() >= StableConnectionMs)
                m_backOffMs = FirstBackOffMs;
            // Read once, so that writing the trailer and leaving the loop follow the same answer
            // even if a stop arrives in between.
            const bool stopped = m_stopping.load();
            disconnect(stopped);
            if (stopped)
                break;
        }
        // Reached after a failed open and after a failed write alike. Returning here skips the
        // Idle state below, so Failed and its message stay visible.
        if (!m_destination.isNetwork()) {
            // A file that cannot be written is not tried again: the operator sees why.
            qWarning().noquote() << "STREAM:" << what << "failed:" << m_status->snapshot().message;
            m_status->setState(DestinationStatus::Failed, m_status->snapshot().message);
            return;
        }
        // Fetched before the state changes, because each setState() replaces the message.
        const QString reason = m_status->snapshot().message;
        m_status->setState(DestinationStatus::Reconnecting, reason);
        qDebug().noquote() << "STREAM:" << what << "lost:" << reason << "- next attempt in" << m_backOffMs << "ms";
        backOff();
    }
    m_status->setState(DestinationStatus::Idle);
    qDebug().noquote() << "STREAM:" << what << "stopped";
}

bool DestinationMuxer::waitForStreams()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping || m_streams; });
    // The muxing thread keeps its own reference for the whole connection, while pushPacket() may
    // replace m_streams at any time.
    m_openStreams = m_streams;
    return !m_stopping;
}

bool DestinationMuxer::connect()
{
    // A listener's open blocks until a caller arrives, so it is shown as waiting rather than
    // connecting.
    const bool listener = m_destination.kind == StreamDestination::Srt
        && m_destination.srtMode == StreamDestination::Listener;
    m_status->setState(listener ? DestinationStatus::Waiting : DestinationStatus::Connecting);
    qDebug().noquote() << "STREAM:" << m_destination.describe() << (listener ? "waiting for a caller" : "opening");
    QList<QPair<QByteArray, QByteArray>> options;
    const QByteArray url = m_destination.openUrl(QDateTime::currentDateTime(), &options).toUtf8();
    const QByteArray format = m_destination.formatName();
    int result = avformat_alloc_output_context2(&m_format, nullptr, format.constData(), url.constData());
    if (result < 0 || !m_format) {
        m_status->setState(DestinationStatus::Connecting, avErrorText(result));
        return false;
    }
    // Each packet goes out at once: live, and on disk as soon as it is written.
    m_format->flush_packets = 1;
    // Set before anything is opened, so that a stop can also break off the open and the header.
    m_format->interrupt_callback.callback = &DestinationMuxer::interrupted;
    m_format->interrupt_callback.opaque = this;
    AVDictionary *io = nullptr;
    for (const auto &each : options)
        av_dict_set(&io, each.first.constData(), each.second.constData(), 0);
    result = avio_open2(&m_format->pb, url.constData(), AVIO_FLAG_WRITE, &m_format->interrupt_callback, &io);
    // avio_open2() removes the options it used and leaves the others in the dictionary, which
    // still has to be freed.
    av_dict_free(&io);
    if (result >= 0) {
        const EncodedStreams &streams = *m_openStreams;
        AVStream *video = avformat_new_stream(m_format, nullptr);
        avcodec_parameters_copy(video->codecpar, streams.video);
        video->time_base = streams.videoTimeBase;
        video->avg_frame_rate = streams.frameRate;
        AVStream *audio = avformat_new_stream(m_format, nullptr);
        avcodec_parameters_copy(audio->codecpar, streams.audio);
        audio->time_base = streams.audioTimeBase;
        AVDictionary *muxing = nullptr;
        // Fragments as it goes, so that a recording cut short still plays up to its last fragment.
        if (m_destination.kind == StreamDestination::File) {
            if (m_destination.usesProRes()) {
                av_dict_set(&muxing, "movflags", "+empty_moov+delay_moov+default_base_moof", 0);
                av_dict_set(&muxing, "frag_duration", "1000000", 0);
            } else {
                av_dict_set(&muxing, "movflags", "+empty_moov+delay_moov+default_base_moof+frag_keyframe", 0);
            }
        }
        // The muxer may choose other time bases for its streams here, which is why write()
        // rescales to the stream's value and not to the one set above.
        result = avformat_write_header(m_format, &muxing);
        av_dict_free(&muxing);
    }
    if (result < 0) {
        const QString reason = avErrorText(result);
        qDebug().noquote() << "STREAM:" << m_destination.describe() << "could not be opened:" << reason;
        disconnect(false);
        m_status->setState(listener ? DestinationStatus::Waiting : DestinationStatus::Connecting, reason);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentFile = m_destination.kind == StreamDestination::File ? QString::fromUtf8(url) : QString();
    }
    // Packets from an earlier connection go first, and the flags are reset before m_connected is
    // set, because pushPacket() may queue from that moment on.
    m_queue.clear();
    m_waitingForKey = true;
    m_lostPackets = false;
    m_connected = true;
    // Called with m_connected already set, so a key picture produced in response is queued and not
    // passed over.
    if (m_opened)
        m_opened();
    m_status->setState(m_destination.isNetwork() ? DestinationStatus::Live : DestinationStatus::Recording);
    qDebug().noquote() << "STREAM:" << m_destination.describe()
                       << (m_destination.isNetwork() ? "live" : "recording");
    return true;
}

void DestinationMuxer::writePackets()
{
    for (;;) {
        // The short wait lets the loop notice a stop. Since m_stopping is looked at only when
        // nothing came, queued packets are written first.
        std::optional<EncodedPacket> packet = m_queue.pop(std::chrono::milliseconds(50));
        if (!packet) {
            if (m_stopping)
                return;
            continue;
        }
        if (m_lostPackets.exchange(false))
            m_waitingForKey = true;
        // Sound is skipped as well while waiting, so the output begins with a key picture.
        if (m_waitingForKey) {
            if (!packet->video || !packet->isKey())
                continue;
            m_waitingForKey = false;
        }
        if (!write(*packet))
            return;
    }
}

bool DestinationMuxer::write(EncodedPacket &p_packet)
{
    // Compares the objects, not their contents: each opening of the encoder publishes a new one.
    // The header already written describes the old encoding, so the connection has to end.
    if (p_packet.streams != m_openStreams) {
        m_status->setState(DestinationStatus::Connecting, QStringLiteral("the encoding changed"));
        return false;
    }
    AVPacket *packet = p_packet.packet.get();
    const int index = p_packet.video ? 0 : 1;
    const AVRational from = p_packet.video ? m_openStreams->videoTimeBase : m_openStreams->audioTimeBase;
    packet->stream_index = index;
    // For example, pts 50 in units of 1/50 s becomes 1000 for a muxer that counts milliseconds.
    av_packet_rescale_ts(packet, from, m_format->streams[index]->time_base);
    // Read beforehand, as av_interleaved_write_frame() takes over the packet's data and leaves the
    // packet blank.
    const int size = packet->size;
    const int result = av_interleaved_write_frame(m_format, packet);
    if (result < 0) {
        m_status->setState(DestinationStatus::Connecting, avErrorText(result));
        return false;
    }
    m_status->addBytes(quint64(size));
    return true;
}

void DestinationMuxer::disconnect(bool p_writeTrailer)
{
    if (!m_format) {
        m_connected = false;
        return;
    }
    // m_connected is still set while the trailer is written, so interrupted() grants it the grace
    // time instead of aborting at once.
    if (p_writeTrailer && m_format->pb) {
        const int result = av_write_trailer(m_format);
        if (result < 0)
            qWarning().noquote() << "STREAM:" << m_destination.describe() << "not closed cleanly:" << avErrorText(result);
    }
    m_connected = false;
    if (m_format->pb && !(m_format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    // A push that had already passed the m_connected test can still land after this; connect()
    // clears the queue again for that reason.
    m_queue.clear();
}

void DestinationMuxer::backOff()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stop ends the wait early.
    m_wake.wait_for(lock, std::chrono::milliseconds(m_backOffMs), [this] { return m_stopping.load(); });
    // Repeated failures wait 1, 2, 4, 8 and 16 s, then 30 s each time, since 32 s is over the
    // limit. run() goes back to 1 s after a connection that held for 10 s.
    m_backOffMs = std::min(m_backOffMs * 2, LastBackOffMs);
}
