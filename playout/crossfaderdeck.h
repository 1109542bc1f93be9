#pragma once

#include <QMetaObject>
#include <QString>

class DeckPlayerHost;
class EngineDeckPlayer;
class QObject;
class QTimer;

// One playback chain of the crossfader and its per-deck state. The player
// (our FFmpeg engine) lives on the host's media thread: it is driven through
// the host and inspected only. The other objects are children of the owner
// given to create().
struct CrossfaderDeck
{
    // "A" or "B", for log lines.
    QString name;
    DeckPlayerHost *host = nullptr;
    // The engine deck on the media thread; it measures its own samples.
    EngineDeckPlayer *engineDeck = nullptr;
    // The engine's frames straight to the deck's transporter.
    QMetaObject::Connection frames;
    QTimer *imageTimer = nullptr;

    qint64 imageDurationMs = 0;
    bool isImage = false;
    // A transition leaving this deck has begun; cleared when it is loaded again.
    bool mixStarted = false;
    // Asked to play since its last load or stop: its load, reported later
    // than that, must not pause it on its first frame.
    bool started = false;
    // "Not ready" was logged for the entry on air: once, not at every report.
    bool blockedLogged = false;
    // Its player's watchdog says it gets no new pictures or sound.
    bool stalled = false;
    void create(QObject *p_owner, const QString &p_name);
    // A picture, or a player source to play.
    bool hasMedia() const;
    bool hasValidSource() const;
    void play();
    void stop();
    void setVolume(float p_volume);
    void fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs);
    // Audio goes to the default device only when one exists (see DeckPlayerHost).
    void attachAudio(bool p_deviceAvailable);
    // Empty source, not a picture.
    void unload();
    // p_host becomes this deck's player, a child of p_owner;
    // the host it replaces is returned, connections untouched.
    DeckPlayerHost *adopt(DeckPlayerHost *p_host, QObject *p_owner);
};
