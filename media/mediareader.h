#pragma once

#include "media/audioblock.h"
#include "media/decodedframe.h"
#include "media/decodedqueue.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// What the reader reports to its engine.
struct ReaderEvent
{
    enum Kind { Opened, Failed, Ended, Looped };
    Kind kind = Opened;
    QString error;
    bool hasVideo = false;
    bool hasAudio = false;
    QSize videoSize;
    QString videoCodec;
    QString audioCodec;
    double frameRate = 0.0;
    int decoderThreads = 0; // of the video decoder
    double duration = 0.0; // seconds, as the container says
    double time = 0.0;     // Ended: end of the last frame; Looped: where the new pass starts
    // Ended: why the file gave out before its end (it shrank since it was
    // opened, or a read failed); empty for a whole file.
    QString cutShort;
    int serial = 0;        // the seek request the reader had taken when it reported
};

// Opens, demuxes and decodes one file on a thread of its own, filling the
// bounded queues of its Shared state. The engine never waits for it: close
// abandons the thread, which frees its file when a blocked read returns.
class MediaReader
{
public:
    struct Shared
    {
        DecodedQueue<DecodedFrame> video;
        DecodedQueue<AudioBlock> audio;
        std::atomic<bool> abort{false};
        std::atomic<qint64> abortSeenMs{0}; // when a read first found abort set
        std::atomic<bool> loop{false};
        // A pre-roll for a spare engine: the reader runs at a lower priority
        // (nice BackgroundNice) and decodes on one thread. Cleared, the work
        // goes back to a thread of normal priority with every decoder thread.
        std::atomic<bool> background{false};
        std::atomic<int> threadId{0};       // the kernel thread id doing the reader's work
        std::atomic<int> decoderThreads{0}; // of the video decoder, once opened
        // The part of the file played, seconds of the file; set before start.
        double inPoint = 0.0;
        double outPoint = -1.0; // below 0: to the end
        double fadeIn = 0.0;    // seconds from the in point, from black and silence
        double fadeOut = 0.0;   // seconds to the end, to black and silence
        int outputRate = 48000;
        int outputChannels = 2;

        // Wakes a reader waiting for room, a seek or the end.
        void wake();
        // Asks the reader to go to p_seconds; frames of older requests carry
        // an older serial. Returns the new serial.
        int requestSeek(double p_seconds);
        int serial() const;
        // Delivers p_event unless the engine has gone (setNotify({})).
        void notify(const ReaderEvent &p_event);
        void setNotify(std::function<void(const ReaderEvent &)> p_notify);

    private:
        friend class MediaReader;
        mutable std::mutex m_mutex;
        std::condition_variable m_wake;
        bool m_woken = false;
        bool m_seekPending = false;
        double m_seekTarget = 0.0;
        int m_serial = 0;
        std::mutex m_notifyMutex;
        std::function<void(const ReaderEvent &)> m_notify;
    };

    static constexpr int BackgroundNice = 10;

    static std::shared_ptr<Shared> createShared(int p_videoFrames, double p_audioSeconds);
    // Starts a detached reader thread on p_path.
    static void start(const QString &p_path, std::shared_ptr<Shared> p_shared);
    // Reader threads not yet finished, abandoned ones included.
    static int liveReaders();

    ~MediaReader();

private:
    struct Stream;
    MediaReader(const QString &p_path, std::shared_ptr<Shared> p_shared);
    void run();
    void serve();
    void runInBackground();
    bool open();
    bool openStream(int p_index, Stream *p_stream);
    static double startOf(const Stream *p_stream);
    bool produce(Stream *p_stream);
    void keepSent(Stream *p_stream, struct AVPacket *p_packet, bool p_sent);
    bool receive(Stream *p_stream);
    bool lookAhead(Stream *p_stream);
    void deliver(Stream *p_stream);
    void deliverVideo(Stream *p_stream);
    void deliverAudio(Stream *p_stream);
    bool hasRoom(const Stream *p_stream) const;
    bool holdsAudio() const;
    void releaseHeldAudio();
    void flushHeldAudio(bool p_trimAtThePassEnd);
    bool wantsPacket() const;
    void readPacket();
    bool allFinished() const;
    double soundCut() const;
    double passEnd() const;
    double fadeAt(double p_fromIn, double p_toEnd) const;
    void fadeSound(AudioBlock *p_block) const;
    bool trimSound(Stream *p_stream, AudioBlock *p_block);
    bool applySeek();
    void rewind(double p_mediaSeconds);
    void restartLoop();
    void waitForWork();
    void widenVideoDecoder();
    double frameTime(Stream *p_stream, double p_duration);
    ReaderEvent openedEvent() const;
    QString cutShortReason() const;
    static int interrupted(void *p_shared);

    QString m_path;
    std::shared_ptr<Shared> m_shared;
    struct AVFormatContext *m_format = nullptr;
    struct SwrContext *m_resampler = nullptr;
    struct AVFrame *m_frame = nullptr;
    std::unique_ptr<Stream> m_video;
    std::unique_ptr<Stream> m_audio;
    bool m_demuxEnded = false;
    bool m_ended = false;
    double m_zero = 0.0;          // media time of the first frame, seconds
    double m_loopOffset = 0.0;    // timeline time of the current pass's start
    double m_discardBefore = 0.0; // after a seek, frames ending before it are dropped
    int m_serial = 0;
    int m_damagedPackets = 0;
    qint64 m_openedSize = -1;  // bytes of the file when it was opened
    QString m_readError;       // the read that ended the demuxing, when it failed
    bool m_opened = false;
    bool m_failed = false;
    bool m_lowPriority = false; // the work runs on the background thread
    // While a file with pictures loops, sound waits here until the pictures
    // have reached its end, so that a sound tail past the last picture is
    // cut at the pass's end instead of playing into the next pass.
    std::deque<AudioBlock> m_heldAudio;
    long m_heldFrames = 0;
};
