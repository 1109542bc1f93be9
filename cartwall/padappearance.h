#pragma once

#include <QColor>
#include <QCoreApplication>

#include <functional>

class QPainter;
class QRectF;
class pad;
struct PadCueSettings;

// Draws a pad's face (tile, bands, thumbnail, title, progress, glow), places
// its top badges and keeps its style sheets. Holds only a back pointer.
class PadAppearance
{
    Q_DECLARE_TR_FUNCTIONS(PadAppearance)

public:
    explicit PadAppearance(pad *owner);

    void setGlowActive(bool active);
    // One animation step of the glow (driven by the pad's 50 ms timer).
    void stepGlow();
    void paint();
    void paintGlow(QPainter &painter);
    void layoutBadges();
    void refreshStyle();
    void refreshLoopIcon();
    void chooseColor();
    // "TRIM" and the gain, for a pad that plays part of its file or at another level.
    static QString cueMarkText(const PadCueSettings &p_cue);

    // One glow step on plain values: the level drifts 0.02 toward the target and,
    // once there, nextTarget supplies a new target.
    static void advanceGlow(float &level, float &target, const std::function<float()> &nextTarget);
    // Colour a glow is drawn in: dark colours are lightened so they stay visible.
    static QColor glowColorFor(const QColor &color);
    // Title text for a file name fitted into a width with the given font metrics.
    static QString fittedTitle(const QString &filePath, const class QFontMetrics &metrics, int width);

private:
    void paintFace(QPainter &painter, const QRectF &face);
    void paintThumbnail(QPainter &painter, const QRectF &face);
    void paintTitle(QPainter &painter, const QRectF &face);
    void paintProgress(QPainter &painter);
    void paintTally(QPainter &painter, const QRectF &face);
    void paintCueMarks(QPainter &painter, const QRectF &face);
    int titleRightLimit(const QRectF &face) const;

    pad *m_pad;
};
