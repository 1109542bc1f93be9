#pragma once

#include "remote/midimessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Which control of one controller runs which desk command. A command is the
// remote control's JSON command object ({"command":"fire","board":0,...}).
// Single bindings come first; the grid, when on, maps a block of notes onto
// the pads of the board shown. Kept in the user settings per controller name.
class MidiMapping
{
public:
    struct Binding
    {
        MidiMessage::Kind kind = MidiMessage::NoteOn;
        int channel = 0;
        int number = 0;
        QJsonObject command;
    };

    struct Grid
    {
        bool enabled = false;
        int channel = 0;
        int firstNote = 36;
        int rows = 8;
        int columns = 8;
        // Notes from one row's start to the next's.
        int rowStep = 8;
        // The first note is the bottom-left key (most grids), else the top-left.
        bool bottomUp = true;
    };

    QList<Binding> bindings;
    Grid grid;

    // The command a press runs; empty when the control is not mapped.
    QJsonObject commandFor(const MidiMessage &p_message, int p_currentBoard) const;
    // Replaces any binding of the same control.
    void bind(const Binding &p_binding);
    // The grid's note for a cell, or -1 outside the grid.
    int gridNote(int p_row, int p_column) const;

    QJsonObject toJson() const;
    static MidiMapping fromJson(const QJsonObject &p_json);
    static MidiMapping load(const QString &p_controller);
    void save(const QString &p_controller) const;
    bool operator==(const MidiMapping &p_other) const { return toJson() == p_other.toJson(); }

private:
    static QString settingsKey(const QString &p_controller);
};
