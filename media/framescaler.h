#pragma once

#include <QImage>
#include <QSize>
#include <QString>

struct AVFrame;
struct SwsContext;

// Turns decoded frames into RGB32 images with libswscale, in each frame's own
// matrix and range, scaled down to fit a bound. The scaler is kept while the
// frames keep their layout, so a run of frames costs one set-up. Not shared
// between threads.
class FrameScaler
{
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler &) = delete;
    FrameScaler &operator=(const FrameScaler &) = delete;

    // p_frame scaled down to fit p_bound, keeping its display aspect (an
    // invalid bound keeps the native size). Null, with errorString(), when
    // the scaler cannot take the frame.
    QImage scale(const AVFrame *p_frame, const QSize &p_bound);
    QString errorString() const { return m_error; }

private:
    struct Layout
    {
        int width = 0;
        int height = 0;
        int format = -1;
        int colorSpace = -1;
        int colorRange = -1;
        QSize target;
        bool operator==(const Layout &p_other) const;
    };

    bool prepare(const AVFrame *p_frame, const QSize &p_target);

    SwsContext *m_scaler = nullptr;
    Layout m_layout;
    QString m_error;
};
