#pragma once

#include <QString>

class AudioBufferOutput;
class DeckPlayerHost;
class QAudioOutput;
class QMediaPlayer;
class QObject;
class QTimer;
class QVideoSink;

// One playback chain of the crossfader and its per-deck state. The player, its
// sink and audio output live on the host's media thread: they are driven
// through the host and inspected only. The other objects are children of the
// owner given to create().
struct CrossfaderDeck
{
    // "A" or "B", for log lines.
    QString name;
    DeckPlayerHost *host = nullptr;
    QMediaPlayer *player = nullptr;
    QAudioOutput *audioOutput = nullptr;
    QVideoSink *videoSink = nullptr;
    AudioBufferOutput *bufferOutput = nullptr;
    QTimer *imageTimer = nullptr;

    qint64 imageDurationMs = 0;
    bool isImage = false;
    // A transition leaving this deck has begun; cleared when it is loaded again.
    bool mixStarted = false;
    void create(QObject *p_owner, const QString &p_name);
    // A picture, or a player source to play.
    bool hasMedia() const;
    bool hasValidSource() const;
    void setVolume(float p_volume);
    // Audio goes to the default device only when one exists (see DeckPlayerHost).
    void attachAudio(bool p_deviceAvailable);
    // Empty source, not a picture.
    void unload();
};
