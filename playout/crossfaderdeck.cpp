/*
 * Ties one deck's player host, its engine deck and its picture timer together and passes playback
 * commands on to the host. create() has to come first, since play() and stop() need a host; the
 * volume, audio and unload calls do nothing without one.
 */
#include "crossfaderdeck.h"

#include "playout/deckplayerhost.h"

#include <QMediaDevices>
#include <QTimer>

void CrossfaderDeck::create(QObject *p_owner, const QString &p_name)
{
    name = p_name;
    host = qobject_cast<DeckPlayerHost *>(
        DeckPlayer::create(p_name, !QMediaDevices::audioOutputs().isEmpty(), p_owner));
    Q_ASSERT(host);
    engineDeck = host->engineDeck();
    imageTimer = new QTimer(p_owner);
    imageTimer->setSingleShot(true);
}

bool CrossfaderDeck::hasMedia() const
{
    return isImage || hasValidSource();
}

bool CrossfaderDeck::hasValidSource() const
{
    return host && host->source().isValid();
}

void CrossfaderDeck::play()
{
    started = true;
    host->play();
}

void CrossfaderDeck::stop()
{
    // Cleared before the host stops, because stop() there delivers pending reports before it
    // returns.
    started = false;
    host->stop();
}

void CrossfaderDeck::setVolume(float p_volume)
{
    if (host)
        host->setVolume(p_volume);
}

void CrossfaderDeck::fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs)
{
    if (host)
        host->fadeVolume(p_volume, p_startNs, p_durationMs);
}

void CrossfaderDeck::attachAudio(bool p_deviceAvailable)
{
    if (host)
        host->attachAudio(p_deviceAvailable);
}

void CrossfaderDeck::unload()
{
    if (host)
        host->unload();
    isImage = false;
    started = false;
}

DeckPlayerHost *CrossfaderDeck::adopt(DeckPlayerHost *p_host, QObject *p_owner)
{
    DeckPlayerHost *previous = host;
    p_host->setParent(p_owner);
    host = p_host;
    // Must follow the host, or it would still point into the replaced one, whose ownership is left
    // to the caller.
    engineDeck = host->engineDeck();
    return previous;
}
