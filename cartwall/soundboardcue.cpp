// Pre-roll of the hovered pad: after the pointer has rested on a pad for the
// pre-identification time, the board asks for what its click would put on
// deck A to be cued; leaving the pad, or entering another one, drops it.

#include "cartwall/pad.h"
#include "cartwall/soundboard.h"

#include <QDebug>
#include <QTimer>

void SoundBoard::setUpHoverCue()
{
    m_hoverCueTimer = new QTimer(this);
    m_hoverCueTimer->setSingleShot(true);
    m_hoverCueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_hoverCueTimer, &QTimer::timeout, this, &SoundBoard::onHoverCueTimeout);
}

void SoundBoard::armHoverCue()
{
    m_hoverCueTimer->start(int(HoverLogThresholdMs));
}

// The hover clock decides, as it does for the hover log: a pad is cued
// exactly when its hover would be logged with its time.
void SoundBoard::onHoverCueTimeout()
{
    if (!m_preIdReady || !m_hoveredPad)
        return;
    const qint64 elapsed = hoverElapsedMs();
    if (elapsed < HoverLogThresholdMs) {
        m_hoverCueTimer->start(int(qMax<qint64>(1, HoverLogThresholdMs - elapsed)));
        return;
    }
    const QString path = hoverCuePath(m_hoveredPad);
    if (path.isEmpty())
        return;
    m_cuePad = m_hoveredPad;
    m_cuePath = path;
    qDebug() << ">>> HOVER CUE:" << "pad =" << m_cuePad.data() << "path =" << path << "after" << elapsed << "ms";
    emit padCueRequested(m_cuePad, path);
}

void SoundBoard::dropHoverCue()
{
    m_hoverCueTimer->stop();
    if (m_cuePath.isEmpty())
        return;
    pad *source = m_cuePad.data();
    const QString path = m_cuePath;
    m_cuePad = nullptr;
    m_cuePath.clear();
    qDebug() << ">>> HOVER CUE DROPPED:" << "pad =" << source << "path =" << path;
    emit padCueDropped(source, path);
}

// What a click on p puts on deck A, when it is worth pre-rolling: a playlist
// starts from its first entry; pictures, empty pads, previews and the pad on
// air are not cued.
QString SoundBoard::hoverCuePath(const pad *p) const
{
    const char *refusal = nullptr;
    QString path = p->filePath();
    if (!p->hasMedia() || path.isEmpty())
        refusal = "empty";
    else if (p->isPreviewMode())
        refusal = "preview";
    else if (p->ownsProgram())
        refusal = "on air";
    else if (const BoardPlaylist *playlist = playlistOf(p)) {
        const pad *first = playlist->entries.isEmpty() ? nullptr : resolveEntry(playlist->entries.first());
        path = playlist->entries.isEmpty() ? QString() : playlist->entries.first().filePath;
        if (!first || first->isImage() || path.isEmpty())
            refusal = "playlist starts with a picture or a missing entry";
    } else if (p->isImage())
        refusal = "picture";
    if (!refusal)
        return path;
    qDebug() << ">>> HOVER CUE: not cued," << refusal << "pad =" << p << "path =" << p->filePath();
    return {};
}
