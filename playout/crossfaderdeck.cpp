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
    const DeckPlayer::Engine engine = DeckPlayer::engineFromEnvironment();
    // Created first, so that it lets go of the player before the host deletes it.
    if (engine == DeckPlayer::Engine::QtPlayer)
        bufferOutput = new AudioBufferOutput(p_owner);
    host = qobject_cast<DeckPlayerHost *>(
        DeckPlayer::create(engine, p_name, !QMediaDevices::audioOutputs().isEmpty(), p_owner));
    Q_ASSERT(host);
    player = host->player();
    audioOutput = host->audioOutput();
    videoSink = host->videoSink();
    engineDeck = host->engineDeck();
    if (bufferOutput)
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

void CrossfaderDeck::play()
{
    started = true;
    host->play();
}

void CrossfaderDeck::stop()
{
    started = false;
    host->stop();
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
    started = false;
}

DeckPlayerHost *CrossfaderDeck::adopt(DeckPlayerHost *p_host, QObject *p_owner)
{
    DeckPlayerHost *previous = host;
    p_host->setParent(p_owner);
    host = p_host;
    player = host->player();
    audioOutput = host->audioOutput();
    videoSink = host->videoSink();
    engineDeck = host->engineDeck();
    return previous;
}
