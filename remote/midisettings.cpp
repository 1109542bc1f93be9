/*
 * Loads and saves the chosen MIDI ports and light profile under the midi/ keys; the enums are
 * stored as words, so reordering them does not change saved choices.
 */
#include "remote/midisettings.h"

#include <QSettings>

MidiSettings MidiSettings::load()
{
    QSettings store;
    MidiSettings settings;
    // Missing keys read as empty strings, which give ALSA, no ports and the on/off profile.
    settings.api = MidiPorts::apiFromWord(store.value(QStringLiteral("midi/api")).toString());
    settings.input = store.value(QStringLiteral("midi/input")).toString();
    settings.output = store.value(QStringLiteral("midi/output")).toString();
    settings.profile = MidiFeedback::profileFromWord(store.value(QStringLiteral("midi/profile")).toString());
    return settings;
}

void MidiSettings::save() const
{
    QSettings store;
    store.setValue(QStringLiteral("midi/api"), MidiPorts::apiWord(api));
    store.setValue(QStringLiteral("midi/input"), input);
    store.setValue(QStringLiteral("midi/output"), output);
    store.setValue(QStringLiteral("midi/profile"), MidiFeedback::profileWord(profile));
}

bool MidiSettings::operator==(const MidiSettings &p_other) const
{
    // A new field needs adding in load(), save() and here.
    return api == p_other.api && input == p_other.input && output == p_other.output && profile == p_other.profile;
}
