#pragma once

#include "cartwall/soundboard.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>

// Plain content of a project file, free of widgets: the file is parsed into
// this first and only a complete, well-formed file reaches the boards.

struct ProjectButton
{
    int row = 0;       // 0-based
    int column = 0;    // 0-based
    QString filePath;
    QColor color;      // invalid: keep the pad's own colour
    int shortcutKey = Qt::Key_unknown;
    bool loop = false;
    PadCueSettings cue;
};

struct ProjectBoard
{
    QString name;
    int rows = 0;
    int columns = 0;
    QColor color;      // invalid: keep the default tab colour
    QList<ProjectButton> buttons;
    QList<BoardPlaylist> playlists;
    // Indices of playlists whose key and loop the file does not hold (older files).
    QList<int> playlistsWithoutSettings;
};

// The stored fields of the chosen program output.
struct ProjectOutput
{
    QString connector;
    QString displayName;
    QString format;
    QString adaptation;
    // The screen's own name and its top left corner; empty in older files.
    QString screenName;
    QPoint position;
    bool hasPosition = false;
};

struct ProjectDocument
{
    QString name;
    QList<ProjectBoard> boards;
    bool hasOutput = false;
    ProjectOutput output;
};
