#pragma once

// What the program player asks of the desk's record of the program source.
// The record lives above the playout core, with the pads it names.
class ProgramSourceRecord
{
public:
    // True for a playlist alternating over both decks.
    virtual bool isPlaylistCrossfadeRouting() const = 0;

protected:
    ~ProgramSourceRecord() = default;
};
