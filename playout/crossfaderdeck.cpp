#include "crossfaderdeck.h"

#include "playout/audiobufferoutput.h"
#include "playout/deckplayerhost.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoSink>

void CrossfaderDeck::create(QObject *p_owner, const QString &p_name)
{
    name = p_name;
    // Created first, so that it lets go of the player before the host deletes it.
    bufferOutput = new AudioBufferOutput(p_owner);
    host = new DeckPlayerHost(p_name, !QMediaDevices::audioOutputs().isEmpty(), p_owner);
    player = host->player();
    audioOutput = host->audioOutput();
    videoSink = host->videoSink();
    bufferOutput->setMediaPlayer(player);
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

void CrossfaderDeck::setVolume(float p_volume)
{
    if (host)
        host->setVolume(p_volume);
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
}
