#pragma once

#include <QAudioFormat>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

class ProgramSoundSource;
class QAudioSink;
class QIODevice;
class QThread;
class QTimer;

// One mixed block of the program's sound, as it goes to the device.
struct ProgramSoundBlock
{
    const float *samples = nullptr; // interleaved 32-bit float, frames * channels
    int frames = 0;
    int channels = 0;
    int sampleRate = 0;
    // Index of the first frame in the bus's stream: gapless from the bus's
    // start, whatever plays or fails, so it serves as a sound timestamp.
    qint64 streamFrame = 0;
    // The steady clock (DecodedFrame::steadyNowNs, the pictures' clock) at
    // which the first frame is heard, as estimated when it was mixed.
    qint64 heardAtNs = 0;
};

// The program's sound: every program source (the decks' engines) is mixed
// here, each at its own gain, into one device stream opened once at the
// device's format and kept for the whole run. The levels of the program are
// measured on that mix, and taps receive exactly what goes out. A device
// that fails or goes is reopened on the default device, keeping the format.
// Lives on a thread of its own; every public call is safe from any thread.
class ProgramSoundBus : public QObject
{
    Q_OBJECT

public:
    using Tap = std::function<void(const ProgramSoundBlock &p_block)>;

    // The process's program bus, created (and its device opened) on first use.
    static ProgramSoundBus *program();
    // Ends the program bus's thread; it is made anew on the next program().
    static void shutDownProgram();

    // Without a device (none, or a server that does not answer) the bus
    // stays silent and hasDevice() is false: the sources then pace themselves.
    ProgramSoundBus();
    ~ProgramSoundBus() override;

    bool hasDevice() const { return m_hasDevice.load(); }
    // Rate, channels (1 or 2) and sample format of the device stream; the
    // sources deliver float at this rate and channel count.
    QAudioFormat format() const;

    // Seconds of the stream the device reports as played, and written.
    double playedSeconds() const;
    double writtenSeconds() const;

    // A source is pulled at each mix from the bus's thread until removed;
    // removeSource() returns once no mix uses it.
    void addSource(ProgramSoundSource *p_source);
    void removeSource(ProgramSoundSource *p_source);
    // A gain of the bus on p_source's sound (1 by default), ramped in.
    void setSourceGain(ProgramSoundSource *p_source, float p_gain);
    // The program's level: a gain on the whole mix (1 by default), ramped
    // in. Taps and levels come after it: they are what goes out.
    void setMasterGain(float p_gain);
    float masterGain() const;

    // p_tap is called on the bus's thread, right after each block is mixed
    // and before it goes to the device; it must not block (copy and return).
    // Returns an id for removeTap(), after which the tap is never called.
    int addTap(Tap p_tap);
    void removeTap(int p_id);

signals:
    // The program's levels, measured on the mix, about every 20 ms; queued to the receiver.
    void levelsMeasured(float p_leftDb, float p_rightDb, bool p_leftClip, bool p_rightClip);
    // The device failed or went and the stream was opened anew (on the default device).
    void deviceReopened(const QString &p_description);

private:
    class Pull;
    friend class Pull;

    void openDevice();
    void watchDevice();
    qint64 mix(char *p_data, qint64 p_maxSize);
    void measure(const float *p_mix, int p_frames);
    void applyMasterGain(int p_frames, int p_channels, int p_rampFrames);

    QThread *m_thread = nullptr;
    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    Pull *m_pull = nullptr;
    QTimer *m_watch = nullptr;
    std::atomic<bool> m_hasDevice{false};
    std::atomic<qint64> m_playedUs{0};
    std::atomic<qint64> m_writtenFrames{0};
    qint64 m_playedBaseUs = 0; // stream time lost with a failed device
    mutable QMutex m_lock;     // sources, gains, taps
    struct SourceEntry
    {
        ProgramSoundSource *source = nullptr;
        float gain = 1.0f;
        float applied = 1.0f;
    };
    std::vector<SourceEntry> m_sources;
    std::map<int, Tap> m_taps;
    float m_masterGain = 1.0f;
    float m_masterApplied = 1.0f;
    int m_nextTap = 1;
    std::vector<float> m_mix;
    std::vector<float> m_scratch;
    // Level reading over about 20 ms of the mix.
    float m_peak[2] = {0.0f, 0.0f};
    double m_squares[2] = {0.0, 0.0};
    bool m_clip[2] = {false, false};
    int m_measured = 0;
};
