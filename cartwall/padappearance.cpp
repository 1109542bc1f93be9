#include "cartwall/padappearance.h"

#include "cartwall/pad.h"

#include <QFontMetrics>

PadAppearance::PadAppearance(pad *owner) : m_pad(owner) {}
void PadAppearance::setGlowActive(bool) {}
void PadAppearance::stepGlow() {}
void PadAppearance::paint() {}
void PadAppearance::paintGlow(QPainter &) {}
void PadAppearance::layoutBadges() {}
void PadAppearance::refreshStyle() {}
void PadAppearance::refreshLoopIcon() {}
void PadAppearance::chooseColor() {}
QColor PadAppearance::glowColorFor(const QColor &c) { return c; }
QString PadAppearance::fittedTitle(const QString &p, const QFontMetrics &, int) { return p; }
