#include "thumbnailgenerator.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

ThumbnailGenerator::ThumbnailGenerator(QObject *p_parent)
    : QObject(p_parent)
{
}

ThumbnailGenerator::~ThumbnailGenerator() = default;

void ThumbnailGenerator::generateThumbnail(const QString &) {}
void ThumbnailGenerator::onDurationChanged(qint64) {}
void ThumbnailGenerator::onMediaStatusChanged(int) {}
void ThumbnailGenerator::onVideoFrameChanged(const QVideoFrame &) {}
void ThumbnailGenerator::loadPicture() {}
void ThumbnailGenerator::fail(const QString &) {}
