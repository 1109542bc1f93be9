#pragma once

#include "stream/destinationstatus.h"
#include "stream/programencoder.h"
#include "stream/recorderframes.h"
#include "stream/soundblocksink.h"
#include "stream/streamdestination.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

class DestinationMuxer;
class ProgramReadback;
class ProgramSoundFeed;
class ProgramThread;
class QTimer;

// Streams and records the program: while any destination runs, the program
// is read back on its thread and the program's sound is tapped; both go to
// one encoding per kind (H.264/AAC at a bitrate, or ProRes/PCM), whose
// packets each destination's muxer writes. Destinations start and stop one
// by one on the GUI thread; their states are polled from the threads that
// write them and announced here.
class ProgramRecorder : public QObject, public RecorderVideoSink, public SoundBlockSink
{
    Q_OBJECT

public:
    explicit ProgramRecorder(QObject *p_parent = nullptr);
    ~ProgramRecorder() override;

    // Running destinations keep the settings they started with until stopped.
    void setDestinations(const QList<StreamDestination> &p_destinations);
    QList<StreamDestination> destinations() const { return m_destinations; }
    const StreamDestination *destination(const QString &p_id) const;

    // The program read back while a destination runs; null: pictures come
    // only through pushVideo().
    void setProgramThread(ProgramThread *p_program);
    // Taps the program's sound bus while a destination runs (when this build has one).
    void setProgramSoundTapped(bool p_tapped) { m_tapSound = p_tapped; }
    // Size and rate of the encodings started from now on; empty and 0 follow the program.
    void setEncoding(const QSize &p_size, int p_rateNum, int p_rateDen, const QByteArray &p_x264Preset);

    // False with the reason when the destination is unknown or unusable.
    bool start(const QString &p_id, QString *p_error = nullptr);
    void stop(const QString &p_id);
    void stopAll();
    bool isRunning(const QString &p_id) const { return m_running.count(p_id) > 0; }
    bool anyRunning() const { return !m_running.empty(); }
    DestinationStatus::Snapshot status(const QString &p_id) const;
    // The file a running recording writes.
    QString currentFile(const QString &p_id) const;
    // Pictures the read-back lost since it was attached.
    quint64 readbackDropped() const;

    // Any thread, never block.
    void pushVideo(const RecorderVideoFrame &p_frame) override;
    void pushSound(const float *p_samples, int p_frames, int p_channels, int p_sampleRate,
                   qint64 p_timeNs) override;

signals:
    void runningChanged(const QString &id, bool running);
    // A destination's state, counters or elapsed time changed; a few times a second while running.
    void statusChanged(const QString &id);

private:
    struct Running
    {
        StreamDestination destination;
        std::shared_ptr<DestinationStatus> status;
        std::shared_ptr<DestinationMuxer> muxer;
        QString encoding;
        quint64 droppedBefore = 0;
        quint64 bytesBefore = 0;
        int bitrateKbps = 0;
    };
    struct Encoding
    {
        std::shared_ptr<ProgramEncoder> encoder;
        int users = 0;
    };

    std::shared_ptr<ProgramEncoder> encoderFor(const StreamDestination &p_destination, QString *p_key);
    void releaseEncoder(const QString &p_key, const std::shared_ptr<DestinationMuxer> &p_muxer);
    void attachSources();
    void detachSources();
    quint64 lostUpstream(const QString &p_key) const;
    void poll();

    QList<StreamDestination> m_destinations;
    std::map<QString, Running> m_running;
    QHash<QString, DestinationStatus::State> m_lastStates;
    mutable std::mutex m_encodingsMutex;
    std::map<QString, Encoding> m_encodings;
    ProgramEncoder::Settings m_encoding;
    QPointer<ProgramThread> m_program;
    std::unique_ptr<ProgramReadback> m_readback;
    std::unique_ptr<ProgramSoundFeed> m_soundFeed;
    bool m_tapSound = true;
    QTimer *m_poll = nullptr;
    QElapsedTimer m_pollClock;
};
