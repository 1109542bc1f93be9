#include "playout/deckplayer.h"

#include "playout/deckplayerhost.h"

#include <QDebug>

DeckPlayer::Engine DeckPlayer::engineFromEnvironment()
{
    const QString named = qEnvironmentVariable("OTVP_DECK_ENGINE").trimmed().toLower();
    const Engine engine = named == QLatin1String("qt") ? Engine::QtPlayer : Engine::FFmpeg;
    if (!named.isEmpty() && named != QLatin1String("ffmpeg") && named != QLatin1String("qt"))
        qWarning() << "DECKPLAYER: unknown OTVP_DECK_ENGINE" << named << "- using the FFmpeg engine";
    return engine;
}

DeckPlayer *DeckPlayer::create(Engine p_engine, const QString &p_name, bool p_audioDevice, QObject *p_parent)
{
    qDebug() << "DECKPLAYER: deck" << p_name << "on" << p_engine << "audio device =" << p_audioDevice;
    return new DeckPlayerHost(p_engine, p_name, p_audioDevice, p_parent);
}

DeckPlayer *DeckPlayer::create(const QString &p_name, bool p_audioDevice, QObject *p_parent)
{
    return create(engineFromEnvironment(), p_name, p_audioDevice, p_parent);
}
