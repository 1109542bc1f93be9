#pragma once

#include "media/decodedframe.h"
#include "media/mediareader.h"
#include "media/monotonicclock.h"

#include <QAudioBuffer>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

class EngineAudioOutput;
class ProgramSoundBus;
struct AudioBlock;

// Plays one file for a deck: a reader thread demuxes and decodes into small
// queues, and this object, on its own thread's event loop, hands out each
// picture when the clock reaches it, plays the sound and measures its levels.
// It never touches the file itself, so it may live on the GUI thread.
class MediaEngine : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Opening, Cued, Playing, Paused, Ended, Failed };
    Q_ENUM(State)

    static constexpr int VideoQueueFrames = 4;
    static constexpr double AudioQueueSeconds = 0.5;
    // While playing, the position runs at most this far past the last
    // picture or sound delivered: a file that stops answering stands there.
    static constexpr qint64 PositionLeadMs = 200;

    explicit MediaEngine(QObject *p_parent = nullptr);
    ~MediaEngine() override;

    // The device the sound plays on, taken at once when no file is open,
    // otherwise at the next open. A null device plays no sound and paces
    // pictures by a monotonic clock.
    void setAudioDevice(const QAudioDevice &p_device);
    // Plays the sound as a source of p_bus (the program's one mix) instead
    // of on a device stream of its own; nullptr goes back to the device set
    // above. Taken like a device. The program's levels are then measured on
    // the bus: this engine reports none.
    void setSoundBus(ProgramSoundBus *p_bus);
    // Paces the engine by p_clock (not owned) instead of its own; nullptr
    // returns to its own. Taken at the next open.
    void setClock(PlaybackClock *p_clock);
    void setLoop(bool p_loop);
    bool loops() const { return m_loop; }
    // Linear gain on the sound played, from 0 (silent) to 1; a change is
    // ramped in on the device. The levels are measured before it.
    void setVolume(float p_gain);
    // The cue's own level (linear, may exceed 1), on the program bus on top
    // of the volume and its fades; without a bus it is not applied.
    void setCueGain(float p_gain);
    float cueGain() const { return m_cueGain; }
    float volume() const { return m_volume; }
    // Fades the sound to p_gain over p_durationMs from the steady-clock time
    // p_startNs, sample by sample by when each is heard (see EngineAudioOutput::fadeGain).
    void fadeVolume(float p_gain, qint64 p_startNs, int p_durationMs);
    // While sound plays on a device, each picture is handed out this much
    // before the device plays its time: the time a picture takes from here
    // to the output's screen (through the program thread to the next refresh).
    void setPictureLead(double p_seconds);
    double pictureLead() const { return m_pictureLead; }
    // Pictures leave this much before they are due, each with its due time
    // (DecodedFrame::dueNs), for a receiver that shows them by that time:
    // then when this thread wakes no longer moves them. 0 hands each out
    // when it is due, as does an engine paced by a clock set with setClock().
    void setHandOutAhead(double p_seconds);
    double handOutAhead() const { return m_handOutAhead; }

    // A spare engine that pre-rolls off air: its readers run at a lower
    // priority than those on air and decode on one thread, so a cue never
    // takes the CPU from the program. Applies to the reader at once.
    void setBackground(bool p_background);
    bool isBackground() const { return m_background; }
    // Gives up a background pre-roll (cued or still opening) when the program
    // needs the CPU: the engine closes and cueDropped() follows. Returns
    // false, doing nothing, for an engine on air or one that is playing.
    bool dropCue();
    // The reader thread's nice value and its video decoder's thread count,
    // once opened (for tests and diagnostics); -100 / 0 before.
    int readerNice() const;
    int decoderThreads() const { return m_shared ? m_shared->decoderThreads.load() : 0; }

    // The part of the next file opened that plays (ms of the file; out 0 =
    // to its end): the first picture is the one showing at p_inMs, the last
    // the one showing at p_outMs, the sound runs between them. Positions
    // and durations count from the in point; a seek before it goes to it.
    void setPlayRange(qint64 p_inMs, qint64 p_outMs);
    // Fades of the next file opened, from the in point and to the end:
    // pictures from and to black, the sound sample by sample.
    void setFades(int p_inMs, int p_outMs);
    // At the end of the next file opened, black goes on air instead of the
    // last picture staying.
    void setBlackAtEnd(bool p_black);

    // Opens p_path and decodes up to its first picture and first sound, then
    // waits for play(); cued() follows.
    void cue(const QString &p_path);
    // Opens p_path and plays it as soon as its first picture is decoded.
    void play(const QString &p_path);
    // Plays what is cued or paused.
    void play();
    void pause();
    // Goes to p_positionMs within the file and shows the picture there.
    void seek(qint64 p_positionMs);
    // Stops at once; a reader blocked on the file is abandoned, not waited for.
    void close();

    State state() const { return m_state; }
    QString path() const { return m_path; }
    DecodedFrame currentFrame() const { return m_current; }
    // How far the clock has run past the last picture and sound the reader
    // delivered, while playing before the end; 0 otherwise, and 0 while a
    // queue is full (then the engine is late, not the file). A file that
    // stops answering leaves the clock running on alone.
    qint64 behindMs() const;
    bool hasVideo() const { return m_info.hasVideo; }
    bool hasAudio() const { return m_info.hasAudio; }
    QSize videoSize() const { return m_info.videoSize; }
    // The played length: from the in point to the end of the out point's picture.
    qint64 durationMs() const;
    qint64 positionMs() const;
    // Where the last picture ends on the engine's timeline once the reader
    // has reached the end, otherwise -1.
    qint64 endMs() const { return m_endTime < 0.0 ? -1 : qRound64(m_endTime * 1000.0); }
    // Passes of a looping file the reader has begun that the clock has not reached yet.
    int pendingPasses() const { return int(m_loopStarts.size()); }
    // Pictures skipped because a later one was already due.
    int droppedFrames() const { return m_dropped; }
    bool hasAudioDevice() const { return m_output != nullptr && (m_outputBus || !m_device.isNull()); }
    // The timeline place of what the audio device reports as played, or -1
    // without a device: the engine clock minus this is the A/V offset.
    double audioDevicePosition() const;
    // The device stands still while playing (late start, stall, gone): the
    // pictures run on in real time and the sound is brought up to them.
    bool audioDeviceStalled() const;
    // Playing, and the clock stands until the device plays what it already
    // holds: no picture is handed out ahead then, as none is due yet.
    bool audioDeviceWaiting() const;

signals:
    void opened();
    void cued();
    void frameReady(const DecodedFrame &p_frame);
    void positionChanged(qint64 p_positionMs);
    void levelsChanged(float p_leftDb, float p_rightDb, bool p_leftClip, bool p_rightClip);
    // The samples just measured for levelsChanged (interleaved 32-bit float),
    // for a meter of its own.
    void audioMeasured(const QAudioBuffer &p_buffer);
    void looped();
    // Right before endOfMedia: the file gave out before its end (cut or
    // overwritten while it played, or a read failed), and why.
    void endedEarly(const QString &p_reason);
    void endOfMedia();
    void errorOccurred(const QString &p_message);
    void stateChanged(MediaEngine::State p_state);
    void cueDropped();

private:
    double rangeEnd() const;
    void open(const QString &p_path, bool p_playWhenReady);
    void prepareOutput();
    void onReaderEvent(const ReaderEvent &p_event);
    void tick();
    void traceClock(double p_now);
    double pictureLeadAt(double p_now) const;
    bool firstFrameReady();
    void showFirstFrame();
    void startClock();
    void presentDueFrame(double p_seen);
    void handOut(DecodedFrame p_frame, double p_seen, qint64 p_nowNs);
    void meterDueAudio(double p_now);
    void meter(const AudioBlock &p_block);
    void checkLoopAndEnd(double p_now, double p_seen);
    void noteDelivered(double p_end, int p_serial);
    double deliveredUntil() const;
    void setState(State p_state);
    PlaybackClock *clock() const;

    QAudioDevice m_device;
    PlaybackClock *m_externalClock = nullptr;
    MonotonicClock m_monotonic;
    EngineAudioOutput *m_output = nullptr;
    QAudioDevice m_outputDevice; // the device m_output plays on
    ProgramSoundBus *m_bus = nullptr;
    ProgramSoundBus *m_outputBus = nullptr; // the bus m_output is a source of
    std::shared_ptr<MediaReader::Shared> m_shared;
    QTimer m_tick;
    QString m_path;
    ReaderEvent m_info;
    State m_state = State::Closed;
    DecodedFrame m_current;
    std::deque<double> m_loopStarts; // timeline times where later passes start
    double m_passStart = 0.0;
    double m_startTime = 0.0;
    bool m_leadFromStart = false;    // the sound started one lead after the pictures
    double m_endTime = -1.0;         // set once the reader has reached the end
    QString m_cutShort;              // why the reader's end came early
    double m_delivered = 0.0;        // timeline end of the newest picture or sound taken
    bool m_passCut = false;          // loop switched off within a pass the reader had already left
    int m_serial = 0;
    int m_generation = 0;
    int m_dropped = 0;
    float m_volume = 1.0f;
    float m_cueGain = 1.0f;
    double m_rangeIn = 0.0;   // seconds of the file
    double m_rangeOut = -1.0; // below 0: to the end
    double m_fadeIn = 0.0;
    double m_fadeOut = 0.0;
    bool m_blackAtEnd = false;
    double m_pictureLead = 0.0;
    double m_handOutAhead = 0.0;
    bool m_background = false;
    bool m_loop = false;
    bool m_playWhenReady = false;
    bool m_waitingForFirst = false;
    bool m_cueAnnounced = false;
    bool m_opened = false;
    QElapsedTimer m_traceWall;
    double m_tracedClock = 0.0;
    double m_tracedWall = 0.0;
};
