#pragma once

#include "playout/deckplayer.h"

class QAudioOutput;
class QVideoSink;

// A deck on Qt's QMediaPlayer, with its video sink and audio output, driven
// and read on the thread it lives on (a deck's media thread, through
// DeckPlayerHost). Frames leave through the sink; levels are tapped from it.
class QtDeckPlayer : public DeckPlayer
{
    Q_OBJECT

public:
    // Audio is attached only with a device: the ffmpeg backend crashes
    // playing into an audio output without one.
    QtDeckPlayer(const QString &p_name, bool p_audioDevice, QObject *p_parent = nullptr);

    QMediaPlayer *player() const { return m_player; }
    QVideoSink *videoSink() const { return m_sink; }
    QAudioOutput *audioOutput() const { return m_audioOutput; }

    void setSource(const QUrl &p_source) override;
    void play() override;
    void pause() override;
    void stop() override;
    // By setting the source again: on this Qt's ffmpeg backend a rewind made
    // at the end is often lost and the player ends again at once.
    void restart() override;
    void unload() override;
    void setVolume(float p_volume) override;
    void attachAudio(bool p_deviceAvailable) override;
    void hideVideoTrack() override;

    QUrl source() const override;
    QMediaPlayer::PlaybackState playbackState() const override;
    QMediaPlayer::MediaStatus mediaStatus() const override;
    qint64 duration() const override;
    bool hasAudio() const override;
    bool hasVideo() const override;
    int activeVideoTrack() const override;

private:
    QString m_name;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
};
