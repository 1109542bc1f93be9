#pragma once

#include "media/decodedframe.h"
#include "media/framescaler.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>

// Turns the preview's decoded frames into small images on a worker thread, so
// the GUI thread only puts them on the label. One frame is scaled at a time;
// frames that arrive meanwhile replace one another, so a slow machine shows
// fewer pictures instead of falling behind.
class PreviewFrameScaler : public QObject
{
    Q_OBJECT

public:
    explicit PreviewFrameScaler(const QSize &p_bound, QObject *p_parent = nullptr);
    ~PreviewFrameScaler() override;

    // Scales p_frame; imageReady with the same tag follows on this object's thread.
    void scale(const DecodedFrame &p_frame, int p_tag);
    // Frames replaced by a newer one before their turn.
    int skipped() const { return m_skipped; }

signals:
    // A null image when the frame could not be converted; p_mediaTime is
    // the frame's time within its file, in seconds.
    void imageReady(const QImage &p_image, int p_tag, double p_mediaTime);

private:
    void start(const DecodedFrame &p_frame, int p_tag);
    void finished(const QImage &p_image, const QString &p_error, int p_tag, double p_mediaTime);

    const QSize m_bound;
    FrameScaler m_scaler; // used by one job at a time
    QThreadPool m_pool;
    DecodedFrame m_pending;
    int m_pendingTag = 0;
    int m_warnedTag = -1;
    int m_skipped = 0;
    bool m_busy = false;
};
