#pragma once

#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>

struct AVFrame;

// One decoded picture as the decoder left it: a reference to its planes in
// their own pixel format, with the colour metadata the shader needs. Copying
// adds a reference; nothing is converted or copied on the CPU.
class DecodedFrame
{
public:
    DecodedFrame() = default;
    // Takes a new reference to p_frame. p_time is on the engine's timeline
    // (loops add up), p_mediaTime is within the file, both in seconds.
    DecodedFrame(const AVFrame *p_frame, double p_time, double p_mediaTime, double p_duration,
                 int p_serial);

    bool isValid() const { return m_frame != nullptr; }
    const AVFrame *avFrame() const { return m_frame.get(); }

    QSize size() const;
    int pixelFormat() const;       // AVPixelFormat
    QString pixelFormatName() const;
    int planeCount() const;
    const uchar *planeData(int p_plane) const;
    int planeStride(int p_plane) const;
    QSize planeSize(int p_plane) const;
    int bitsPerComponent() const;  // significant bits of a sample: 8, 10, 12, 16
    bool hasAlpha() const;
    bool isSemiPlanar() const;     // chroma interleaved in one plane (NV12, P010, ...)

    int colorSpace() const;        // AVColorSpace, as the stream says
    int colorRange() const;        // AVColorRange
    int colorPrimaries() const;    // AVColorPrimaries
    int colorTransfer() const;     // AVColorTransferCharacteristic
    int chromaLocation() const;    // AVChromaLocation
    bool isInterlaced() const;
    bool isTopFieldFirst() const;

    double time() const { return m_time; }
    double mediaTime() const { return m_mediaTime; }
    double duration() const { return m_duration; }
    double endTime() const { return m_time + m_duration; }
    int serial() const { return m_serial; }

    // When the picture is due on the screen, in steady-clock nanoseconds
    // (steadyNowNs()), for a frame handed out ahead of its time; 0 for one
    // that is due as it comes.
    qint64 dueNs() const { return m_dueNs; }
    void setDueNs(qint64 p_dueNs) { m_dueNs = p_dueNs; }

    // What the picture's colours are multiplied by on air (a fade from or to
    // black): 1 shows it as it is, 0 is black.
    float brightness() const { return m_brightness; }
    void setBrightness(float p_brightness) { m_brightness = p_brightness; }

    static qint64 steadyNowNs();

private:
    std::shared_ptr<AVFrame> m_frame;
    double m_time = 0.0;
    double m_mediaTime = 0.0;
    double m_duration = 0.0;
    int m_serial = 0;
    qint64 m_dueNs = 0;
    float m_brightness = 1.0f;
};

Q_DECLARE_METATYPE(DecodedFrame)
