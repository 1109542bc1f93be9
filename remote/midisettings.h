#pragma once

#include "remote/midifeedback.h"
#include "remote/midiports.h"

#include <QString>

// Which controller the desk listens to, in the per-user store. No ports by
// default: MIDI control is off until the operator picks a controller.
struct MidiSettings
{
    MidiPorts::Api api = MidiPorts::Api::Alsa;
    QString input;
    QString output;
    MidiFeedback::Profile profile = MidiFeedback::OnOff;

    static MidiSettings load();
    void save() const;
    bool operator==(const MidiSettings &p_other) const;
};
