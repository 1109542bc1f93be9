/*
 * Checks the resources built into the program by loading them: icons, style sheet, fallback
 * picture and colour bars. It looks at decoded pixels as well as at existence, so a file that is
 * present but empty, of the wrong size or wrongly coloured fails too. The tests share no state and
 * can run in any order.
 */
#include "app/debuglog.h"
#include "support/testmain.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QtTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void icons_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names{
            "about", "add", "app-icon", "board-close", "close", "color-picker", "delete",
            "duplicate", "edit-Video", "expand-toolbar", "export", "eye", "eye-off", "folder-open",
            "import", "loop", "loop-white", "new", "playlist-add", "plus", "preset-manager", "remove",
            "rename", "save", "screen", "settings", "settings-white", "shortcut", "view-log", "x",
            "0-x", "x-0", "a-z", "z-a"};
        // One row for each icon, so a failure names the icon and the others are still tested.
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void icons()
    {
        QFETCH(QString, name);
        const QString path = ":/icon/" + name;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // Loadable without an extension, the way the forms and style sheet use them.
        const QIcon icon(path);
        const QImage image = icon.pixmap(QSize(24, 24)).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        // QIcon accepts a path it cannot load without complaint, so the file is also decoded
        // directly.
        QImage direct(path);
        QVERIFY2(!direct.isNull(), qPrintable(path));
        // Something is drawn.
        int painted = 0;
        // In this format each pixel carries its own alpha, which the count below relies on. More
        // than 10 of the 576 pixels in a 24 by 24 image must not be fully transparent.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                painted += qAlpha(argb.pixel(x, y)) > 0;
        QVERIFY2(painted > 10, qPrintable(path));
    }

    void styleSheet()
    {
        QFile file(":/style/style.css");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        // Counts the rules by their opening braces, so adding or removing a rule means changing
        // this number.
        QCOMPARE(text.count(QLatin1Char('{')), 5);
        for (const char *icon : {"add", "remove", "save", "new", "close"}) {
            // Compared as plain text, so the spacing and the semicolon in the style sheet have to
            // match exactly.
            const QString url = QStringLiteral("image: url(:/icon/%1);").arg(QLatin1String(icon));
            QVERIFY2(text.contains(url), qPrintable(url));
            QVERIFY(QFile::exists(QStringLiteral(":/icon/") + QLatin1String(icon)));
        }
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("emergency") << kDefaultFallbackContent << QSize(1920, 1080);
        QTest::newRow("colorbars") << ":/content/colorbars" << QSize(3960, 2160);
    }
    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QImageReader reader(path);
        // Asked before read(), while the reader still stands at the start of the data.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
    }

    void colourBarsShowTheSevenBars()
    {
        const QImage bars(":/content/colorbars");
        QVERIFY(!bars.isNull());
        // A single row, a third of the way down, stands for the full height of the bars.
        const int y = bars.height() / 3;
        // From left to right; 191 is three quarters of 255.
        const QList<QColor> expected{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                     {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
        for (int i = 0; i < expected.size(); ++i) {
            // Samples the middle of each bar, well away from the blurred edges. At a width of 3960
            // the first bar is read at x = 282 and the last at x = 3677.
            const QColor actual = bars.pixelColor(int((i + 0.5) * bars.width() / 7.0), y);
            const QColor want = expected.at(i);
            // JPEG does not keep colours exactly, so each channel may be off by up to 6.
            QVERIFY2(qAbs(actual.red() - want.red()) <= 6 && qAbs(actual.green() - want.green()) <= 6
                         && qAbs(actual.blue() - want.blue()) <= 6,
                     qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(actual.name())));
        }
    }

    void emergencySlateIsDarkWithText()
    {
        const QImage slate(kDefaultFallbackContent);
        QVERIFY(!slate.isNull());
        // One pixel near the corner stands for the background.
        QVERIFY(slate.pixelColor(10, 10).lightness() < 40);
        // The message in the middle band brings bright pixels.
        int bright = 0;
        // Reads every second pixel of one row slightly above the middle. With the 1920x1080
        // picture that is 960 samples in row 520, and more than 20 of them have to be bright.
        for (int x = 0; x < slate.width(); x += 2)
            bright += slate.pixelColor(x, slate.height() / 2 - 20).lightness() > 200;
        QVERIFY2(bright > 20, qPrintable(QString::number(bright)));
    }
};

OTVP_TEST_MAIN(TestResources)
#include "tst_resources.moc"
