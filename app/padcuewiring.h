#pragma once

class BoardSelector;
class Crossfader;
class PadCue;
class QObject;

namespace PadCueWiring {

// The pre-roll of hovered pads, fed by the boards and watching the program;
// null when the decks do not play on the FFmpeg engine, whose decks alone
// can take a cued one.
PadCue *create(BoardSelector *p_boards, Crossfader *p_crossfader, QObject *p_parent);

} // namespace PadCueWiring
