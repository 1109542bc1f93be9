/*
 * Puts a QMediaPlayer behind the deck player interface: most calls go straight to the player, and
 * its change signals are relayed as this object's own. The sink is connected once, while the audio
 * output is attached and detached as devices come and go. Player, sink and output are children of
 * this object, so they move between threads and are deleted with it.
 */
#include "playout/qtdeckplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QVideoSink>

QtDeckPlayer::QtDeckPlayer(const QString &p_name, bool p_audioDevice, QObject *p_parent)
    : DeckPlayer(p_parent), m_name(p_name)
{
    m_player = new QMediaPlayer(this);
    m_player->setObjectName(QStringLiteral("deck%1Player").arg(m_name));
    // Created even without a device, so that setVolume() and a later attachAudio() have an output
    // to work on.
    m_audioOutput = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
    m_audioOutput->setVolume(1.0f);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    if (p_audioDevice)
        m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::positionChanged, this, &DeckPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &DeckPlayer::playbackStateChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &DeckPlayer::mediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &DeckPlayer::errorOccurred);
}

void QtDeckPlayer::setSource(const QUrl &p_source)
{
    m_player->setSource(p_source);
}

void QtDeckPlayer::play()
{
    m_player->play();
}

void QtDeckPlayer::pause()
{
    m_player->pause();
}

void QtDeckPlayer::stop()
{
    m_player->stop();
}

void QtDeckPlayer::restart()
{
    const QUrl source = m_player->source();
    // The player ignores a source equal to its current one, so it is emptied in between; the URL
    // was saved above because this clears it.
    m_player->setSource(QUrl());
    m_player->setSource(source);
    m_player->play();
}

void QtDeckPlayer::unload()
{
    m_player->stop();
    m_player->setSource(QUrl());
}

void QtDeckPlayer::setVolume(float p_volume)
{
    m_audioOutput->setVolume(p_volume);
}

void QtDeckPlayer::attachAudio(bool p_deviceAvailable)
{
    if (p_deviceAvailable) {
        // Asked for anew at each call, as the default device may have changed since the last one.
        // An output already attached just switches device.
        m_audioOutput->setDevice(QMediaDevices::defaultAudioOutput());
        if (m_player->audioOutput() != m_audioOutput)
            m_player->setAudioOutput(m_audioOutput);
    } else if (m_player->audioOutput()) {
        // Only detached: the output object stays, with its volume, for the next attach.
        m_player->setAudioOutput(nullptr);
    }
    qDebug().noquote() << QStringLiteral("DECKPLAYER %1: audio output attached =").arg(m_name)
                       << bool(m_player->audioOutput());
}

void QtDeckPlayer::hideVideoTrack()
{
    // Without tracks, or with -1 for none active, there is nothing to switch off.
    if (m_player->videoTracks().isEmpty() || m_player->activeVideoTrack() < 0)
        return;
    qDebug().noquote() << QStringLiteral(">>> DECK %1 SOUND FILE: cover picture track").arg(m_name)
                       << m_player->activeVideoTrack() << "not decoded";
    m_player->setActiveVideoTrack(-1);
}

QUrl QtDeckPlayer::source() const
{
    return m_player->source();
}

QMediaPlayer::PlaybackState QtDeckPlayer::playbackState() const
{
    return m_player->playbackState();
}

QMediaPlayer::MediaStatus QtDeckPlayer::mediaStatus() const
{
    return m_player->mediaStatus();
}

qint64 QtDeckPlayer::duration() const
{
    return m_player->duration();
}

bool QtDeckPlayer::hasAudio() const
{
    return m_player->hasAudio();
}

bool QtDeckPlayer::hasVideo() const
{
    return m_player->hasVideo();
}

int QtDeckPlayer::activeVideoTrack() const
{
    return m_player->activeVideoTrack();
}
