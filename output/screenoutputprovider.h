#pragma once

#include "output/outputprovider.h"

// Outputs from Qt's screens: one entry per screen, the connector read from the
// screen's output name, the display name from its manufacturer and model.
class ScreenOutputProvider : public OutputProvider
{
public:
    QList<OutputInfo> outputs() const override;

    // "HDMI-A-1" -> "HDMI", "DP-2" -> "DisplayPort", "eDP-1" -> "Internal Display", ...
    static QString connectorForOutputName(const QString &p_name);
    // Manufacturer and model joined, empty when the system reports neither.
    static QString displayNameOf(const QString &p_manufacturer, const QString &p_model);
};
