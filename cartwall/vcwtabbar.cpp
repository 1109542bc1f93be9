/*
 * Runs a tab row in which index 0 acts as a button and the indices from 1 up are boards. A press
 * requests a new board, reports a click on a settings icon, or arms a drag; mouse moves then shift
 * the armed tab until the release disarms it. The armed index is the state the mouse handlers
 * share, with -1 for no drag. Painting lets the base class draw first, then covers the board tabs
 * with their own shape, placing the icon by the same rectangle the press handler tests.
 */
#include "cartwall/vcwtabbar.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int TabHeight = 30;
constexpr int BoardTabExtraWidth = 24;
constexpr int IconSize = 16;
constexpr int IconRightInset = 21;
constexpr int CornerRadius = 8;
constexpr qreal CurrentBarHeight = 4.0;
const QColor CurrentBarColour(0xff, 0xd7, 0x00);

bool isDarkColor(const QColor &color)
{
    // The weights add up to 1000, so the limit is a brightness of 141 on the 0 to 255 scale. Pure
    // red gives 299 * 255 = 76245 and counts as dark.
    return 299 * color.red() + 587 * color.green() + 114 * color.blue() < 141000;
}

} // namespace

VCWTabBar::VCWTabBar(QWidget *parent)
    : QTabBar(parent)
{
    // Without expanding, tabs keep the width from tabSizeHint() instead of filling the bar.
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
    // The bar moves tabs itself so that the "+" tab stays first and the lock applies.
    setMovable(false);
    setElideMode(Qt::ElideNone);
    setStyleSheet(QStringLiteral("QTabBar::tab {    qproperty-alignment: AlignCenter;}"));
}

void VCWTabBar::setTabSwapLocked(bool locked)
{
    m_tabSwapLocked = locked;
    // Locking in the middle of a drag ends it; the tab stays where it has got to.
    if (locked)
        m_dragIndex = -1;
}

bool VCWTabBar::isTabSwapLocked() const
{
    return m_tabSwapLocked;
}

QRect VCWTabBar::settingsIconRect(int index) const
{
    // The null rectangle contains no point, so a hit test against it fails.
    if (index < 1 || index >= count())
        return {};
    const QRect tab = tabRect(index);
    // For a tab whose right edge is 123, the icon covers x 102 to 117 and leaves 6 pixels beside
    // it.
    return QRect(tab.right() - IconRightInset, tab.center().y() - IconSize / 2, IconSize, IconSize);
}

QSize VCWTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(TabHeight);
    if (index > 0)
        size.rwidth() += BoardTabExtraWidth;
    return size;
}

void VCWTabBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int index = tabAt(pos);
    // Only a press on a board tab below starts a drag.
    m_dragIndex = -1;
    // Returning before the base handler keeps the button tab from being selected by the press.
    if (index == 0) {
        qDebug() << "VCWTABBAR: add board requested";
        emit addBoardRequested();
        return;
    }
    if (index > 0) {
        // The icon is tested before the drag, so a press on it neither selects the tab nor arms a
        // move.
        const QRect icon = settingsIconRect(index);
        if (icon.contains(pos)) {
            emit tabSettingsClicked(index, mapToGlobal(icon.topRight()));
            return;
        }
        if (event->button() == Qt::LeftButton) {
            m_dragIndex = index;
            m_pressPos = pos;
        }
    }
    QTabBar::mousePressEvent(event);
}

void VCWTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragIndex > 0)
        qDebug() << "VCWTABBAR: drag ended" << "tab =" << m_dragIndex;
    m_dragIndex = -1;
    QTabBar::mouseReleaseEvent(event);
}

// Picks the first board tab whose centre lies right of x, else the last tab. With centres at 80,
// 180 and 280, x = 200 gives 3 and x = 300 also gives 3. When only tab 0 exists the result is 0,
// which the caller rejects.
int VCWTabBar::dropTargetFor(int x) const
{
    for (int i = 1; i < count(); ++i) {
        if (tabRect(i).center().x() > x)
            return i;
    }
    return count() - 1;
}

void VCWTabBar::mouseMoveEvent(QMouseEvent *event)
{
    // The press handler arms a drag without looking at the lock, so it is enforced here.
    if (m_tabSwapLocked) {
        m_dragIndex = -1;
        QTabBar::mouseMoveEvent(event);
        return;
    }
    if (m_dragIndex > 0 && (event->buttons() & Qt::LeftButton)) {
        const QPoint pos = event->position().toPoint();
        // Small jitter during a click stays below the platform's drag distance and moves nothing.
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        const int target = dropTargetFor(pos.x());
        if (target != m_dragIndex && target > 0) {
            qDebug() << "VCWTABBAR: tab moved" << "from =" << m_dragIndex << "to =" << target;
            moveTab(m_dragIndex, target);
            // Follow the tab to its new index, or the next mouse move would shift the neighbour
            // that took its place.
            m_dragIndex = target;
        }
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void VCWTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i < count(); ++i)
        paintBoardTab(painter, i);
}

void VCWTabBar::paintBoardTab(QPainter &painter, int index) const
{
    const QRectF rect = tabRect(index);
    QPainterPath path;
    // Only the top corners are rounded: each curve uses the true corner as its control point,
    // while the bottom stays square.
    path.moveTo(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + CornerRadius);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + CornerRadius, rect.top()));
    path.lineTo(rect.right() - CornerRadius, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + CornerRadius));
    path.lineTo(rect.bottomRight());
    path.closeSubpath();

    // The tab's text colour serves as the board colour, so the caption is drawn in black or white
    // instead.
    const QColor fill = tabTextColor(index);
    painter.fillPath(path, fill);
    // The board on the desk stands out from the others whatever their colours.
    if (index == currentIndex()) {
        painter.save();
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(path);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - CurrentBarHeight + 1, rect.width(), CurrentBarHeight),
                         CurrentBarColour);
        painter.restore();
    }

    const bool dark = isDarkColor(fill);
    const QRect icon = settingsIconRect(index);
    QRect textRect = tabRect(index);
    // The caption is centred in the space left of the icon, not in the whole tab.
    textRect.setRight(icon.left() - 4);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.drawText(textRect, Qt::AlignCenter, tabText(index));

    const QIcon settings(dark ? QStringLiteral(":/icon/settings-white") : QStringLiteral(":/icon/settings"));
    settings.paint(&painter, icon, Qt::AlignCenter);
}
