#pragma once

#include <QString>
#include <QtGlobal>

// Timecodes an operator types for in and out points: "HH:MM:SS:FF" (frames
// at the clip's rate), "HH:MM:SS.mmm", "MM:SS" or plain seconds. A frame
// number becomes the time its frame starts, so a point falls on a frame.
class CueTimecode
{
public:
    static constexpr double DefaultFrameRate = 25.0;

    // Milliseconds, or -1 when p_text is not a timecode (an empty text is 0).
    static qint64 parseMs(const QString &p_text, double p_frameRate = DefaultFrameRate);
    // "HH:MM:SS:FF" of the frame that starts at or before p_ms.
    static QString format(qint64 p_ms, double p_frameRate = DefaultFrameRate);
};
