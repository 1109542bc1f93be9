#pragma once

#include <QIcon>
#include <QString>

// The pads' resource icons, each loaded once: a QIcon made from an SVG file
// looks the file's type up and parses it, and a board creates fifty pads of
// four icons each.
class PadIcons
{
public:
    static QIcon icon(const QString &p_resource);
};
