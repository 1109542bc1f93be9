/*
 * Makes each deck player a DeckPlayerHost, which CrossfaderDeck::create() relies on when it casts
 * the result.
 */
#include "playout/deckplayer.h"

#include "playout/deckplayerhost.h"

#include <QDebug>

DeckPlayer *DeckPlayer::create(const QString &p_name, bool p_audioDevice, QObject *p_parent)
{
    qDebug() << "DECKPLAYER: deck" << p_name << "on the FFmpeg engine, audio device =" << p_audioDevice;
    return new DeckPlayerHost(p_name, p_audioDevice, p_parent);
}
