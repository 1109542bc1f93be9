/*
 * Reads raw MIDI bytes into a MidiMessage, builds note-on bytes to send, and turns kinds into
 * words and back. The words also go into saved mappings, so renaming one makes older entries
 * unreadable.
 */
#include "remote/midimessage.h"

MidiMessage MidiMessage::parse(const std::vector<unsigned char> &p_bytes)
{
    MidiMessage message;
    if (p_bytes.empty() || !(p_bytes.front() & 0x80))
        return message;
    // 0x99 splits into status 0x90 and channel 9; with data bytes 36 and 64 it becomes a NoteOn.
    const int status = p_bytes.front() & 0xf0;
    message.channel = p_bytes.front() & 0x0f;
    const bool channelVoice = status >= 0x80 && status <= 0xe0;
    const bool twoDataBytes = status == 0x80 || status == 0x90 || status == 0xb0;
    if (!twoDataBytes) {
        // Program changes, pitch bends, clock, SysEx: valid, not ours.
        message.kind = channelVoice || status == 0xf0 ? Other : Invalid;
        return message;
    }
    // The kind is still Invalid here, though channel is already set.
    if (p_bytes.size() != 3 || (p_bytes.at(1) & 0x80) || (p_bytes.at(2) & 0x80))
        return message;
    message.number = p_bytes.at(1);
    message.value = p_bytes.at(2);
    if (status == 0xb0)
        message.kind = ControlChange;
    else if (status == 0x90 && message.value > 0)
        message.kind = NoteOn;
    else
        message.kind = NoteOff;
    return message;
}

std::vector<unsigned char> MidiMessage::noteOn(int p_channel, int p_note, int p_velocity)
{
    // The masks wrap rather than clamp: velocity 128 becomes 0, which reads as a release.
    return {static_cast<unsigned char>(0x90 | (p_channel & 0x0f)), static_cast<unsigned char>(p_note & 0x7f),
            static_cast<unsigned char>(p_velocity & 0x7f)};
}

QString MidiMessage::describe() const
{
    return QStringLiteral("%1 %2 channel %3").arg(kindWord(kind)).arg(number).arg(channel + 1);
}

QString MidiMessage::kindWord(Kind p_kind)
{
    switch (p_kind) {
    case NoteOn: return QStringLiteral("note");
    case NoteOff: return QStringLiteral("note-off");
    case ControlChange: return QStringLiteral("cc");
    case Other: return QStringLiteral("other");
    case Invalid: break;
    }
    return QStringLiteral("invalid");
}

MidiMessage::Kind MidiMessage::kindFromWord(const QString &p_word)
{
    if (p_word == QLatin1String("note"))
        return NoteOn;
    if (p_word == QLatin1String("cc"))
        return ControlChange;
    // The words of the other kinds land here too, and MidiMapping::fromJson() drops such bindings.
    return Invalid;
}
