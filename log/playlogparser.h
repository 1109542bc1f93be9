#pragma once

#include <QColor>
#include <QString>

// How a play-log line is coloured in the viewer; the first matching rule wins.
enum class PlayLogTone : quint8 { Plain, Hover, PreIdentification, Stop, End, Play };

// One line of the play log as the viewer shows it.
struct PlayLogEntry
{
    QString timestamp;
    QString type;
    QString action;
    PlayLogTone tone = PlayLogTone::Plain;
    // PLAYING, STOPPED and ENDED lines; the others are shown only on request.
    bool onAir = false;
};

// Turns the text lines of the play log into viewer entries.
class PlayLogParser
{
public:
    // False for a line that is blank or has fewer than three tab-separated fields.
    static bool parseLine(const QString &p_line, PlayLogEntry *p_entry);

    static PlayLogTone toneOf(const QString &p_type, const QString &p_action);
    // Invalid for the plain tone: the view keeps its own text colour.
    static QColor colourOf(PlayLogTone p_tone);
    static bool isOnAirAction(const QString &p_action);
};
