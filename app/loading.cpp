/*
 * Draws an animated busy overlay whose visibility follows a request counter. startLoading and
 * requestLoading each add a request, and each needs one matching finishLoading. Two single-shot
 * timers delay showing and hiding, while a third turns the ring. m_visible tells whether the
 * overlay counts as shown, including the time it lingers after the last release.
 */
#include "loading.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {
const QColor kAccent(245, 73, 39);
}

Loading::Loading(QWidget *parent)
    : QWidget(parent)
    , m_animationTimer(new QTimer(this))
    , m_showDelayTimer(new QTimer(this))
    , m_hideDelayTimer(new QTimer(this))
{
    // The veil must never take clicks: the widgets below stay usable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lets the widgets below show through the half-transparent veil.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);

    m_animationTimer->setInterval(kAnimationIntervalMs);
    connect(m_animationTimer, &QTimer::timeout, this, &Loading::animate);

    m_showDelayTimer->setInterval(kShowDelayMs);
    m_showDelayTimer->setSingleShot(true);
    connect(m_showDelayTimer, &QTimer::timeout, this, &Loading::showDelayed);

    m_hideDelayTimer->setInterval(kHideDelayMs);
    m_hideDelayTimer->setSingleShot(true);
    connect(m_hideDelayTimer, &QTimer::timeout, this, &Loading::hideLoading);

    hide();
}

void Loading::startLoading()
{
    ++m_requestCount;
    // Both delays are cancelled: a pending hide belongs to earlier requests, and a pending show is
    // overtaken by showing now.
    m_hideDelayTimer->stop();
    m_showDelayTimer->stop();
    m_visible = true;
    m_angle = 0;
    qDebug() << ">>> LOADING STARTED" << "requests:" << m_requestCount;
    show();
    raise();
    // Paints before returning, since update would wait for the event loop, which a long load in
    // the caller may hold up.
    repaint();
    if (!m_animationTimer->isActive())
        m_animationTimer->start();
}

void Loading::requestLoading()
{
    ++m_requestCount;
    m_hideDelayTimer->stop();
    // With an earlier request open, the overlay is already up or its show delay is running. If it
    // is only lingering, stopping the hide timer above keeps it up.
    if (m_requestCount > 1 || m_visible)
        return;
    m_angle = 0;
    m_animationTimer->stop();
    m_showDelayTimer->start();
    qDebug() << "LOADING: request, showing after" << kShowDelayMs << "ms";
}

void Loading::showDelayed()
{
    if (m_requestCount <= 0)
        return;
    m_visible = true;
    qDebug() << ">>> LOADING SHOWN" << "requests:" << m_requestCount;
    show();
    raise();
    m_animationTimer->start();
    update();
}

void Loading::finishLoading()
{
    // A surplus release is ignored, so the count never goes negative.
    if (m_requestCount == 0)
        return;
    --m_requestCount;
    if (m_requestCount > 0)
        return;
    // Work finished within the show delay never brings up the overlay.
    m_showDelayTimer->stop();
    if (m_visible)
        m_hideDelayTimer->start();
}

void Loading::hideLoading()
{
    // Guards a hide that arrives while requests are open, as this slot can also be called
    // directly.
    if (m_requestCount != 0)
        return;
    m_visible = false;
    m_animationTimer->stop();
    hide();
    qDebug() << ">>> LOADING HIDDEN";
}

void Loading::animate()
{
    if (m_requestCount > 0 && m_visible) {
        // At 12 degrees every 40 ms, a full turn takes 30 steps, about 1.2 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    }
}

void Loading::paintEvent(QPaintEvent *p_event)
{
    Q_UNUSED(p_event)
    if (!m_visible)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(8, 14, 24, 150));

    // One hundredth of the shorter side, so the drawing scales with the widget: 1000 by 800 gives
    // a unit of 8 and dots of 9.6 pixels.
    const qreal unit = std::min(width(), height()) / 100.0;
    const qreal dot = 1.2 * unit;
    paintDots(painter, unit, dot);
    paintText(painter, unit, dot);
}

void Loading::paintDots(QPainter &p_painter, qreal p_unit, qreal p_dot)
{
    p_painter.translate(width() / 2.0, height() / 2.0);
    p_painter.rotate(m_angle);
    p_painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        QColor colour = kAccent;
        // Opacity falls from 1.0 for the first dot to about 0.32 for the sixth, forming a fading
        // tail.
        colour.setAlphaF((6 - i) / 6.0 * 0.82 + 0.18);
        p_painter.setBrush(colour);
        p_painter.save();
        // Each dot is turned a further 60 degrees about the centre; save and restore keep these
        // turns from adding up.
        p_painter.rotate(i * 60);
        p_painter.drawRoundedRect(QRectF(-p_dot / 2, -3.5 * p_unit, p_dot, p_dot), p_dot / 2, p_dot / 2);
        p_painter.restore();
    }
}

void Loading::paintText(QPainter &p_painter, qreal p_unit, qreal p_dot)
{
    // Drops the centring and rotation left by paintDots; otherwise the text would spin with the
    // ring.
    p_painter.resetTransform();
    QFont font = p_painter.font();
    font.setFamily(QStringLiteral("Segoe UI"));
    // The lower bound keeps the size positive on a tiny widget, as Qt requires.
    font.setPixelSize(std::max(6, qRound(3 * p_unit)));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4 * p_unit);
    p_painter.setFont(font);
    p_painter.setPen(kAccent);
    const QRectF area(0, height() / 2.0 + p_dot + 8 * p_unit, width(), 16 * p_unit);
    p_painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, tr("LOADING ... Please be patient!"));
}
