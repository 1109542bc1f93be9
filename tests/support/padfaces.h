#pragma once

#include "cartwall/pad.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>

// What a pad shows and what it wrote, read the way the operator would.
namespace PadFaces {

inline QString infoText(pad &p_pad)
{
    auto *label = p_pad.findChild<QLabel *>(QStringLiteral("infoLabel"));
    return label ? label->text() : QString();
}

inline QPushButton *button(pad &p_pad)
{
    return p_pad.findChild<QPushButton *>(QStringLiteral("button"));
}

inline QString readPlayLog(const TestEnvironment &p_env)
{
    QFile file(p_env.dataFolderPath() + QStringLiteral("/OrinexTaliverCoVideoPlayer.log"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace PadFaces
