#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

struct MediaInfo;

// Extracts what a pad shows about a file before it plays: a still image, the
// duration and the native resolution. The work runs on the shared thumbnail
// queue; answers arrive on the GUI thread. Each request ends with exactly one
// thumbnailReady or thumbnailError, within the decode deadline once its work
// has started; a new request replaces a running one.
class ThumbnailGenerator : public QObject
{
    Q_OBJECT

public:
    // Reading and decoding one file may take this long before the request fails.
    static constexpr int DecodeDeadlineMs = 10000;

    explicit ThumbnailGenerator(QObject *p_parent = nullptr);
    ~ThumbnailGenerator() override;

    void generateThumbnail(const QString &p_filePath);
    // Thumbnails are scaled down to fit this size (an invalid size keeps the native size).
    void setThumbnailBound(const QSize &p_bound) { m_bound = p_bound; }
    QSize thumbnailBound() const { return m_bound; }
    // The deadline of the requests made from now on (DecodeDeadlineMs unless set).
    void setDecodeDeadline(int p_ms) { m_decodeDeadlineMs = p_ms; }
    int decodeDeadlineMs() const { return m_decodeDeadlineMs; }

    QString filePath() const { return m_filePath; }
    // Identifies the current request among those of all generators (0: none yet).
    quint64 requestId() const { return m_requestId; }
    qint64 capturePosition() const { return m_capturePosition; }
    bool isActive() const { return m_active; }
    QSize videoFormat() const { return m_videoFormat; }

    // Middle of clips shorter than 10 s, otherwise the fifth second; 0 without a duration.
    static qint64 capturePositionFor(qint64 p_durationMs);

signals:
    void thumbnailReady(QString filePath, QImage image);
    void thumbnailDurationReady(QString filePath, qlonglong duration);
    void thumbnailError(QString filePath, QString error);
    void videoFormatReady(QString filePath, QSize size);
    // What the file holds (a MediaInfo::Kind), before the request ends.
    void mediaProbed(QString filePath, int kind);

private:
    friend class ThumbnailJob;
    friend class ThumbnailQueue;

    void endRequest();
    void onProbed(const MediaInfo &p_info);
    void onPictureRead(const QSize &p_nativeSize, const QImage &p_image);
    void onFrameDecoded(const QImage &p_image);
    void reportFormat(const QSize &p_size);
    void fail(const QString &p_error);

    QString m_filePath;
    quint64 m_requestId = 0;
    QSize m_bound;
    int m_decodeDeadlineMs = DecodeDeadlineMs;
    qint64 m_capturePosition = 0;
    bool m_active = false;
    QSize m_videoFormat;
};
