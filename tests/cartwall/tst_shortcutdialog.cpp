// The "Assign shortcut" dialog keeps its small size unless its text needs more.
#include "cartwall/shortcutdialog.h"
#include "support/testmain.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

// Each data row shows one dialog under one application font and compares the label's usable area
// with the space its text needs.
class TestShortcutDialog : public QObject
{
    Q_OBJECT

private slots:
    void textIsNeverClipped_data()
    {
        // A pointSize of 0 leaves the platform font as it is. Where keepsSize is false the dialog
        // may grow, so just the minimum size is checked.
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("keepsSize");
        QTest::newRow("small font") << 6 << true;
        QTest::newRow("platform font") << 0 << false;
        QTest::newRow("large font") << 18 << false;
    }

    void textIsNeverClipped()
    {
        QFETCH(int, pointSize);
        QFETCH(bool, keepsSize);
        const QFont previous = QApplication::font();
        if (pointSize > 0) {
            QFont font = previous;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
        {
            // The dialog lives in an inner scope, so it is destroyed before the previous font is
            // put back.
            ShortcutDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *text = dialog.findChild<QLabel *>(QStringLiteral("shortcutText"));
            QVERIFY(text);
            // With no flags set, size() honours line breaks, so a text of several lines is
            // measured at its full height.
            const QSize needed = text->fontMetrics().size(0, text->text());
            QVERIFY2(text->contentsRect().width() >= needed.width()
                         && text->contentsRect().height() >= needed.height(),
                     qPrintable(QStringLiteral("label %1x%2, text %3x%4")
                                    .arg(text->contentsRect().width())
                                    .arg(text->contentsRect().height())
                                    .arg(needed.width())
                                    .arg(needed.height())));
            QVERIFY(dialog.width() >= 200 && dialog.height() >= 130);
            if (keepsSize)
                QCOMPARE(dialog.size(), QSize(200, 130));
        }
        QApplication::setFont(previous);
    }
};

OTVP_TEST_MAIN(TestShortcutDialog)
#include "tst_shortcutdialog.moc"
