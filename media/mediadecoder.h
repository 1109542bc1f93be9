#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;

// Reads one file with libavformat/libavcodec to describe it and to decode one
// picture of it. Blocking: meant for worker threads. Every read is bounded by
// the deadline given to open(), and a cancel flag stops it early.
class MediaDecoder
{
public:
    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder &) = delete;
    MediaDecoder &operator=(const MediaDecoder &) = delete;

    // Decoder threads per file: many files decode at once, each needs only one frame.
    static constexpr int DecoderThreads = 3;

    void setCancelFlag(const std::atomic<bool> *p_cancelled) { m_cancelled = p_cancelled; }
    bool open(const QString &p_path, int p_timeoutMs);
    void close();

    qint64 durationMs() const { return m_durationMs; }
    bool hasVideo() const { return m_videoStream >= 0; }
    bool hasAudio() const { return m_hasAudio; }
    QSize videoSize() const { return m_videoSize; }
    QString errorString() const { return m_error; }

    // The first frame at or after p_positionMs (the last one when the stream
    // ends before it), converted and scaled down to fit p_bound (an invalid
    // bound keeps the native size). Null with errorString() on failure.
    QImage frameAt(qint64 p_positionMs, const QSize &p_bound);

private:
    static int interrupted(void *p_self);
    bool openCodec();
    bool seekTo(qint64 p_positionMs);
    QImage decodeFrom(qint64 p_positionMs, const QSize &p_bound);
    QImage toImage(const AVFrame *p_frame, const QSize &p_bound);
    bool fail(const QString &p_error);

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    int m_videoStream = -1;
    bool m_hasAudio = false;
    qint64 m_durationMs = 0;
    QSize m_videoSize;
    QString m_error;
    QElapsedTimer m_clock;
    int m_timeoutMs = 0;
    const std::atomic<bool> *m_cancelled = nullptr;
};
