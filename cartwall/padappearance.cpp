/*
 * Paints one pad and places its top badges, working directly on the pad's own members as a friend
 * class. A repaint goes through paint(), which stacks the layers from the glow at the bottom to
 * the red on-air frame at the top. The glow is animated: setGlowActive starts or stops the pad's
 * timer, stepGlow moves the level and asks for a repaint, and paintGlow turns the level into
 * opacity. Badge positions matter to the painting too, because the title ends where the leftmost
 * badge begins, so layoutBadges has to run after a badge is shown, hidden or given a new text.
 */
#include "cartwall/padappearance.h"

#include "cartwall/pad.h"
#include "cartwall/padform.h"
#include "cartwall/padcontrols.h"
#include "cartwall/padicons.h"

#include <QColorDialog>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The face lies 6 px inside the widget on each side, so a 252 x 228 pad has a 240 x 216 face. The
// margin gives the outer half of the glow strokes room to show.
constexpr qreal FaceInset = 6.0;
constexpr qreal CornerRadius = 12.0;
constexpr qreal BandHeight = 36.0;
// A badge 24 px high that starts at 12 sits centred in the top band, which runs from 6 to 42.
// Changing the inset, the band height or the badge size means adjusting BadgeTop as well.
constexpr int BadgeSize = 24;
constexpr int BadgeGap = 4;
constexpr int BadgeTop = 12;
constexpr int BadgeRadius = 4;
const QColor TallyColour(0xff, 0x1a, 0x1a);
constexpr qreal TallyWidth = 4.0;
// At 0.02 a step the level needs 50 steps to cross the whole range from 0 to 1. The snap distance
// is half a step.
constexpr float GlowStep = 0.02f;
constexpr float GlowSnap = 0.01f;

QPainterPath roundedPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, CornerRadius, CornerRadius);
    return path;
}

} // namespace

// The pad holds this object in a unique_ptr, so the back pointer is not owned and must not be
// deleted here.
PadAppearance::PadAppearance(pad *owner)
    : m_pad(owner)
{
}

// ---------------------------------------------------------------------------
// Glow

void PadAppearance::setGlowActive(bool active)
{
    pad *p = m_pad;
    qDebug() << "[GLOW] setGlowActive" << "pad =" << p << "path =" << p->m_filePath
             << "active =" << active;
    p->m_glowActive = active;
    if (active) {
        // The glow starts at full strength and drifts from there toward a random target between 0
        // and 1. A second call while lit jumps back to full but does not restart the running
        // timer.
        p->m_glowLevel = 1.0f;
        p->m_glowTarget = float(QRandomGenerator::global()->generateDouble());
        if (!p->m_glowTimer->isActive())
            p->m_glowTimer->start();
    } else {
        // Clearing the level and target along with the timer leaves no half-faded glow behind.
        p->m_glowTimer->stop();
        p->m_glowLevel = 0.0f;
        p->m_glowTarget = 0.0f;
    }
    qDebug() << "[GLOW] STATE" << "pad =" << p << "enabled =" << p->m_glowActive
             << "timer exists =" << (p->m_glowTimer != nullptr)
             << "timer active =" << p->m_glowTimer->isActive();
    p->update();
}

// The random source is handed in as a function, so advanceGlow gives repeatable results when it is
// fed fixed targets.
void PadAppearance::stepGlow()
{
    advanceGlow(m_pad->m_glowLevel, m_pad->m_glowTarget,
                []() { return float(QRandomGenerator::global()->generateDouble()); });
    m_pad->update();
}

void PadAppearance::advanceGlow(float &level, float &target, const std::function<float()> &nextTarget)
{
    // Arriving and setting off again happen in one call. From level 0.50 with target 0.53 the
    // level goes to 0.52, then to 0.53 because min() stops it from overshooting; the next call
    // picks a new target and already takes a step toward it.
    if (std::fabs(level - target) < GlowSnap) {
        level = target;
        target = nextTarget();
    }
    if (level < target)
        level = std::min(level + GlowStep, target);
    else if (level > target)
        level = std::max(level - GlowStep, target);
}

// Lightness runs from 0 to 255. A grey of 20 is below 45 and becomes 32 (times 1.6), while the
// default pad grey of 80 is returned unchanged.
QColor PadAppearance::glowColorFor(const QColor &color)
{
    return color.lightness() < 45 ? color.lighter(160) : color;
}

void PadAppearance::paintGlow(QPainter &painter)
{
    pad *p = m_pad;
    // The level alone does not tell whether the pad is lit, since it may drift down to 0 while the
    // glow is active. Then there is simply nothing to draw for that frame.
    if (!p->m_glowActive)
        return;
    const qreal a = std::clamp<qreal>(p->m_glowLevel, 0.0, 1.0);
    if (a <= 0.0)
        return;
    const QPainterPath path = roundedPath(QRectF(p->rect()).adjusted(FaceInset, FaceInset,
                                                                      -FaceInset, -FaceInset));
    const QColor base = glowColorFor(p->m_usePlaylistGlowColor ? p->m_playlistGlowColor
                                                                : p->m_color);
    struct Stroke { qreal width; qreal factor; };
    // The strokes share one outline and go from wide and faint to narrow and strong, so their
    // overlap fades outward like a soft light. Each factor is scaled by the level: at level 0.5
    // the innermost stroke gets an opacity of 0.275.
    static const Stroke strokes[] = {{14, 0.06}, {10, 0.10}, {7, 0.16},
                                     {6, 0.24},  {4, 0.38},  {3.2, 0.55}};
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const Stroke &stroke : strokes) {
        QColor c = base;
        c.setAlphaF(float(std::clamp(stroke.factor * a, 0.0, 1.0)));
        QPen pen(c, stroke.width);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }
    painter.restore();
}

// ---------------------------------------------------------------------------
// Face

void PadAppearance::paint()
{
    pad *p = m_pad;
    QPainter painter(p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face = QRectF(p->rect()).adjusted(FaceInset, FaceInset, -FaceInset, -FaceInset);
    // This first glow lies under the face, which covers the inner half of its strokes. The second
    // call below draws the glow again over the finished face, so the edge lights up inward as
    // well.
    paintGlow(painter);
    paintFace(painter, face);
    paintThumbnail(painter, face);
    paintTitle(painter, face);
    // The progress shade comes after the thumbnail and the title and darkens both. The cue marks
    // follow it and so keep their full brightness.
    paintProgress(painter);
    paintCueMarks(painter, face);
    paintGlow(painter);
    // The tally goes last so that neither the glow nor the progress shade can tint its red.
    paintTally(painter, face);
}

void PadAppearance::paintFace(QPainter &painter, const QRectF &face)
{
    const QPainterPath path = roundedPath(face);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_pad->m_color);
    painter.drawPath(path);
    painter.save();
    // The clip makes the square-cornered black bands follow the rounded corners of the face.
    painter.setClipPath(path);
    painter.fillRect(QRectF(face.left(), face.top(), face.width(), BandHeight), Qt::black);
    painter.fillRect(QRectF(face.left(), face.bottom() - BandHeight, face.width(), BandHeight),
                     Qt::black);
    painter.restore();
}

void PadAppearance::paintThumbnail(QPainter &painter, const QRectF &face)
{
    const QImage &thumbnail = m_pad->m_thumbnail;
    if (thumbnail.isNull())
        return;
    const QRectF area(face.left(), face.top() + BandHeight, face.width(),
                      face.height() - 2 * BandHeight);
    // The two bands and the insets use up 84 px, so a pad of that height or less has no room for a
    // picture.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QSizeF size = thumbnail.size();
    // The picture is fitted whole, not cropped. In a 240 x 144 area a 320 x 180 thumbnail becomes
    // 240 x 135 and leaves 4.5 px of pad colour above and below.
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(area.center());
    painter.drawImage(target, thumbnail);
}

int PadAppearance::titleRightLimit(const QRectF &face) const
{
    // Without badges the title may run to 12 px before the face's right edge. Otherwise the
    // leftmost shown badge sets the limit, 8 px before it.
    int limit = int(face.right() - 12);
    const QWidget *badges[] = {m_pad->m_playlistLabel, m_pad->m_loopButton,
                               m_pad->m_shortcutLabel, m_pad->m_previewButton};
    for (const QWidget *badge : badges) {
        // isHidden() reports the badge's own state, so the result does not depend on whether the
        // pad's window is on screen.
        if (badge && !badge->isHidden())
            limit = std::min(limit, badge->x() - 8);
    }
    return limit;
}

QString PadAppearance::fittedTitle(const QString &filePath, const QFontMetrics &metrics, int width)
{
    // The extension is given up before any letters of the name: "news.final.mp4" is tried whole,
    // then as "news.final", and is shortened with an ellipsis after that.
    const QFileInfo info(filePath);
    const QString fullName = info.fileName();
    if (metrics.horizontalAdvance(fullName) <= width)
        return fullName;
    const QString baseName = info.completeBaseName();
    if (metrics.horizontalAdvance(baseName) <= width)
        return baseName;
    return metrics.elidedText(baseName, Qt::ElideRight, std::max(0, width));
}

void PadAppearance::paintTitle(QPainter &painter, const QRectF &face)
{
    if (m_pad->m_filePath.isEmpty())
        return;
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPointSize(10);
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int left = int(face.left() + 12);
    // The width is held at 0 or more, because on a narrow pad the badges can reach past the
    // title's left edge.
    const QRect box(left, int(face.top()), std::max(0, titleRightLimit(face) - left), int(BandHeight));
    // A cue title is shown as given, shortened if needed, and replaces the file name. The metrics
    // come from the font set on the painter, so the measured and the drawn width agree.
    const QString text = m_pad->m_cue.title.isEmpty()
                             ? fittedTitle(m_pad->m_filePath, QFontMetrics(font), box.width())
                             : QFontMetrics(font).elidedText(m_pad->m_cue.title, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

// The pad on air: a red frame whatever the pad's colour, and a tag with
// what is left of its clip, readable from across the desk.
void PadAppearance::paintTally(QPainter &painter, const QRectF &face)
{
    const pad *p = m_pad;
    if (!p->m_glowActive)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(TallyColour, TallyWidth));
    // A stroke is centred on its path, so the path moves in by half the stroke width to keep the
    // whole 4 px frame inside the face.
    painter.drawPath(roundedPath(face.adjusted(TallyWidth / 2, TallyWidth / 2, -TallyWidth / 2, -TallyWidth / 2)));
    QString text = tr("ON AIR");
    // Only video and audio have an end to count down to; a still shows the bare tag. With 75
    // seconds left the text ends in "-01:15".
    if (p->m_mediaType == pad::Video || p->m_mediaType == pad::Audio)
        text += QStringLiteral("  -") + PadControls::formatTime(qint64(p->m_remainingSec) * 1000);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPointSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRectF tag(face.left() + 10, face.top() + BandHeight + 2, metrics.horizontalAdvance(text) + 12,
                     metrics.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TallyColour);
    painter.drawRoundedRect(tag, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, text);
    painter.restore();
}

QString PadAppearance::cueMarkText(const PadCueSettings &p_cue)
{
    QStringList marks;
    if (p_cue.isTrimmed())
        marks << tr("TRIM");
    // The plus flag prints the sign of a boost too, so a gain of 3 reads "+3.0 dB". With a trim
    // the result is "TRIM +3.0 dB", and with neither it is empty, which paintCueMarks takes as
    // nothing to draw.
    if (p_cue.gainTenthsDb != 0)
        marks << tr("%1 dB").arg(QString::asprintf("%+.1f", p_cue.gainDb()));
    return marks.join(QLatin1Char(' '));
}

void PadAppearance::paintCueMarks(QPainter &painter, const QRectF &face)
{
    const QString text = cueMarkText(m_pad->m_cue);
    if (text.isEmpty() || m_pad->m_filePath.isEmpty())
        return;
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPointSize(8);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(255, 210, 0));
    // The 16 px high line ends 2 px above the bottom band, over the lower edge of the thumbnail
    // area.
    const QRectF box(face.left() + 12, face.bottom() - BandHeight - 18, face.width() - 24, 16);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();
}

void PadAppearance::paintProgress(QPainter &painter)
{
    const pad *p = m_pad;
    if (!p->m_hasMedia || p->progress() <= 0.0f)
        return;
    const QRectF inner = QRectF(p->rect()).adjusted(12, 12, -12, -12);
    const qreal fraction = std::clamp<qreal>(p->progress(), 0.0, 1.0);
    painter.save();
    painter.setClipPath(roundedPath(inner));
    // The shade grows from the left: on a 252 px wide pad the inner area is 228 px, so a progress
    // of 0.25 covers 57 px.
    painter.fillRect(QRectF(inner.left(), inner.top(), inner.width() * fraction, inner.height()),
                     QColor(0, 0, 0, 70));
    painter.restore();
}

// ---------------------------------------------------------------------------
// Badges and styles

// Setting a style sheet parses it and repolishes the widget even when it is the
// one it has; badges are laid out on every resize of every pad.
static void setSheet(QWidget *p_widget, const QString &p_sheet)
{
    if (p_widget->styleSheet() != p_sheet)
        p_widget->setStyleSheet(p_sheet);
}

void PadAppearance::layoutBadges()
{
    pad *p = m_pad;
    const int width = p->width();
    // Badges are placed from right to left, and x is the right edge of the next one. At width 252
    // with all four shown and a 24 px shortcut, they start at 212, 184, 156 and 106. A hidden
    // badge leaves x alone, so the others close up.
    int x = width - 16;
    if (p->m_previewButton && !p->m_previewButton->isHidden()) {
        const bool preview = p->m_previewMode;
        p->m_previewButton->setGeometry(width - 40, BadgeTop, BadgeSize, BadgeSize);
        p->m_previewButton->setIconSize(QSize(18, 18));
        setSheet(p->m_previewButton, 
            QStringLiteral("QToolButton { background-color: %1; color: white; border: none; "
                           "border-radius: %2px; padding: 0px; }QToolButton:hover { background-color: %3; }")
                .arg(preview ? QStringLiteral("#3A3A3A") : QStringLiteral("#D83B43"))
                .arg(BadgeRadius)
                .arg(preview ? QStringLiteral("#2A2A2A") : QStringLiteral("#B92D35")));
        qDebug() << "squareSize =" << BadgeSize << "| geometry =" << p->m_previewButton->geometry();
        // Raising keeps the badge above sibling widgets that overlap it.
        p->m_previewButton->raise();
        x = p->m_previewButton->x() - BadgeGap;
    }
    if (p->m_shortcutLabel && !p->m_shortcutLabel->isHidden()) {
        // "F10" is wider than the square the others use: the badge grows with its text.
        const int textWidth = p->m_shortcutLabel->fontMetrics().horizontalAdvance(p->m_shortcutLabel->text());
        const int badgeWidth = std::max(BadgeSize, textWidth + 2);
        p->m_shortcutLabel->setGeometry(x - badgeWidth, BadgeTop, badgeWidth, BadgeSize);
        p->m_shortcutLabel->setAlignment(Qt::AlignCenter);
        setSheet(p->m_shortcutLabel, 
            QStringLiteral("QLabel { background-color: #FFD700; color: #202020; border: none; "
                           "border-radius: %1px; font-weight: bold; }").arg(BadgeRadius));
        p->m_shortcutLabel->raise();
        x = p->m_shortcutLabel->x() - BadgeGap;
    }
    if (p->m_loopButton && !p->m_loopButton->isHidden()) {
        p->m_loopButton->setGeometry(x - BadgeSize, BadgeTop, BadgeSize, BadgeSize);
        p->m_loopButton->setIconSize(QSize(16, 16));
        setSheet(p->m_loopButton, 
            QStringLiteral("QToolButton { background-color: #287BC1; color: white; border: none; "
                           "border-radius: %1px; padding: 0px; }").arg(BadgeRadius));
        p->m_loopButton->raise();
        x = p->m_loopButton->x() - BadgeGap;
    }
    if (p->m_playlistLabel && !p->m_playlistLabel->isHidden()) {
        p->m_playlistLabel->setGeometry(x - 46, BadgeTop, 46, BadgeSize);
        p->m_playlistLabel->setAlignment(Qt::AlignCenter);
        setSheet(p->m_playlistLabel, 
            QStringLiteral("QLabel { background-color: #FF69B4; color: #202020; border: none; "
                           "border-radius: %1px; font-weight: bold; }").arg(BadgeRadius));
        p->m_playlistLabel->raise();
    }
}

void PadAppearance::refreshStyle()
{
    pad *p = m_pad;
    setSheet(p->m_ui->button, QStringLiteral("QPushButton {background: transparent;border: none;color: white;}"));
    // The sheet text matches the one in PadControls::setInfoColor character for character.
    // Whichever runs second then finds it already set and skips the repolish.
    setSheet(p->m_infoLabel, QStringLiteral("QLabel {color: %1;background: transparent;}")
                                 .arg(p->m_tickTimer->isActive() ? QStringLiteral("#00FF00")
                                                                 : QStringLiteral("white")));
    refreshLoopIcon();
    // This call also lays out the badges and requests a repaint.
    p->m_controls->refreshShortcutBadge();
}

void PadAppearance::refreshLoopIcon()
{
    // One shared icon: a new one each time re-read the picture and re-laid the badge out.
    const QIcon icon = PadIcons::icon(QStringLiteral(":/icon/loop"));
    // Comparing cache keys avoids setting the same icon again, and a picture that cannot be loaded
    // leaves the current icon in place.
    if (!icon.isNull() && m_pad->m_loopButton->icon().cacheKey() != icon.cacheKey())
        m_pad->m_loopButton->setIcon(icon);
}

void PadAppearance::chooseColor()
{
    pad *p = m_pad;
    const QColor chosen = QColorDialog::getColor(p->m_color, p, tr("Select pad color"));
    // A cancelled dialog returns an invalid colour, and the pad keeps the one it has.
    if (!chosen.isValid())
        return;
    qDebug() << ">>> PAD COLOR:" << p << chosen.name();
    p->m_color = chosen;
    p->m_settingsButton->setIcon(PadIcons::icon(QStringLiteral(":/icon/settings-white")));
    refreshStyle();
    p->update();
}
