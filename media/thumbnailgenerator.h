#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

class QMediaPlayer;
class QTimer;
class QVideoSink;
class QVideoFrame;

// Extracts what a pad shows about a file before it plays: a still image, the
// duration and the native video resolution. Pictures are read directly; videos
// are decoded by a private, silent player up to the capture position.
// Each request ends with exactly one thumbnailReady or thumbnailError; a new
// request replaces a running one.
class ThumbnailGenerator : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailGenerator(QObject *p_parent = nullptr);
    ~ThumbnailGenerator() override;

    void generateThumbnail(const QString &p_filePath);

    QString filePath() const { return m_filePath; }
    qint64 capturePosition() const { return m_capturePosition; }
    bool isActive() const { return m_active; }
    QSize videoFormat() const { return m_videoFormat; }

signals:
    void thumbnailReady(QString filePath, QImage image);
    void thumbnailDurationReady(QString filePath, qlonglong duration);
    void thumbnailError(QString filePath, QString error);
    void videoFormatReady(QString filePath, QSize size);

private:
    void ensurePlayer();
    void scheduleRelease();
    void releasePlayer();
    void startVideo();
    void loadSource();
    void onStalled();
    void loadPicture();
    void onDurationChanged(qint64 p_duration);
    void onMediaStatusChanged(int p_status);
    void onMediaLoaded();
    void onPlayerError(int p_error, const QString &p_errorString);
    void onVideoFrameChanged(const QVideoFrame &p_frame);
    void capture(const QImage &p_image);
    void fail(const QString &p_error);

    // Created for a video request and released when it ends: a stopped
    // player keeps its decoder threads and buffers, and a board has many pads.
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QString m_filePath;
    qint64 m_capturePosition = 0;
    bool m_active = false;
    // Playback was started for the current request; earlier frames are stale.
    bool m_playing = false;
    QSize m_videoFormat;
    bool m_durationReported = false;
    // Restarts the decoder once when it stops making progress, then gives up.
    QTimer *m_watchdog = nullptr;
    int m_restarts = 0;
};
