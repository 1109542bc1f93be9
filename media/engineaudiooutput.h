#pragma once

#include "base/threadrole.h"
#include "media/audioblock.h"
#include "media/decodedqueue.h"
#include "media/deviceclock.h"
#include "media/gainramp.h"
#include "media/playbackclock.h"
#include "media/programsoundsource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QIODevice>
#include <QRecursiveMutex>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ProgramSoundBus;
class QAudioSink;

// Plays an engine's sound on one device through QAudioSink, which pulls
// from the engine's audio queue, and is the engine's clock: wall time steered
// by the sample the device reports as played (see DeviceClock). An empty
// queue plays silence, so the clock never stalls on a late decoder.
// The sink is started once and pulls until the output goes: Qt's PulseAudio
// sink, once reset or stopped, never pulls again when started anew. Held,
// paused, cued or between streams it plays silence; a seek, a loop restart or
// a pause only moves the map from the stream's played samples to the timeline.
// On the program sound bus it has no sink of its own: the bus pulls it on
// its thread into the one program stream, and its clock follows that
// stream. Every public call is safe from the engine's thread and the bus's.
class EngineAudioOutput : public QIODevice, public PlaybackClock, public ProgramSoundSource
{
    Q_OBJECT

public:
    EngineAudioOutput(const QAudioDevice &p_device, DecodedQueue<AudioBlock> *p_queue,
                      QObject *p_parent = nullptr);
    // A source of p_bus, which must have a device.
    EngineAudioOutput(ProgramSoundBus *p_bus, DecodedQueue<AudioBlock> *p_queue, QObject *p_parent = nullptr);
    ~EngineAudioOutput() override;

    bool isOnBus() const { return m_bus != nullptr; }

    // The format the device is driven at; the reader resamples to its rate and channels.
    QAudioFormat format() const { return m_format; }
    // The queue of the stream to play from; nullptr between streams (silence).
    // Whatever of the last stream is still pending is dropped.
    void setQueue(DecodedQueue<AudioBlock> *p_queue);
    // Only blocks of this serial are played (older ones are from before a seek).
    void setSerial(int p_serial) { m_serial = p_serial; }
    // Linear gain on what the device plays (not on what the meters see); a
    // change is ramped in. Before the first sample is handed out it applies at once.
    void setGain(float p_gain);
    float gain() const { return m_gain.load(); }
    // A straight fade to p_gain of what is heard from p_startNs (steady
    // clock, as the pictures' due times) over p_durationNs: each sample's
    // gain follows from when it is heard, so the fade keeps to the picture's.
    void fadeGain(float p_gain, qint64 p_startNs, qint64 p_durationNs);
    // The blocks handed to the device since the last call, for the meters.
    QVector<AudioBlock> takePlayedBlocks();

    // Starts the device before play, playing silence, so that a device slow
    // to start (a new stream can wait for the sound server) is running by
    // the time the sound is wanted. Kept over seeks and streams until the output goes.
    void prime();
    bool isPrimed() const { return m_started; }
    // Started, and the sink has stopped: the device has gone or failed.
    bool hasFailed() const;

    double seconds() const override;
    void setSeconds(double p_seconds) override;
    void setRunning(bool p_running) override;
    // The next start plays p_seconds of silence first and the clock starts
    // that much earlier, so that pictures which lead their sound by as much
    // start at once without being hurried.
    void delayNextStart(double p_seconds) { m_startDelay = std::max(0.0, p_seconds); }
    bool isRunning() const override { return m_running.load(); }

    // The place on the timeline of what the device reports as played now, or
    // -1 before it starts or when it has gone.
    double devicePosition() const;
    // The device stood still while playing; the clock runs on wall time.
    bool isStalled() const;
    // Started, and the clock stands until the device plays what it holds.
    bool isWaitingForDevice() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // p_count float samples into p_out in p_format's sample format.
    static void convertSamples(const float *p_samples, int p_count, const QAudioFormat &p_format, char *p_out);

    bool pull(float *p_out, int p_frames, const ProgramSoundTiming &p_timing) override;

protected:
    qint64 readData(char *p_data, qint64 p_maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    double processedSeconds() const;
    bool streamStopped() const;
    qint64 fill(char *p_data, int p_wanted, qint64 p_heardAtNs);
    double wallSeconds() const;
    double queuedSeconds() const;
    void catchUpWithTheClock();
    // Under the lock, after the clock changed.
    void publishClockState() const;
    void recordRun(double p_timelineStart, bool p_held);
    void moveTimeline(double p_seconds, bool p_replay);
    void trimSegments(double p_played) const;
    bool takeBlock(AudioBlock *p_block);
    bool nextBlock();
    void writeSamples(const float *p_samples, int p_frames, char *p_out, qint64 p_heardAtNs);
    void applyFade(float *p_samples, int p_frames, qint64 p_heardAtNs);


    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    ProgramSoundBus *m_bus = nullptr;
    // QRecursiveMutex locks inside libQt6Core, where a thread sanitizer cannot
    // see it: each lock and unlock is marked as a hand-over (nothing outside
    // a sanitizer build).
    struct SeenRecursiveMutex
    {
        void lock()
        {
            mutex.lock();
            ThreadRole::takeOver(this);
        }
        void unlock()
        {
            ThreadRole::handOver(this);
            mutex.unlock();
        }
        QRecursiveMutex mutex;
    };
    mutable SeenRecursiveMutex m_lock;
    struct Fade
    {
        bool active = false;
        float from = 1.0f;
        float to = 1.0f;
        qint64 startNs = 0;
        qint64 durationNs = 0;
    } m_fade;
    DecodedQueue<AudioBlock> *m_queue;
    AudioBlock m_current;
    int m_currentOffset = 0; // frames of m_current already played
    double m_writtenEnd = 0.0;
    int m_serial = 0;
    double m_startDelay = 0.0;
    std::atomic<bool> m_running{false}; // also read by the sound server's thread (atEnd)
    qint64 m_bufferBytes = 0;
    bool m_started = false;
    bool m_handedOut = false; // samples of this stream have gone to the device
    QVector<AudioBlock> m_played;
    // Blocks handed to the device lately, to be played again from where a
    // pause holds the pictures (the device still plays what it holds).
    std::deque<AudioBlock> m_recent;
    std::deque<AudioBlock> m_replay;
    std::atomic<float> m_gain{1.0f};
    GainRamp m_ramp;
    std::vector<float> m_scratch;
    // Runs of the timeline written to the device's stream, by where they end
    // in the stream (seconds written) and on the timeline.
    struct Segment
    {
        double streamEnd;
        double timelineEnd;
        bool held; // silence while not playing: the timeline stands still
    };
    mutable std::deque<Segment> m_segments;
    double m_streamWritten = 0.0; // seconds written to the stream
    QElapsedTimer m_wall;
    mutable DeviceClock m_clock;
    // m_clock's waiting and stalled, for readers without the lock.
    mutable std::atomic<bool> m_clockWaiting{false};
    mutable std::atomic<bool> m_clockStalled{false};
};
