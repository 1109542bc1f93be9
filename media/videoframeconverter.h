#pragma once

#include <QImage>

class QVideoFrame;

// Turns decoded video frames into images with our own conversions: the
// library's generic conversion crashes on some planar formats, so only the
// formats handled here are converted and anything else is refused.
class VideoFrameConverter
{
public:
    // True when toImage() can convert frames of this pixel format (an int
    // holding a QVideoFrameFormat::PixelFormat).
    static bool supports(int p_pixelFormat);
    // Maps the frame read-only, converts and unmaps. Returns a null image, with
    // a warning, for unsupported formats or frames that cannot be mapped.
    static QImage toImage(const QVideoFrame &p_frame);
};
