#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

// Sample buffers of what a QMediaPlayer is playing, for metering.
//
// Attached to a player, it follows the player's source, decodes that file's
// audio on a worker thread into interleaved 32-bit float buffers and emits each
// buffer on the GUI thread once playback passes its start time. Nothing is
// emitted while the player is paused or stopped; seeks and loop restarts are
// followed. Only a few seconds are decoded ahead, whatever the file's length.
class AudioBufferOutput : public QObject
{
    Q_OBJECT

public:
    explicit AudioBufferOutput(QObject *parent = nullptr);
    ~AudioBufferOutput() override;

    // Follows p_player from now on (null detaches). The player is not owned.
    void setMediaPlayer(QMediaPlayer *p_player);
    QMediaPlayer *mediaPlayer() const;

    // How far the decoder runs ahead of the playback position.
    static constexpr qint64 DecodeAheadMs = 2000;

signals:
    void audioBufferReceived(const QAudioBuffer &buffer);

private:
    struct Decoder;

    void onSourceChanged(const QUrl &p_source);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState p_state);
    void deliverDue();
    bool positionJumped(qint64 p_positionMs) const;
    void restartAt(qint64 p_positionMs);

    QPointer<QMediaPlayer> m_player;
    std::unique_ptr<Decoder> m_decoder;
    QTimer m_deliveryTimer;
    // Where the player was at the last delivery, and when that was.
    qint64 m_lastPositionMs = -1;
    QElapsedTimer m_sinceLastPosition;
    QList<QMetaObject::Connection> m_playerConnections;
};
