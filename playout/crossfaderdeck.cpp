#include "crossfaderdeck.h"

#include "playout/audiobufferoutput.h"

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
    player = new QMediaPlayer(p_owner);
    player->setObjectName(QStringLiteral("deck%1Player").arg(p_name));
    audioOutput = new QAudioOutput(QMediaDevices::defaultAudioOutput(), p_owner);
    audioOutput->setVolume(1.0f);
    bufferOutput = new AudioBufferOutput(p_owner);
    bufferOutput->setMediaPlayer(player);
    videoSink = new QVideoSink(p_owner);
    player->setVideoSink(videoSink);
    imageTimer = new QTimer(p_owner);
    imageTimer->setSingleShot(true);
}

bool CrossfaderDeck::hasMedia() const
{
    return isImage || hasValidSource();
}

bool CrossfaderDeck::hasValidSource() const
{
    return player && player->source().isValid();
}

void CrossfaderDeck::setVolume(float p_volume)
{
    if (audioOutput)
        audioOutput->setVolume(p_volume);
}

void CrossfaderDeck::attachAudio(bool p_deviceAvailable)
{
    if (!player || !audioOutput)
        return;
    if (p_deviceAvailable) {
        audioOutput->setDevice(QMediaDevices::defaultAudioOutput());
        if (player->audioOutput() != audioOutput)
            player->setAudioOutput(audioOutput);
    } else if (player->audioOutput()) {
        player->setAudioOutput(nullptr);
    }
}

void CrossfaderDeck::unload()
{
    if (player) {
        player->stop();
        player->setSource(QUrl());
    }
    isImage = false;
}
