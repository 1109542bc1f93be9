/*
 * Applies the dark theme and reads it back from the application, first the palette one colour at a
 * time, then the style. Each table row names a colour group, a role and the colour expected there.
 * Both tests apply the theme themselves, so neither relies on the other having run.
 */
#include "app/darktheme.h"
#include "support/testmain.h"

#include <QApplication>
#include <QStyle>
#include <QtTest>

class TestDarkTheme : public QObject
{
    Q_OBJECT

private slots:
    void palette_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");
        // Held as plain ints to fit the int columns; the test casts them back to the palette's
        // enums.
        const int active = QPalette::Active;
        const int inactive = QPalette::Inactive;
        const int disabled = QPalette::Disabled;
        QTest::newRow("window") << active << int(QPalette::Window) << QColor(45, 45, 45);
        QTest::newRow("window text") << active << int(QPalette::WindowText) << QColor(235, 235, 235);
        QTest::newRow("base") << inactive << int(QPalette::Base) << QColor(28, 28, 28);
        QTest::newRow("alternate base") << active << int(QPalette::AlternateBase) << QColor(45, 45, 45);
        QTest::newRow("tool tip base") << active << int(QPalette::ToolTipBase) << QColor(45, 45, 45);
        QTest::newRow("tool tip text") << active << int(QPalette::ToolTipText) << QColor(245, 245, 245);
        QTest::newRow("text") << active << int(QPalette::Text) << QColor(235, 235, 235);
        // Read from the disabled group: the button's background is expected at 55 there too, while
        // the disabled texts further down drop to 135.
        QTest::newRow("button") << disabled << int(QPalette::Button) << QColor(55, 55, 55);
        QTest::newRow("button text") << active << int(QPalette::ButtonText) << QColor(235, 235, 235);
        QTest::newRow("bright text") << active << int(QPalette::BrightText) << QColor(255, 80, 80);
        QTest::newRow("link") << active << int(QPalette::Link) << QColor(80, 160, 255);
        QTest::newRow("highlight") << active << int(QPalette::Highlight) << QColor(45, 110, 180);
        QTest::newRow("highlighted text") << active << int(QPalette::HighlightedText) << QColor(255, 255, 255);
        QTest::newRow("disabled window text") << disabled << int(QPalette::WindowText) << QColor(135, 135, 135);
        QTest::newRow("disabled text") << disabled << int(QPalette::Text) << QColor(135, 135, 135);
        QTest::newRow("disabled button text") << disabled << int(QPalette::ButtonText) << QColor(135, 135, 135);
        // Guards against the dimmed 135 reaching windows that merely lost the focus; their text
        // must stay at 235.
        QTest::newRow("inactive text stays light") << inactive << int(QPalette::Text) << QColor(235, 235, 235);
    }
    void palette()
    {
        QFETCH(int, group);
        QFETCH(int, role);
        QFETCH(QColor, colour);
        // Runs again for each row, so a row can be run alone and repeated calls must give the same
        // palette.
        DarkTheme::applyDarkTheme();
        const QPalette applied = QApplication::palette();
        QCOMPARE(applied.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)), colour);
        QCOMPARE(applied.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).alpha(), 255);
    }

    void fusionStyle()
    {
        DarkTheme::applyDarkTheme();
        // Compared in lower case, so "Fusion" and "fusion" both pass.
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    }
};

OTVP_TEST_MAIN(TestDarkTheme)
#include "tst_darktheme.moc"
