#pragma once

#include "stream/boundedqueue.h"
#include "stream/encodedpacket.h"
#include "stream/recorderframes.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;
struct SwsContext;

// Encodes the program on a thread of its own: pictures at a constant frame
// rate (a refresh that kept its picture, or a picture lost on the way, is
// the previous picture again) and the sound at 48 kHz stereo, placed on the
// pictures' timeline by the steady-clock time of each block. Its queues are
// bounded: a picture that does not fit is dropped and counted, so the
// program never waits. Without sound, silence keeps the sound track whole.
class ProgramEncoder
{
public:
    enum Profile { H264Aac, ProResPcm };
    struct Settings
    {
        Profile profile = H264Aac;
        QSize size;            // empty: the first picture's size
        int rateNum = 0;       // 0: the program's refresh rate
        int rateDen = 1;
        int videoBitrateKbps = 6000;
        QByteArray x264Preset = "ultrafast";
    };
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;
    static constexpr int VideoQueueFrames = 8;

    explicit ProgramEncoder(const Settings &p_settings);
    ~ProgramEncoder();

    ProgramEncoder(const ProgramEncoder &) = delete;
    ProgramEncoder &operator=(const ProgramEncoder &) = delete;

    const Settings &settings() const { return m_settings; }
    void start();
    // Encodes what is queued, flushes the encoders, then returns.
    void stop();

    // Any thread; never block.
    void pushVideo(const RecorderVideoFrame &p_frame);
    void pushSound(RecorderSoundBlock &&p_block);
    void addOutput(const std::shared_ptr<EncodedPacketSink> &p_sink);
    void removeOutput(const std::shared_ptr<EncodedPacketSink> &p_sink);

    // The next picture is a key picture: a destination that just opened starts with it.
    void requestKeyFrame() { m_keyFrameWanted = true; }

    quint64 droppedFrames() const { return m_dropped.load(); }
    quint64 encodedFrames() const { return m_encoded.load(); }
    // Set when the encoders could not be opened.
    QString error() const;

private:
    void run();
    void takeSound();
    void handleVideo(const RecorderVideoFrame &p_frame);
    bool open(const RecorderVideoFrame &p_first);
    bool openVideo(const QSize &p_size);
    bool openAudio();
    void publishStreams();
    bool convertPicture(const RecorderVideoFrame &p_frame);
    void encodePicture(qint64 p_index);
    void placeSound(const RecorderSoundBlock &p_block);
    void padSilence(qint64 p_samples);
    void padSoundUpTo(qint64 p_videoIndex);
    void encodeSound(bool p_flush);
    void send(AVCodecContext *p_codec, AVFrame *p_frame, bool p_video);
    void deliver(const AVPacket *p_packet, bool p_video);
    void flush();
    void close();
    void fail(const QString &p_error);
    qint64 sampleAt(qint64 p_timeNs) const;

    Settings m_settings;
    BoundedQueue<RecorderVideoFrame> m_video{VideoQueueFrames};
    BoundedQueue<RecorderSoundBlock> m_sound{400};
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_encoded{0};
    std::atomic<bool> m_keyFrameWanted{false};
    mutable std::mutex m_outputsMutex;
    std::vector<std::shared_ptr<EncodedPacketSink>> m_outputs;
    QString m_error;

    // Encoding thread only.
    bool m_opened = false;
    bool m_failed = false;
    qint64 m_startNs = 0;
    qint64 m_periodNs = 20000000;
    qint64 m_nextIndex = 0;
    AVCodecContext *m_videoCodec = nullptr;
    AVCodecContext *m_audioCodec = nullptr;
    AVFrame *m_picture = nullptr;
    AVFrame *m_soundFrame = nullptr;
    SwsContext *m_scaler = nullptr;
    QSize m_scalerInput;
    SwrContext *m_resampler = nullptr;
    int m_resamplerRate = 0;
    int m_resamplerChannels = 0;
    AVAudioFifo *m_fifo = nullptr;
    bool m_soundPlaced = false;
    qint64 m_soundQueued = 0;   // samples placed since the start, silence included
    qint64 m_soundPts = 0;      // samples encoded
    std::shared_ptr<const EncodedStreams> m_streams;
};
