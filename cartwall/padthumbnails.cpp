/*
 * Links a pad to its ThumbnailGenerator: a request goes out for the pad's file, and signals bring
 * back the image, an error, the duration, the frame size and the media kind. Each answer passes
 * through target(), which looks for the pad whose stored request id equals the generator's current
 * one, so content that changed pads while loading still gets its results. The results are written
 * into the pad found there, which need not be the owner.
 */
#include "cartwall/padthumbnails.h"

#include "cartwall/pad.h"
#include "cartwall/padcontrols.h"
#include "media/thumbnailgenerator.h"

#include <QDebug>

// The owner is the context object of each connection, so Qt cuts them when that pad is destroyed.
// The pad's m_thumbnails must be set before this runs.
PadThumbnails::PadThumbnails(pad *owner)
    : m_pad(owner)
{
    ThumbnailGenerator *generator = owner->m_thumbnails;
    QObject::connect(generator, &ThumbnailGenerator::thumbnailReady, owner,
                     [this](const QString &p_path, const QImage &p_image) { onReady(p_path, p_image); });
    QObject::connect(generator, &ThumbnailGenerator::thumbnailError, owner,
                     [this](const QString &p_path, const QString &p_error) { onError(p_path, p_error); });
    QObject::connect(generator, &ThumbnailGenerator::thumbnailDurationReady, owner,
                     [this](const QString &p_path, qlonglong p_duration) { onDuration(p_path, p_duration); });
    QObject::connect(generator, &ThumbnailGenerator::videoFormatReady, owner,
                     [this](const QString &p_path, const QSize &p_size) { onFormat(p_path, p_size); });
    QObject::connect(generator, &ThumbnailGenerator::mediaProbed, owner,
                     [this](const QString &p_path, int p_kind) { onProbed(p_path, p_kind); });
}

QSize PadThumbnails::bound() const
{
    // What the pad paints, but never smaller than a sharp small thumbnail.
    const QSize painted = m_pad->size().expandedTo(QSize(pad::MinThumbnailWidth, pad::MinThumbnailHeight));
    // Turns logical into device pixels: 200 x 100 at a ratio of 1.5 asks for 300 x 150.
    return painted * m_pad->devicePixelRatioF();
}

void PadThumbnails::request()
{
    ThumbnailGenerator *generator = m_pad->m_thumbnails;
    generator->setThumbnailBound(bound());
    generator->generateThumbnail(m_pad->m_filePath);
    // Read after the request is made, because target() later compares this id with the generator's
    // current one.
    m_pad->m_thumbnailRequest = generator->requestId();
}

void PadThumbnails::handOnPendingRequest()
{
    const ThumbnailGenerator *generator = m_pad->m_thumbnails;
    // An idle generator has nothing to hand on, and equal ids mean the request still belongs to
    // this pad.
    if (!generator->isActive() || m_pad->m_thumbnailRequest == generator->requestId())
        return;
    if (pad *holder = pad::holderOfThumbnailRequest(generator->requestId())) {
        qDebug() << "[THUMBNAIL] request handed on" << holder << holder->m_filePath;
        holder->m_thumbnailAnswers->request();
    }
}

pad *PadThumbnails::target(const QString &filePath) const
{
    const quint64 request = m_pad->m_thumbnails->requestId();
    pad *holder = m_pad->m_thumbnailRequest == request ? m_pad : pad::holderOfThumbnailRequest(request);
    // The path must match as well, so an answer for a file the holder has since replaced is
    // dropped.
    return holder && holder->m_filePath == filePath ? holder : nullptr;
}

void PadThumbnails::onReady(const QString &filePath, const QImage &image)
{
    // Released before the lookup, so it happens even when no pad takes the image.
    m_pad->releaseLoadingOverlay(filePath);
    if (pad *p = target(filePath))
        show(p, image);
}

void PadThumbnails::show(pad *p, const QImage &image)
{
    p->m_thumbnail = image;
    // The thumbnail is scaled to what the pad paints; its size is the source's.
    p->m_thumbnailSize = p->m_videoSize.isValid() ? p->m_videoSize : image.size();
    p->m_thumbnailLoaded = true;
    p->m_thumbnailFailed = false;
    if (p->m_isImage)
        p->m_stillImage = image;
    qDebug() << ">>> THUMBNAIL LOADED - updating button text" << p << p->m_filePath << image.size();
    p->m_controls->refreshButtonText();
    p->update();
}

void PadThumbnails::onError(const QString &filePath, const QString &error)
{
    qWarning() << "[THUMBNAIL]" << filePath << error;
    m_pad->releaseLoadingOverlay(filePath);
    if (pad *p = target(filePath)) {
        p->m_thumbnailFailed = true;
        p->m_controls->refreshButtonText();
        p->update();
    }
}

void PadThumbnails::onDuration(const QString &filePath, qlonglong duration)
{
    if (pad *p = target(filePath)) {
        p->m_controls->setDuration(duration);
        p->update();
    }
}

void PadThumbnails::onFormat(const QString &filePath, const QSize &size)
{
    if (pad *p = target(filePath)) {
        // If this arrives before the image, show() uses it for m_thumbnailSize instead of the
        // scaled image's size.
        p->m_videoSize = size;
        emit p->mediaContentChanged();
    }
}

void PadThumbnails::onProbed(const QString &filePath, int kind)
{
    pad *p = target(filePath);
    if (!p || !p->m_hasMedia)
        return;
    const pad::MediaType before = p->m_mediaType;
    p->applyMediaKind(kind);
    qDebug() << "PAD MEDIA PROBED:" << filePath << "mediaType =" << int(before) << "->" << int(p->m_mediaType);
    // An unchanged type needs no refresh, and listeners get no mediaContentChanged for it.
    if (p->m_mediaType == before)
        return;
    p->m_controls->onTick();
    p->refreshAll();
    emit p->mediaContentChanged();
}
