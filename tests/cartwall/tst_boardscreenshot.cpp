// The main window with two coloured boards holding pads. Checks that the
// board tabs are drawn in their colours; with OTVP_SCREENSHOT_DIR set the
// window grab is saved there for a look by eye.
#include "app/darktheme.h"
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabbar.h"
#include "cartwall/vcwtabwidget.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QtTest>

namespace {

// Each channel may differ by up to 8, so an expected red of 31 (0x1f) accepts 23 to 39. Alpha is
// not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// Fills the grid row by row, four pads to a row: the fifth file (i = 4) lands on row 1, column 0.
// Colours repeat when there are fewer of them than files, so six files with three colours use each
// one twice. The colour list must not be empty, since its size is the divisor.
void fillBoard(SoundBoard *board, const QStringList &files, const QList<QColor> &colors)
{
    board->ensureGridSize(3, 4);
    for (int i = 0; i < files.size(); ++i) {
        pad *p = board->padAt(i / 4, i % 4);
        p->setMedia(TestMedia::path(files.at(i)));
        p->setColor(colors.at(i % colors.size()));
    }
}

} // namespace

class TestBoardScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void twoColouredBoards()
    {
        TestEnvironment env;
        QVERIFY(env.isValid());
        QVERIFY(TestMedia::exists(TestMedia::Clip6s));

        DarkTheme::applyDarkTheme(); // the look the program starts with
        MainWindow window;
        auto *selector = window.findChild<BoardSelector *>();
        QVERIFY(selector);
        // Tab 0 is the "+" tab, so the first board is at tab 1, and the next one moves there after
        // each removal. Starting from no boards makes the two added below land on tabs 1 and 2.
        while (selector->boardCount() > 0)
            selector->removeBoardWithoutConfirmation(1);

        const QColor openingColor("#1f6fb2");
        const QColor newsColor("#e0b020");
        SoundBoard *opening = selector->addBoard(QStringLiteral("Opening"));
        fillBoard(opening,
                  {TestMedia::Clip6s, TestMedia::StillJpeg, TestMedia::Clip10s, TestMedia::Wav, TestMedia::StillPng,
                   TestMedia::Clip3s},
                  {QColor("#2e7d32"), QColor("#6a1b9a"), QColor("#c62828")});
        opening->padAt(0, 0)->setShortcutKey(Qt::Key_F1);
        selector->applyBoardColor(1, openingColor);
        SoundBoard *news = selector->addBoard(QStringLiteral("News"));
        fillBoard(news, {TestMedia::Clip2s, TestMedia::StillPng}, {QColor("#00838f")});
        selector->applyBoardColor(2, newsColor);
        // Adding "News" last does not decide what is shown: the opening board is selected so that
        // its pads are in the grab.
        selector->tabWidget()->setCurrentIndex(1);

        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Thumbnails arrive while the event loop runs, so the wait polls for up to 30 seconds per
        // pad. Pads that are empty or hold no video are skipped.
        for (pad *p : opening->allPads()) {
            if (p->isVideo())
                QTRY_VERIFY_WITH_TIMEOUT(p->isThumbnailLoaded(), 30000);
        }
        QTest::qWait(50); // let the last repaint land

        VCWTabBar *bar = selector->tabBar();
        const QImage tabs = bar->grab().toImage();
        const qreal ratio = tabs.devicePixelRatio();
        for (int i = 1; i <= 2; ++i) {
            const QRect rect = bar->tabRect(i);
            // tabRect() is in logical pixels and the image in device pixels, hence the scaling.
            // With a left edge of 40, a bottom of 29 and a ratio of 2, the probe is (88, 50). The
            // lower left corner keeps it off the tab's text.
            const QPoint probe(int((rect.left() + 4) * ratio), int((rect.bottom() - 4) * ratio));
            const QColor expected = i == 1 ? openingColor : newsColor;
            QVERIFY2(near(tabs.pixelColor(probe), expected),
                     qPrintable(QStringLiteral("tab %1 drawn as %2").arg(i).arg(tabs.pixelColor(probe).name())));
        }

        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = qEnvironmentVariable("OTVP_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            const QString file = QDir(dir).filePath(QStringLiteral("otvp-boards-window.png"));
            QVERIFY(shot.save(file));
            qInfo() << "Screenshot:" << file;
        }
    }

    void windowAddsBoardsAndAppliesLocks()
    {
        TestEnvironment env;
        MainWindow window;
        auto *selector = window.findChild<BoardSelector *>();
        QVERIFY(selector);
        // The window may open with boards of its own, so the checks count from this number instead
        // of from zero.
        const int before = selector->boardCount();
        window.addSoundBoardAs(QStringLiteral("Late Show"));
        QCOMPARE(selector->boardCount(), before + 1);
        QCOMPARE(selector->boardName(selector->boardCount() - 1), QStringLiteral("Late Show"));

        // The slots are called by name. invokeMethod() returns false when no slot matches the name
        // and the bool argument, so a renamed slot fails here instead of being passed over.
        QVERIFY(QMetaObject::invokeMethod(&window, "togglePadSwapLock", Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(&window, "toggleTabSwapLock", Q_ARG(bool, true)));
        QVERIFY(selector->isPadSwapLocked());
        QVERIFY(selector->boardAt(selector->boardCount() - 1)->isPadSwapLocked());
        QVERIFY(selector->tabBar()->isTabSwapLocked());
        // The two swap locks leave the selector usable; it is the desk lock that disables it as a
        // whole.
        QVERIFY(selector->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(&window, "toggleDeskLock", Q_ARG(bool, true)));
        QVERIFY(!selector->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(&window, "toggleDeskLock", Q_ARG(bool, false)));
        QVERIFY(selector->isEnabled());
    }
};

OTVP_TEST_MAIN(TestBoardScreenshot)
#include "tst_boardscreenshot.moc"
