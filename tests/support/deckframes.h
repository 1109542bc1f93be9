#pragma once

#include "media/decodedframe.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"

#include <QVideoFrame>
#include <QVideoSink>

#include <functional>

// Calls p_onFrame (on the deck's decoding thread) for every valid picture a
// deck hands to the program: through Qt's video sink, or straight from the
// FFmpeg engine, whichever the deck plays on.
inline QMetaObject::Connection connectDeckFrames(Crossfader &p_crossfader, Crossfader::Deck p_deck,
                                                 QObject *p_context, std::function<void()> p_onFrame)
{
    if (QVideoSink *sink = p_crossfader.videoSink(p_deck))
        return QObject::connect(
            sink, &QVideoSink::videoFrameChanged, p_context,
            [p_onFrame](const QVideoFrame &p_frame) {
                if (p_frame.isValid())
                    p_onFrame();
            },
            Qt::DirectConnection);
    return QObject::connect(
        p_crossfader.playerHost(p_deck)->engineDeck(), &EngineDeckPlayer::frameReady, p_context,
        [p_onFrame](const DecodedFrame &p_frame) {
            if (p_frame.isValid())
                p_onFrame();
        },
        Qt::DirectConnection);
}
