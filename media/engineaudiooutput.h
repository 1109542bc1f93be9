#pragma once

#include "media/audioblock.h"
#include "media/decodedqueue.h"
#include "media/gainramp.h"
#include "media/playbackclock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QIODevice>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class QAudioSink;

// Plays an engine's sound on one device through QAudioSink, which pulls
// from the engine's audio queue, and is the engine's clock: the time of the
// sample the device plays now. An empty queue plays silence, so the clock
// never stalls on a late decoder.
class EngineAudioOutput : public QIODevice, public PlaybackClock
{
    Q_OBJECT

public:
    EngineAudioOutput(const QAudioDevice &p_device, DecodedQueue<AudioBlock> *p_queue,
                      QObject *p_parent = nullptr);
    ~EngineAudioOutput() override;

    // The format the device is driven at; the reader resamples to its rate and channels.
    QAudioFormat format() const { return m_format; }
    // Only blocks of this serial are played (older ones are from before a seek).
    void setSerial(int p_serial) { m_serial = p_serial; }
    // Linear gain on what the device plays (not on what the meters see); a
    // change is ramped in. Before the first sample is handed out it applies at once.
    void setGain(float p_gain);
    float gain() const { return m_gain.load(); }
    // The blocks handed to the device since the last call, for the meters.
    QVector<AudioBlock> takePlayedBlocks();

    double seconds() const override;
    void setSeconds(double p_seconds) override;
    void setRunning(bool p_running) override;
    bool isRunning() const override { return m_running; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *p_data, qint64 p_maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    double deviceSeconds() const;
    bool nextBlock();
    void writeSamples(const float *p_samples, int p_frames, char *p_out);
    void convertSamples(const float *p_samples, int p_count, char *p_out) const;

    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    DecodedQueue<AudioBlock> *m_queue;
    AudioBlock m_current;
    int m_currentOffset = 0; // frames of m_current already played
    double m_writtenEnd = 0.0;
    int m_serial = 0;
    bool m_running = false;
    bool m_started = false;
    bool m_handedOut = false; // samples have gone to the device
    QVector<AudioBlock> m_played;
    std::atomic<float> m_gain{1.0f};
    GainRamp m_ramp;
    std::vector<float> m_scratch;
    // The device's time moves in steps of its transfers; frames are paced by a
    // monotonic timer that is pulled gently towards it.
    mutable QElapsedTimer m_smoothTimer;
    mutable double m_smoothBase = 0.0;
    mutable double m_lastSeconds = 0.0;
    mutable bool m_smoothValid = false;
};
