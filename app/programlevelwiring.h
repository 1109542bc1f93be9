#pragma once

class ProgramLevelControl;
class ProgramSoundBus;

namespace ProgramLevelWiring {

// The desk's program level drives the program bus's master gain; the level
// is kept in the settings and given back to both at start.
void connect(ProgramLevelControl *p_control, ProgramSoundBus *p_bus);

} // namespace ProgramLevelWiring
