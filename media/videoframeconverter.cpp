#include "videoframeconverter.h"

#include <QVideoFrame>

bool VideoFrameConverter::supports(int)
{
    return false;
}

QImage VideoFrameConverter::toImage(const QVideoFrame &)
{
    return QImage();
}
