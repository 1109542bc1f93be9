#pragma once

#include "media/decodedframe.h"
#include "playout/deckplayer.h"

#include <QTimer>

class DeckWatchdog;
class MediaEngine;

// A deck on our own FFmpeg engine, reporting as Qt's player does, so the
// crossfader cannot tell the two apart. The engine's reader thread opens and
// decodes; this object only hands out what it has decoded, so the file is
// never touched on this object's thread. Frames leave in their own format
// through frameReady; levels come from the very samples that are played.
class EngineDeckPlayer : public DeckPlayer
{
    Q_OBJECT

public:
    // How often the position is reported while playing.
    static constexpr int PositionIntervalMs = 20;
    // What a picture takes from the engine to the output's screen: one
    // refresh of a 50 Hz output (hand-over to the program thread, which
    // draws it for the next refresh).
    static constexpr double DefaultPictureLeadMs = 20.0;
    // Pictures leave the engine this much before they are due, so that the
    // program's refresh chooses them by their due time, not by when the
    // engine's thread woke: more than half a refresh period plus the
    // engine's tick.
    static constexpr double DefaultHandOutAheadMs = 40.0;

    EngineDeckPlayer(const QString &p_name, bool p_audioDevice, QObject *p_parent = nullptr);
    ~EngineDeckPlayer() override;

    // Opens p_path and decodes up to its first picture and sound, then waits
    // for play(): the same as setSource with a local file.
    void cue(const QString &p_path);

    void setSource(const QUrl &p_source) override;
    void play() override;
    void pause() override;
    void stop() override;
    void restart() override;
    void unload() override;
    void setVolume(float p_volume) override;
    void setCueGain(float p_gain) override;
    void fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs) override;
    void attachAudio(bool p_deviceAvailable) override;
    void hideVideoTrack() override;
    void setBackground(bool p_background) override;
    // The engine loops by itself: its reader reads on from the start before
    // the end is on screen, so the pictures follow at the output's rate.
    void setLoop(bool p_loop) override;
    // The output's present latency the pictures are handed out ahead of
    // their sound; one refresh period of the output suits.
    void setPictureLead(double p_ms);

    QUrl source() const override { return m_source; }
    QMediaPlayer::PlaybackState playbackState() const override { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_status; }
    qint64 duration() const override { return m_duration; }
    bool hasAudio() const override { return m_hasAudio; }
    bool hasVideo() const override { return m_hasVideo; }
    int activeVideoTrack() const override { return m_hasVideo ? 0 : -1; }

    float volume() const { return m_volume; }
    MediaEngine *engine() const { return m_engine; }
    DeckWatchdog *watchdog() const { return m_watchdog; }

signals:
    void frameReady(const DecodedFrame &p_frame);
    void levelsChanged(float p_leftDb, float p_rightDb, bool p_leftClip, bool p_rightClip);

private:
    void onCued();
    void onEnded();
    void onFailed(const QString &p_message);
    void startPlaying();
    void reportPosition(qint64 p_position);
    void reportPlayingPosition();
    void forgetMedia();
    void setState(QMediaPlayer::PlaybackState p_state);
    void setStatus(QMediaPlayer::MediaStatus p_status);

    QString m_name;
    MediaEngine *m_engine = nullptr;
    DeckWatchdog *m_watchdog = nullptr;
    QTimer m_positionTimer;
    QUrl m_source;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    qint64 m_duration = 0;
    qint64 m_lastPosition = -1;
    float m_volume = 1.0f;
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    bool m_audioAttached = false;
    bool m_playWhenLoaded = false;
};
