#pragma once

#include "gpu/types.h"
#include "playout/crossfaderdeck.h"
#include "playout/deckplayer.h"
#include "playout/gpuvideoframe.h"
#include "playout/programsourcerecord.h"
#include "playout/playrange.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QObject>

class DeckPlayerHost;
class PadCue;
class MediaTransporter;
class ProgramThread;
class QAudioBuffer;

// The program player: two decks, A and B. A single pad plays on deck A; a
// playlist alternates between the decks with a timed crossfade near the end of
// each entry (video entries by position, pictures by image timers). Sound goes
// to the default audio device, levels to the meter. Pictures are drawn on the
// program thread, on the output's clock; each program frame is also reported
// here as gpuVideoFrameReady (the newest one when this thread was busy).
class Crossfader : public QObject
{
    Q_OBJECT

public:
    enum Deck { DeckA = 0, DeckB = 1 };

    explicit Crossfader(gpu::DevicePtr p_externalDevice = {}, gpu::DeviceContextPtr p_externalContext = {},
                        QObject *parent = nullptr);
    ~Crossfader() override;

    void clean();
    void loadDeckA(const QString &p_path, qint64 p_imageDurationMs);
    void loadDeckB(const QString &p_path, qint64 p_imageDurationMs);
    // How the next load of p_deck plays its file (part, fades, end); taken
    // by that load, so every other load plays whole files as they are.
    void setNextPlayRange(Deck p_deck, const PlayRange &p_range);
    // The level of the content just loaded on p_deck (linear); every load starts at 1.
    void setDeckCueGain(Deck p_deck, float p_gain);
    void play();
    void stop();
    void stopFromUniversalComponents();
    void setLoop(bool p_enabled);
    void setCrossfadeDuration(int p_ms);
    // The record of the program source; a record that is also a QObject is
    // forgotten when it is deleted.
    void setUniversalComponents(ProgramSourceRecord *p_record);
    // A file pre-rolled there is taken instead of being opened.
    void setPadCue(PadCue *p_padCue);
    bool isPlaying() const;
    gpu::DevicePtr gpuDevice() const;
    gpu::DeviceContextPtr gpuContext() const;

    // Measures one buffer into levels, peaks and clip flags (signals 8 to 10).
    void processAudioBuffer(const QAudioBuffer &p_buffer);
    // One reading of the deck's sound: level, peak and clip signals.
    void emitLevels(float p_leftDb, float p_rightDb, bool p_leftClip, bool p_rightClip);

    // Still pictures are recognised by their suffix alone.
    static bool isImageFile(const QString &p_path);
    // Sound files, whose embedded cover pictures are never decoded as video.
    static bool isAudioFile(const QString &p_path);
    // How long a picture stays before its transition starts.
    static qint64 imageTransitionDelay(qint64 p_durationMs, int p_crossfadeMs, bool p_hasNextMedia,
                                       bool p_afterCrossfade);

    // Inspection, for the window and diagnostics.
    bool currentDeckIsA() const { return m_currentDeckIsA; }
    bool loopEnabled() const { return m_loopEnabled; }
    int crossfadeDuration() const { return m_crossfadeDurationMs; }
    float mixProgress() const { return m_mixProgress; }
    // The player's reports, on this thread (the player lives on its media thread).
    DeckPlayerHost *playerHost(Deck p_deck) const { return deck(p_deck).host; }
    // The same, behind the deck interface.
    DeckPlayer *deckPlayer(Deck p_deck) const;
    // Lives on the program thread; null until that has started.
    MediaTransporter *transporter(Deck p_deck) const;
    ProgramThread *programThread() const { return m_program; }
    bool deckHoldsImage(Deck p_deck) const { return deck(p_deck).isImage; }
    bool imageTimerActive(Deck p_deck) const;

signals:
    void playbackStarted();
    void playbackStopped();
    void playbackDeckAFinished();
    void playbackDeckBFinished();
    void playbackError(QString error);
    void playlistDeckAFinished();
    void playlistDeckBFinished();
    void playlistTransitionFinished();
    void audioLevelChanged(float leftDb, float rightDb);
    void audioPeakChanged(float leftPeakDb, float rightPeakDb);
    void audioClipChanged(bool leftClip, bool rightClip);
    void playbackPositionChanged(qlonglong position, qlonglong duration);
    void crossfadeProgressChanged(float progress);
    void gpuVideoFrameReady(GpuVideoFrame frame);
    // The file on air (or mixing in) gets no new pictures or sound, or no
    // longer: it flows again, or left the air.
    void programStallChanged(bool stalled, QString path);
    // The file on air gave out before its end (cut while it played).
    void programEndedEarly(QString path, QString reason);

private:
    CrossfaderDeck &deck(Deck p_deck) { return m_decks[p_deck]; }
    const CrossfaderDeck &deck(Deck p_deck) const { return m_decks[p_deck]; }
    static Deck other(Deck p_deck) { return p_deck == DeckA ? DeckB : DeckA; }
    Deck onAirDeck() const { return m_currentDeckIsA ? DeckA : DeckB; }
    bool isOnAir(Deck p_deck) const { return onAirDeck() == p_deck; }
    bool playlistRouting() const;

    // Construction steps.
    void createDecks();
    void createProgram(gpu::DevicePtr p_externalDevice, gpu::DeviceContextPtr p_externalContext);
    void createTimers();
    void connectDeck(Deck p_deck);
    void connectEngineFrames(Deck p_deck);
    void followAudioDevices();
    void logAudioDevice(const char *p_title, const CrossfaderDeck &p_deck) const;

    void loadDeck(Deck p_deck, const QString &p_path, qint64 p_imageDurationMs);
    // The pre-rolled player, when it holds p_path in p_range.
    bool takeCued(Deck p_deck, const QString &p_path, const PlayRange &p_range);
    void armImageTimer(Deck p_deck, bool p_afterCrossfade);
    void onImageTimeout(Deck p_deck);
    void endFinalImage(Deck p_deck);
    void onProgramJoin(int p_from, int p_to, int p_transitionMs, qint64 p_startNs, qint64 p_positionMs);
    void onProgramTransitionCompleted(int p_from);
    void logBlocked(Deck p_from);
    void cutTo(Deck p_from);
    void joinNow(Deck p_from, const char *p_reason);
    void scheduleCut(Deck p_deck, qint64 p_remainingMs);
    void abortMix();
    void onPositionChanged(Deck p_deck, qint64 p_position);
    void onMixTick();
    void completeTransition();
    void onMediaStatusChanged(Deck p_deck, QMediaPlayer::MediaStatus p_status);
    void onEndOfMedia(Deck p_deck);
    void onLooped(Deck p_deck);
    void onMediaLoaded(Deck p_deck);
    void hideCoverArt(Deck p_deck);
    void preroll(Deck p_deck);
    // The deck cannot put its content on air: reported, emptied and ended.
    void failDeck(Deck p_deck, const QString &p_error);
    void onPlaybackStateChanged();
    void onError(Deck p_deck, const QString &p_raw);
    void onStallChanged(Deck p_deck, bool p_stalled);
    void showStall();
    void emitDeckFinished(Deck p_deck);
    void emitPlaylistDeckFinished(Deck p_deck);
    void resetPlayback(const char *p_logLine);
    void startMix();
    void unloadDeck(Deck p_deck);

    CrossfaderDeck m_decks[2];
    ProgramSourceRecord *m_universalComponents = nullptr;
    QPointer<QObject> m_universalGuard;
    QPointer<PadCue> m_padCue;
    bool m_loopEnabled = false;
    bool m_anyDeckPlaying = false;
    bool m_currentDeckIsA = true;
    int m_crossfadeDurationMs = 0;
    QTimer *m_mixTimer = nullptr;
    QElapsedTimer m_mixClock;
    qint64 m_mixStartNs = 0; // steady clock, as the picture's transition
    bool m_playlistArmed = false;
    ProgramThread *m_program = nullptr;
    float m_mixProgress = 0.0f;
    // Only the newest timed cut of a deck may act; loads and stops make it stale.
    quint64 m_cutToken[2] = {0, 0};
    PlayRange m_nextRange[2];
    bool m_failing[2] = {false, false};
    // The stall last told, and of which file.
    bool m_programStalled = false;
    QString m_stalledPath;
};
