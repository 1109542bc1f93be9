#pragma once

#include "playout/deckplayer.h"

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <functional>

class EngineDeckPlayer;
class QThread;

// One deck's player on our engine, living on a media thread of its own, so that decoded frames reach the program without going through the
// GUI thread. Lives on the GUI thread: commands are queued to the media
// thread in order; the player's reports come back queued, and reports made
// before a later load, unload, play or stop are dropped, so nothing of a
// replaced source or an earlier state reaches the receivers.
class DeckPlayerHost : public DeckPlayer
{
    Q_OBJECT

public:
    // Creates the player before returning; audio is attached only with a device.
    DeckPlayerHost(const QString &p_name, bool p_audioDevice, QObject *p_parent = nullptr);
    // Deletes the player and its outputs on the media thread, then ends it.
    ~DeckPlayerHost() override;

    // Lives on the media thread: connections and inspection only.
    DeckPlayer *hosted() const;
    EngineDeckPlayer *engineDeck() const { return m_hosted; }
    QThread *mediaThread() const { return m_thread; }

    void setSource(const QUrl &p_source) override;
    void play() override;
    // Paused: the player shows its present frame, and play() goes on from it.
    void pause() override;
    void stop() override;
    // Back to the start of the same source, playing.
    void restart() override;
    // Stops and empties the player before returning; its reports of that
    // arrive before this returns, as when it lived on this thread.
    void unload() override;
    void setVolume(float p_volume) override;
    void setCueGain(float p_gain) override;
    void fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs) override;
    // Audio goes to the default device only when one exists.
    void attachAudio(bool p_deviceAvailable) override;
    // A sound file's cover picture is never decoded.
    void hideVideoTrack() override;
    void setBackground(bool p_background) override;
    void setLoop(bool p_loop) override;

    // The source last set, and what the player last reported about it.
    QUrl source() const override { return m_source; }
    QMediaPlayer::PlaybackState playbackState() const override { return m_state.playbackState; }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_state.mediaStatus; }
    qint64 duration() const override { return m_state.duration; }
    bool hasAudio() const override { return m_state.hasAudio; }
    bool hasVideo() const override { return m_state.hasVideo; }
    int activeVideoTrack() const override { return m_state.activeVideoTrack; }
    // The last position reported of the present source.
    qint64 position() const { return m_state.position; }

private:
    // What the player said, taken on the media thread when it said it.
    struct Report
    {
        enum Kind { Position, State, Status, Error, Stall, EndedEarly, Looped } kind = Position;
        quint64 source = 0;
        quint64 transport = 0;
        qint64 position = 0;
        qint64 duration = 0;
        QMediaPlayer::PlaybackState playbackState = QMediaPlayer::StoppedState;
        QMediaPlayer::MediaStatus mediaStatus = QMediaPlayer::NoMedia;
        bool hasAudio = false;
        bool hasVideo = false;
        int activeVideoTrack = -1;
        QMediaPlayer::Error error = QMediaPlayer::NoError;
        QString errorString; // also why an end came early
        bool stalled = false;
    };
    struct State
    {
        QMediaPlayer::PlaybackState playbackState = QMediaPlayer::StoppedState;
        QMediaPlayer::MediaStatus mediaStatus = QMediaPlayer::NoMedia;
        qint64 duration = 0;
        bool hasAudio = false;
        bool hasVideo = false;
        int activeVideoTrack = -1;
        qint64 position = 0;
    };

    void createPlayer(bool p_audioDevice);
    void relayReports();
    Report report(Report::Kind p_kind) const;
    void apply(const Report &p_report);
    bool isStale(const Report &p_report) const;
    // Runs p_command on the media thread after the commands before it; the
    // reports it causes carry the present source and transport serials.
    // p_what names it in the log (null: not logged, as for volume steps).
    void post(const char *p_what, std::function<void()> p_command);
    // Waits for the commands sent so far, then handles what they reported.
    void settle();
    void nextSource();
    void nextTransport();

    QString m_name;
    QThread *m_thread = nullptr;
    // The media thread's own objects, parented to m_home.
    QObject *m_home = nullptr;
    EngineDeckPlayer *m_hosted = nullptr;

    // GUI thread: serials of the last load or unload, and of the last play or stop.
    QUrl m_source;
    bool m_audioAttached = false;
    QAudioDevice m_audioDevice;
    quint64 m_sourceSerial = 0;
    quint64 m_transportSerial = 0;
    State m_state;
    // Media thread: the serials of the command running or last run.
    quint64 m_mediaSourceSerial = 0;
    quint64 m_mediaTransportSerial = 0;
};
