#pragma once

#include "playout/padcuesettings.h"

class QXmlStreamAttributes;
class QXmlStreamWriter;

// A pad's cue settings as optional attributes of its Button (and of a playlist
// Entry): each one is written only when it differs from the default, so a
// project that sets none keeps exactly its earlier form, and a file without
// them reads as the default.
class ProjectCueAttributes
{
public:
    static void write(QXmlStreamWriter &p_xml, const PadCueSettings &p_cue);
    static PadCueSettings read(const QXmlStreamAttributes &p_attributes);
};
