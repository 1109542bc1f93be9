#pragma once

#include <QString>

class UniversalComponents;

// Word used in the play log for a UniversalSourceLabel value; empty for unknown values.
QString playLogSourceWord(int p_label);

// Writes a play-log line for every playing, stopped and ended announcement.
// Nothing for null.
void installPlayLogListener(UniversalComponents *p_components);
