#include "thumbnailgenerator.h"

#include "videoframeconverter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
// Clips shorter than this are captured in their middle, longer ones at this position.
constexpr qint64 FixedCapturePositionMs = 5000;
constexpr qint64 ShortClipLimitMs = 10000;
// Without a frame or a position change for this long the decoder is taken as stalled.
constexpr int StallTimeoutMs = 10000;
constexpr int MaxRestarts = 1;
} // namespace

ThumbnailGenerator::ThumbnailGenerator(QObject *p_parent)
    : QObject(p_parent)
    , m_watchdog(new QTimer(this))
{
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(StallTimeoutMs);
    connect(m_watchdog, &QTimer::timeout, this, &ThumbnailGenerator::onStalled);
}

ThumbnailGenerator::~ThumbnailGenerator()
{
    // Stop decoding before the sink goes away. Stopping can report a status
    // change at once; the request is over and the owner may be half destroyed.
    m_active = false;
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->stop();
    }
}

void ThumbnailGenerator::ensurePlayer()
{
    if (m_player)
        return;
    // No audio output on purpose: the player stays silent and needs no device.
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);

    connect(m_player, &QMediaPlayer::durationChanged, this, &ThumbnailGenerator::onDurationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] {
        if (m_active)
            m_watchdog->start();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus p_status) { onMediaStatusChanged(int(p_status)); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error p_error, const QString &p_text) {
                onPlayerError(int(p_error), p_text);
            });
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &ThumbnailGenerator::onVideoFrameChanged);
}

void ThumbnailGenerator::scheduleRelease()
{
    // Queued: the request may end inside one of the player's own signals.
    if (m_player)
        QMetaObject::invokeMethod(this, &ThumbnailGenerator::releasePlayer, Qt::QueuedConnection);
}

void ThumbnailGenerator::releasePlayer()
{
    if (m_active || !m_player)
        return;
    qDebug() << "THUMBNAIL: decoder released" << m_filePath;
    // The player goes first: its media threads stop before the sink they feed.
    delete m_player;
    m_player = nullptr;
    delete m_sink;
    m_sink = nullptr;
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void ThumbnailGenerator::generateThumbnail(const QString &p_filePath)
{
    if (p_filePath.isEmpty())
        return;

    m_active = false;
    m_playing = false;
    m_filePath = p_filePath;
    m_capturePosition = 0;
    m_videoFormat = QSize();
    m_durationReported = false;
    m_restarts = 0;
    m_watchdog->stop();
    if (m_player) {
        m_player->stop();
        // Frames of the previous file still queued for us must not be taken for this one.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }

    qDebug() << ">>> THUMBNAIL REQUEST:" << m_filePath;
    if (!QFileInfo::exists(m_filePath)) {
        fail(tr("File does not exist"));
        return;
    }

    const QMimeType mime = QMimeDatabase().mimeTypeForFile(m_filePath, QMimeDatabase::MatchContent);
    qDebug() << "THUMBNAIL: MIME type =" << mime.name();
    if (mime.name().startsWith(QLatin1String("image/")))
        loadPicture();
    else if (mime.name().startsWith(QLatin1String("video/")))
        startVideo();
    else
        fail(tr("Unsupported media type: %1").arg(mime.name()));
}

void ThumbnailGenerator::loadPicture()
{
    QImageReader reader(m_filePath);
    // The content decides, as it did for the MIME type, not the file name.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "THUMBNAIL: unable to load image" << m_filePath << reader.errorString();
        fail(tr("Unable to load image"));
        return;
    }
    qDebug() << "THUMBNAIL: picture loaded" << image.size();
    scheduleRelease();
    emit thumbnailReady(m_filePath, image);
}

void ThumbnailGenerator::startVideo()
{
    ensurePlayer();
    m_active = true;
    loadSource();
}

void ThumbnailGenerator::loadSource()
{
    m_watchdog->start();
    const QUrl url = QUrl::fromLocalFile(m_filePath);
    // The player ignores a source it already holds, so a repeated request reloads it.
    if (m_player->source() == url)
        m_player->setSource(QUrl());
    m_player->setSource(url);
}

void ThumbnailGenerator::onDurationChanged(qint64 p_duration)
{
    if (!m_active || p_duration <= 0)
        return;
    m_capturePosition = p_duration < ShortClipLimitMs ? p_duration / 2 : FixedCapturePositionMs;
    qDebug() << "THUMBNAIL: duration =" << p_duration << "capture position =" << m_capturePosition;
    if (!m_durationReported) {
        m_durationReported = true;
        emit thumbnailDurationReady(m_filePath, p_duration);
    }
    // A duration that arrives after playback started still moves the capture point.
    if (m_playing && m_player->position() < m_capturePosition)
        m_player->setPosition(m_capturePosition);
}

void ThumbnailGenerator::onMediaStatusChanged(int p_status)
{
    if (!m_active)
        return;
    switch (QMediaPlayer::MediaStatus(p_status)) {
    case QMediaPlayer::InvalidMedia:
        fail(tr("Unable to decode video"));
        break;
    case QMediaPlayer::LoadedMedia:
        if (!m_playing)
            onMediaLoaded();
        break;
    case QMediaPlayer::EndOfMedia:
        // Played out without a usable frame: end the request instead of waiting forever.
        qWarning() << "THUMBNAIL: end of media before a frame was captured" << m_filePath;
        fail(tr("Unable to decode video"));
        break;
    default:
        break;
    }
}

void ThumbnailGenerator::onMediaLoaded()
{
    const QMediaMetaData metaData = m_player->metaData();
    const QVariant resolution = metaData.value(QMediaMetaData::Resolution);
    qDebug() << "MEDIA RESOLUTION:" << resolution;
    QStringList entries;
    for (const QMediaMetaData::Key key : metaData.keys())
        entries << QMediaMetaData::metaDataKeyToString(key) + QLatin1Char('=') + metaData.stringValue(key);
    qDebug() << "MEDIA METADATA:" << entries;

    QSize size = resolution.toSize();
    if (!size.isValid()) {
        // Some backends only describe the resolution on the video track.
        const auto tracks = m_player->videoTracks();
        const int track = std::max(0, m_player->activeVideoTrack());
        if (track < tracks.size())
            size = tracks.at(track).value(QMediaMetaData::Resolution).toSize();
    }
    if (size.isValid() && !size.isEmpty() && !m_videoFormat.isValid()) {
        m_videoFormat = size;
        emit videoFormatReady(m_filePath, size);
    }
    if (!m_active)
        return;

    m_playing = true;
    m_watchdog->start();
    m_player->setPosition(m_capturePosition);
    m_player->play();
}

void ThumbnailGenerator::onStalled()
{
    if (!m_active)
        return;
    if (m_restarts >= MaxRestarts) {
        qWarning() << "THUMBNAIL: decoder stalled again, giving up" << m_filePath;
        fail(tr("Unable to decode video"));
        return;
    }
    ++m_restarts;
    qWarning() << "THUMBNAIL: decoder stalled, reloading" << m_filePath;
    m_playing = false;
    m_player->stop();
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    loadSource();
}

void ThumbnailGenerator::onPlayerError(int p_error, const QString &p_errorString)
{
    if (!m_active || p_error == int(QMediaPlayer::NoError))
        return;
    qWarning() << "THUMBNAIL: player error" << p_error << p_errorString << m_filePath;
    fail(tr("Unable to decode video"));
}

void ThumbnailGenerator::onVideoFrameChanged(const QVideoFrame &p_frame)
{
    if (!m_active || !m_playing || !p_frame.isValid())
        return;
    m_watchdog->start();
    if (m_capturePosition > 0 && m_player->position() < m_capturePosition)
        return;

    qDebug() << "THUMBNAIL: frame" << p_frame.pixelFormat() << p_frame.size() << "at"
             << m_player->position() << "ms";
    const QImage image = VideoFrameConverter::toImage(p_frame);
    if (image.isNull()) {
        fail(tr("Unable to convert video frame"));
        return;
    }
    capture(image);
}

void ThumbnailGenerator::capture(const QImage &p_image)
{
    const QImage copy = p_image.copy();
    if (!m_videoFormat.isValid()) {
        // No resolution in the metadata: the decoded frame tells it.
        m_videoFormat = copy.size();
        emit videoFormatReady(m_filePath, m_videoFormat);
    }
    m_active = false;
    m_playing = false;
    m_watchdog->stop();
    m_player->stop();
    scheduleRelease();
    emit thumbnailReady(m_filePath, copy);
}

void ThumbnailGenerator::fail(const QString &p_error)
{
    qWarning() << "THUMBNAIL ERROR:" << m_filePath << p_error;
    m_active = false;
    m_playing = false;
    m_watchdog->stop();
    if (m_player)
        m_player->stop();
    scheduleRelease();
    emit thumbnailError(m_filePath, p_error);
}
