#pragma once

#include "playout/playrange.h"

#include <QString>
#include <QtGlobal>

// What a pad does with its file beyond playing it whole: where it starts and
// ends, how picture and sound fade, its level and what stays on air at the
// end. The default value plays the file as it always did, so a project that
// never set any of it keeps its stored form.
struct PadCueSettings
{
    // Loop is the pad's own loop switch; these are the choices without it.
    enum class EndAction { Hold, Black };

    static constexpr int MinGainTenthsDb = -400;
    static constexpr int MaxGainTenthsDb = 120;
    static constexpr int MaxFadeMs = 60 * 1000;

    QString title;          // empty: the pad shows its file name
    qint64 inMs = 0;        // 0: from the first frame
    qint64 outMs = 0;       // 0 or less: to the end of the file
    int fadeInMs = 0;
    int fadeOutMs = 0;
    int gainTenthsDb = 0;   // -400 .. +120 (-40 dB .. +12 dB)
    EndAction endAction = EndAction::Hold;

    bool isDefault() const { return *this == PadCueSettings(); }
    // In or out point set: the pad plays part of its file.
    bool isTrimmed() const { return inMs > 0 || outMs > 0; }
    // How a deck plays the pad's file with these settings.
    PlayRange playRange() const;
    // The played length of a file of p_fileMs (0: unknown stays unknown).
    qint64 playedDurationMs(qint64 p_fileMs) const;
    // The out point within a file of p_fileMs, or p_fileMs when none is set.
    qint64 effectiveOutMs(qint64 p_fileMs) const;
    double gainDb() const { return gainTenthsDb / 10.0; }
    double linearGain() const;
    // Values brought into their ranges: negative times to 0, the gain to its bounds.
    PadCueSettings bounded() const;

    static QString endActionText(EndAction p_action);
    static EndAction endActionFromText(const QString &p_text, bool *p_ok = nullptr);

    bool operator==(const PadCueSettings &p_other) const;
    bool operator!=(const PadCueSettings &p_other) const { return !(*this == p_other); }
};
