#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

// What the crossfader drives on each deck: a player of one source at a time
// that reports its state, status, position and errors in QMediaPlayer's
// terms (the crossfader was built on those).
class DeckPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A deck player on our FFmpeg engine, on a media thread of its own (see
    // DeckPlayerHost); audio plays only when p_audioDevice says a device exists.
    static DeckPlayer *create(const QString &p_name, bool p_audioDevice, QObject *p_parent = nullptr);

    virtual void setSource(const QUrl &p_source) = 0;
    virtual void play() = 0;
    // Shows the present frame and waits; play() goes on from it.
    virtual void pause() = 0;
    // In effect, and reported, when it returns.
    virtual void stop() = 0;
    // Back to the start of the same source, playing.
    virtual void restart() = 0;
    // Stops and empties the deck; reported before it returns.
    virtual void unload() = 0;
    virtual void setVolume(float p_volume) = 0;
    // A straight fade to p_volume of what is heard from the steady-clock
    // time p_startNs over p_durationMs (a crossfade, on the picture's clock).
    virtual void fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs)
    {
        Q_UNUSED(p_startNs) Q_UNUSED(p_durationMs)
        setVolume(p_volume);
    }
    // The content's own level (linear), on top of the volume and its fades.
    virtual void setCueGain(float p_gain) { Q_UNUSED(p_gain) }
    virtual void attachAudio(bool p_deviceAvailable) = 0;
    // A sound file's cover picture is never decoded.
    virtual void hideVideoTrack() = 0;
    // At its end the source goes on from its start by itself, on the media
    // clock, each pass reported as looped(); off, it ends at the end of the pass.
    virtual void setLoop(bool p_loop) { Q_UNUSED(p_loop) }
    // A spare deck pre-rolling off air yields the CPU to the decks on air.
    virtual void setBackground(bool p_background) { Q_UNUSED(p_background) }

    virtual QUrl source() const = 0;
    virtual QMediaPlayer::PlaybackState playbackState() const = 0;
    virtual QMediaPlayer::MediaStatus mediaStatus() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    virtual int activeVideoTrack() const = 0;

signals:
    void positionChanged(qint64 position);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(QMediaPlayer::Error error, const QString &errorString);
    // Playing, it gets no new pictures or sound (a file that stopped
    // answering), or they flow again; stopped, it is no longer stalled.
    void stallChanged(bool stalled);
    // Right before the end of media: the file gave out before its end.
    void endedEarly(const QString &reason);
    // The source went on from its start at its end, on air already (setLoop).
    void looped();
};
