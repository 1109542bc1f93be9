#pragma once

#include <QSize>

#include <memory>
#include <vector>

// One program picture read back for the encoders: RGBA rows top first, or
// no pixels when the refresh kept the picture before it.
struct RecorderVideoFrame
{
    std::shared_ptr<const std::vector<unsigned char>> pixels;
    QSize size;
    int rowPitch = 0;
    qint64 timeNs = 0;
    qint64 periodNs = 0;

    bool repeatsPrevious() const { return !pixels; }
};

// A block of the program's sound, interleaved float.
struct RecorderSoundBlock
{
    std::vector<float> samples;
    int channels = 0;
    int sampleRate = 0;
    qint64 timeNs = 0;
};

// Where read-back pictures go: any thread, never blocks.
class RecorderVideoSink
{
public:
    virtual ~RecorderVideoSink() = default;
    virtual void pushVideo(const RecorderVideoFrame &p_frame) = 0;
};
