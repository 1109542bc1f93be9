#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <vector>

// One channel message from a controller, or what could not be read as one.
struct MidiMessage
{
    enum Kind { Invalid, NoteOn, NoteOff, ControlChange, Other };

    Kind kind = Invalid;
    // 0..15
    int channel = 0;
    // Note or controller number, 0..127.
    int number = 0;
    // Velocity or controller value, 0..127.
    int value = 0;

    // Note-on with velocity 0 reads as a note-off, as the standard says.
    static MidiMessage parse(const std::vector<unsigned char> &p_bytes);
    static std::vector<unsigned char> noteOn(int p_channel, int p_note, int p_velocity);

    // A key going down or a button's control rising: what fires a command.
    bool isPress() const { return (kind == NoteOn || kind == ControlChange) && value > 0; }
    // "note 36 channel 1", "cc 20 channel 10"; channels count from 1 for the operator.
    QString describe() const;
    static QString kindWord(Kind p_kind);
    static Kind kindFromWord(const QString &p_word);
};

Q_DECLARE_METATYPE(MidiMessage)
