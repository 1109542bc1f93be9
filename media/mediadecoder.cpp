/*
 * Reads a media file's duration, streams and picture size, and decodes on request the one picture
 * at a given position. open() fills the format context and chooses the video stream; the codec
 * context is made by the first frameAt(). From there seekTo() goes back to a key frame,
 * decodeFrom() drops pictures until the position is reached, and toImage() scales the result. The
 * clock started in open() also covers later frameAt() calls, which have only the time left over.
 */
#include "mediadecoder.h"

#include "media/framescaler.h"
#include "media/mediainput.h"

#include <QDebug>
#include <QFile>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Frees a frame or packet when it goes out of scope.
struct FrameDeleter
{
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *p_packet) const { av_packet_free(&p_packet); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

} // namespace

MediaDecoder::MediaDecoder() = default;

MediaDecoder::~MediaDecoder()
{
    close();
}

// Nonzero means stop. The decode loop polls it too, since decoding takes time outside the file
// reads. Before the first open() the clock is invalid, so only the cancel flag counts.
int MediaDecoder::interrupted(void *p_self)
{
    const auto *self = static_cast<const MediaDecoder *>(p_self);
    if (self->m_cancelled && self->m_cancelled->load())
        return 1;
    return self->m_clock.isValid() && self->m_clock.elapsed() > self->m_timeoutMs ? 1 : 0;
}

bool MediaDecoder::fail(const QString &p_error)
{
    m_error = interrupted(this) ? QStringLiteral("timed out or cancelled: ") + p_error : p_error;
    return false;
}

void MediaDecoder::close()
{
    // Both calls also null their pointer, so close() can run twice and frameAt() then finds no
    // file.
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_videoStream = -1;
    m_hasAudio = false;
    m_durationMs = 0;
    m_videoSize = QSize();
}

bool MediaDecoder::open(const QString &p_path, int p_timeoutMs)
{
    close();
    m_error.clear();
    m_timeoutMs = p_timeoutMs;
    m_clock.start();
    const int result = openLocalMediaInput(&m_format, p_path, &MediaDecoder::interrupted, this);
    if (result < 0)
        return fail(mediaErrorText(result));

    // The container counts in microseconds: 12345678 / 1000 gives 12345 ms. An unknown duration
    // stays 0.
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        m_durationMs = m_format->duration / (AV_TIME_BASE / 1000);
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream *stream = m_format->streams[i];
        const AVCodecParameters *par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            m_hasAudio = true;
        // Cover art of an audio file is a video stream of one picture: not a video.
        const bool picture = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !picture && m_videoStream < 0 && par->width > 0
            && par->height > 0 && avcodec_find_decoder(par->codec_id)) {
            m_videoStream = int(i);
            m_videoSize = QSize(par->width, par->height);
        }
    }
    return true;
}

bool MediaDecoder::openCodec()
{
    const AVCodecParameters *par = m_format->streams[m_videoStream]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, par) < 0)
        return fail(QStringLiteral("cannot set up the decoder"));
    m_codec->thread_count = DecoderThreads;
    // Frame threads hold pictures back, so decodeFrom() must drain the decoder at the end of the
    // file to get the last ones.
    m_codec->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
    const int result = avcodec_open2(m_codec, codec, nullptr);
    if (result < 0)
        return fail(mediaErrorText(result));
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_videoStream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

bool MediaDecoder::seekTo(qint64 p_positionMs)
{
    if (p_positionMs <= 0)
        return true;
    const AVStream *stream = m_format->streams[m_videoStream];
    // Stream timestamps count from start_time. With a time base of 1/90000, 2000 ms is 180000
    // units; a start_time of 126000 makes the target 306000.
    qint64 target = av_rescale_q(p_positionMs * 1000, AVRational{1, 1000000}, stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        target += stream->start_time;
    if (av_seek_frame(m_format, m_videoStream, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Not seekable: decode from where the container stands.
        qDebug() << "MEDIA DECODER: seek failed, decoding from the start";
        return false;
    }
    // Pictures and references from the old place must go before packets from the new one arrive.
    avcodec_flush_buffers(m_codec);
    return true;
}

QImage MediaDecoder::frameAt(qint64 p_positionMs, const QSize &p_bound)
{
    if (!m_format || m_videoStream < 0) {
        fail(QStringLiteral("no video stream"));
        return QImage();
    }
    if (!m_codec && !openCodec())
        return QImage();
    if (!seekTo(p_positionMs))
        return decodeFrom(p_positionMs, p_bound);
    const QImage image = decodeFrom(p_positionMs, p_bound);
    if (!image.isNull() || interrupted(this))
        return image;
    // A seek without an index (MPEG-TS) can land after the last key frame: read from the start.
    qDebug() << "MEDIA DECODER: no frame after the seek, decoding from the start";
    // Stream -1 with an upper limit of 0 asks for a point at or before time zero. The first pass
    // may have drained the decoder, which takes no packets again until it is flushed.
    if (avformat_seek_file(m_format, -1, INT64_MIN, 0, 0, 0) < 0)
        return image;
    avcodec_flush_buffers(m_codec);
    return decodeFrom(p_positionMs, p_bound);
}

QImage MediaDecoder::decodeFrom(qint64 p_positionMs, const QSize &p_bound)
{
    const AVStream *stream = m_format->streams[m_videoStream];
    const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr last(av_frame_alloc());
    bool haveLast = false;
    bool draining = false;
    while (!interrupted(this)) {
        if (!draining) {
            const int read = av_read_frame(m_format, packet.get());
            if (read < 0) {
                draining = true;
                // A null packet starts the drain: the decoder hands out what it still holds, then
                // reports AVERROR_EOF. A read error is treated like the end of the file.
                avcodec_send_packet(m_codec, nullptr);
            } else {
                if (packet->stream_index == m_videoStream)
                    avcodec_send_packet(m_codec, packet.get()); // a broken packet is skipped
                av_packet_unref(packet.get());
            }
        }
        int received = 0;
        while ((received = avcodec_receive_frame(m_codec, frame.get())) == 0) {
            const qint64 pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp - start : 0;
            const qint64 ms = av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
            // At 25 fps and position 100, the pictures at 0, 40 and 80 ms are passed over and 120
            // is returned; if the stream ends at 80, that one is used.
            if (ms >= p_positionMs)
                return toImage(frame.get(), p_bound);
            // The move overwrites its destination without freeing it, so the older picture is
            // released first.
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
        }
        // AVERROR(EAGAIN) only asks for more input. Other errors end the loop only while draining,
        // when no further packet can help.
        if (received == AVERROR_EOF || (draining && received != AVERROR(EAGAIN)))
            break;
    }
    if (haveLast && !interrupted(this))
        return toImage(last.get(), p_bound);
    fail(QStringLiteral("no frame decoded"));
    return QImage();
}

QImage MediaDecoder::toImage(const AVFrame *p_frame, const QSize &p_bound)
{
    FrameScaler scaler;
    const QImage image = scaler.scale(p_frame, p_bound);
    if (image.isNull())
        fail(scaler.errorString());
    return image;
}
