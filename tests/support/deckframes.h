#pragma once

#include "media/decodedframe.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"

#include <functional>

// Calls p_onFrame (on the deck's decoding thread) for every valid picture a
// deck hands to the program.
inline QMetaObject::Connection connectDeckFrames(Crossfader &p_crossfader, Crossfader::Deck p_deck,
                                                 QObject *p_context, std::function<void()> p_onFrame)
{
    return QObject::connect(
        p_crossfader.playerHost(p_deck)->engineDeck(), &EngineDeckPlayer::frameReady, p_context,
        [p_onFrame](const DecodedFrame &p_frame) {
            if (p_frame.isValid())
                p_onFrame();
        },
        Qt::DirectConnection);
}
