/*
 * Asks a generator for a pad's thumbnail and passes the answers to the pad they belong to.
 * request() notes the generator's request id, and swapRequests() exchanges only these ids while
 * the generators stay where they are. An answer can therefore reach one object and belong to
 * another; target() finds the right one through the set of live objects.
 */
#include "cartwall/padthumbnails.h"

#include "cartwall/pad.h"
#include "media/thumbnailgenerator.h"

#include <QDebug>
#include <QSet>

#include <utility>

namespace {
// Objects enter in the constructor and leave in the destructor, so holderOf() does not meet a
// destroyed one.
QSet<PadThumbnails *> &liveAnswers()
{
    static QSet<PadThumbnails *> answers;
    return answers;
}
} // namespace

PadThumbnails::PadThumbnails(pad *owner, ThumbnailGenerator *p_generator)
    : m_pad(owner)
    , m_generator(p_generator)
{
    liveAnswers().insert(this);
    ThumbnailGenerator *generator = m_generator;
    // With the owner as context, Qt drops these connections when the pad is destroyed.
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

PadThumbnails::~PadThumbnails()
{
    liveAnswers().remove(this);
}

void PadThumbnails::swapRequests(PadThumbnails &p_one, PadThumbnails &p_other)
{
    std::swap(p_one.m_request, p_other.m_request);
}

PadThumbnails *PadThumbnails::holderOf(quint64 p_request)
{
    if (p_request == 0)
        return nullptr;
    for (PadThumbnails *candidate : std::as_const(liveAnswers())) {
        if (candidate->m_request == p_request)
            return candidate;
    }
    return nullptr;
}

QSize PadThumbnails::bound() const
{
    // What the pad paints, but never smaller than a sharp small thumbnail.
    const QSize painted = m_pad->size().expandedTo(QSize(pad::MinThumbnailWidth, pad::MinThumbnailHeight));
    // The bound is in device pixels: a painted size of 400 x 200 at a ratio of 1.5 gives 600 x
    // 300.
    return painted * m_pad->devicePixelRatioF();
}

void PadThumbnails::request()
{
    // The bound has to be set before the request starts, and the id is read after it so that
    // m_request names this request and not the one before.
    m_generator->setThumbnailBound(bound());
    m_generator->generateThumbnail(m_pad->filePath());
    m_request = m_generator->requestId();
}

void PadThumbnails::handOnPendingRequest()
{
    // Nothing to hand on when the generator is idle or still works for this object. Otherwise the
    // holder asks again through its own generator and no longer depends on this one.
    if (!m_generator->isActive() || m_request == m_generator->requestId())
        return;
    if (PadThumbnails *holder = holderOf(m_generator->requestId())) {
        qDebug() << "[THUMBNAIL] request handed on" << holder->m_pad << holder->m_pad->filePath();
        holder->request();
    }
}

pad *PadThumbnails::target(const QString &filePath) const
{
    // If A asked as 7 and B as 8, a swap leaves A with 8 and B with 7, so the answer to 7 from A's
    // generator goes to B. The path check drops an answer for a file the holder no longer has.
    const quint64 request = m_generator->requestId();
    const PadThumbnails *holder = m_request == request ? this : holderOf(request);
    return holder && holder->m_pad->filePath() == filePath ? holder->m_pad : nullptr;
}

void PadThumbnails::onReady(const QString &filePath, const QImage &image)
{
    // The overlay ends on the pad whose generator answered, while the image goes to the pad that
    // target() finds; after a swap these differ.
    m_pad->endLoadingOverlay({}, filePath);
    if (pad *p = target(filePath))
        p->showThumbnail({}, image);
}

void PadThumbnails::onError(const QString &filePath, const QString &error)
{
    qWarning() << "[THUMBNAIL]" << filePath << error;
    m_pad->endLoadingOverlay({}, filePath);
    if (pad *p = target(filePath))
        p->showThumbnailFailed({});
}

void PadThumbnails::onDuration(const QString &filePath, qlonglong duration)
{
    if (pad *p = target(filePath))
        p->takeDuration({}, duration);
}

void PadThumbnails::onFormat(const QString &filePath, const QSize &size)
{
    if (pad *p = target(filePath))
        p->takeVideoFormat({}, size);
}

void PadThumbnails::onProbed(const QString &filePath, int kind)
{
    if (pad *p = target(filePath))
        p->takeMediaKind({}, kind);
}
