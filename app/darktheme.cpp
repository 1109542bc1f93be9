/*
 * Builds a dark palette and applies it together with the Fusion style to the whole application. It
 * needs an existing QApplication, and widgets created afterwards start with this look.
 */
#include "darktheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

QPalette DarkTheme::palette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole p_role, int p_r, int p_g, int p_b) {
        // Without a colour group, setBrush fills the active, inactive and disabled groups alike.
        palette.setBrush(p_role, QBrush(QColor(p_r, p_g, p_b)));
    };
    set(QPalette::Window, 45, 45, 45);
    set(QPalette::WindowText, 235, 235, 235);
    set(QPalette::Base, 28, 28, 28);
    set(QPalette::AlternateBase, 45, 45, 45);
    set(QPalette::ToolTipBase, 45, 45, 45);
    set(QPalette::ToolTipText, 245, 245, 245);
    set(QPalette::Text, 235, 235, 235);
    set(QPalette::Button, 55, 55, 55);
    set(QPalette::ButtonText, 235, 235, 235);
    set(QPalette::BrightText, 255, 80, 80);
    set(QPalette::Link, 80, 160, 255);
    set(QPalette::Highlight, 45, 110, 180);
    set(QPalette::HighlightedText, 255, 255, 255);

    // After the entries above, so these win for the disabled group.
    const QBrush disabled(QColor(135, 135, 135));
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setBrush(QPalette::Disabled, QPalette::Text, disabled);
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

void DarkTheme::applyDarkTheme()
{
    // The factory returns null for an unknown style, and the current one then stays. QApplication
    // takes ownership of the new style.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // Set after the style, so this palette prevails over the style's own standard palette.
    QApplication::setPalette(palette());
}
