#pragma once

// The media time of the frame each engine deck last put into its
// transporter's texture. The engine's frames reach the renderer without their
// time (a present reports -1), so the benchmarks take it from the frame as it
// leaves the deck, on the program thread, right after the transporter's own
// upload of it: both are queued there from the deck's thread, in the order
// they were connected. A frame that the upload refused keeps the time of the
// previous one.
#include "media/decodedframe.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/mediatransporter.h"

#include <atomic>

namespace bench {

class EngineFrameTimes
{
public:
    // After the crossfader made its own connections.
    void attach(Crossfader *p_crossfader)
    {
        for (int deck : {int(Crossfader::DeckA), int(Crossfader::DeckB)}) {
            DeckPlayerHost *host = p_crossfader->playerHost(Crossfader::Deck(deck));
            EngineDeckPlayer *engine = host ? host->engineDeck() : nullptr;
            MediaTransporter *transporter = p_crossfader->transporter(Crossfader::Deck(deck));
            if (!engine || !transporter)
                continue;
            QObject::connect(
                engine, &EngineDeckPlayer::frameReady, transporter,
                [this, deck](const DecodedFrame &p_frame) { m_timeUs[deck] = qRound64(p_frame.mediaTime() * 1e6); },
                Qt::QueuedConnection);
        }
    }

    // What a present of p_deck showed: the time it reports, or the engine deck's last frame.
    qint64 timeUs(int p_deck, qint64 p_reportedUs) const
    {
        if (p_reportedUs >= 0 || p_deck < 0 || p_deck > 1)
            return p_reportedUs;
        return m_timeUs[p_deck].load();
    }

private:
    std::atomic<qint64> m_timeUs[2] = {-1, -1};
};

// Calls p_record(deck, media time in us) on each engine deck's media thread as
// the deck hands a frame to the program, before any queueing.
template<typename Record>
void onDeckFrames(Crossfader &p_crossfader, Record p_record)
{
    for (int each : {int(Crossfader::DeckA), int(Crossfader::DeckB)}) {
        EngineDeckPlayer *deck = p_crossfader.playerHost(Crossfader::Deck(each))->engineDeck();
        QObject::connect(
            deck, &EngineDeckPlayer::frameReady, deck,
            [p_record, each](const DecodedFrame &p_frame) { p_record(each, qRound64(p_frame.mediaTime() * 1e6)); },
            Qt::DirectConnection);
    }
}

} // namespace bench
