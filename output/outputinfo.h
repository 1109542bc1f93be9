#pragma once

#include <QMetaType>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <QString>

// One detected display output. The screen is guarded: when Qt removes the
// screen, every record that names it sees null instead of a dangling pointer.
struct OutputInfo
{
    QString connector;
    QString displayName;
    // The screen's own name ("HDMI-2"): tells apart two outputs with the same
    // connector and no monitor name.
    QString screenName;
    QSize size;
    QPoint position;
    QPointer<QScreen> screen;
    bool connected = false;
};

Q_DECLARE_METATYPE(OutputInfo)
