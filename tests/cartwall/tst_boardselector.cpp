/*
 * Exercises BoardSelector and the widgets around it: adding, naming, colouring, cloning, sorting,
 * dragging and closing boards, then shortcut keys, forwarded signals and the name dialog. Two
 * index systems meet here. The "+" tab takes tab 0, so board i sits on tab i + 1; calls such as
 * renameBoard, cloneBoard and sortPads take the tab, while boardAt, boardName and boardTabColor
 * take the board. cloneBoard returns before the pads are copied, so tests that look at finished
 * clones wait for boardCloned first. Modal dialogs are given their answer before the call that
 * opens them, because that call blocks.
 */
#include "cartwall/boardselector.h"
#include "cartwall/newsoundboarddialog.h"
#include "app/darktheme.h"
#include "cartwall/pad.h"
#include "cartwall/shortcutdialog.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabbar.h"
#include "cartwall/vcwtabwidget.h"
#include "playout/padcuesettings.h"
#include "support/modalanswer.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Delivers the event directly and returns once the widget has handled it. In Qt a move names no
// single button, while the buttons argument holds the state after the event: the left button
// during a drag, none on release.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A point on a board tab away from its settings icon.
QPoint grabPoint(VCWTabBar *bar, int index)
{
    const QRect rect = bar->tabRect(index);
    return QPoint(rect.left() + 6, rect.center().y());
}

// Names in board order, which is also the tab order without the "+" tab.
QStringList boardNames(const BoardSelector &selector)
{
    QStringList names;
    for (int i = 0; i < selector.boardCount(); ++i)
        names << selector.boardName(i);
    return names;
}

// Tabs and boards must stay in step: tab i + 1 shows board i.
bool tabsMatchBoards(const BoardSelector &selector)
{
    VCWTabWidget *tabs = selector.tabWidget();
    // The count is compared first, so widget(i + 1) below always asks for a tab that exists. Pages
    // are compared by pointer, so two boards with the same name cannot be mistaken for each other.
    if (tabs->count() != selector.boardCount() + 1 || tabs->tabText(0) != QStringLiteral("+"))
        return false;
    for (int i = 0; i < selector.boardCount(); ++i) {
        if (tabs->widget(i + 1) != selector.boardAt(i))
            return false;
    }
    return true;
}

// A focusable widget that is no text field and keeps what was typed into it.
class KeyRecorder : public QWidget
{
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QString typed;

protected:
    // Records the text a key produces, so a plain Key_W adds "w". A key that a shortcut has
    // swallowed never gets here and leaves typed as it was.
    void keyPressEvent(QKeyEvent *event) override { typed += event->text(); }
};

// Brightest pixel of the left part of a menu entry: its text colour.
QColor entryTextColor(QMenu *menu, QAction *action)
{
    const QImage image = menu->grab().toImage();
    // The grabbed image is measured in device pixels and the action geometry in logical ones. With
    // a ratio of 2, the logical point (10, 5) is read at (20, 10).
    const qreal ratio = image.devicePixelRatio();
    QRect rect = menu->actionGeometry(action);
    // The right third is left out, since a submenu arrow is drawn at that end and could be
    // brighter than the text.
    rect.setWidth(rect.width() * 2 / 3);
    QColor brightest(Qt::black);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
            // Brightness is the plain sum of the channels, from 0 for black to 765 for white.
            // Blended glyph edges score lower than the full text colour, so the maximum finds the
            // text on a dark menu.
            if (c.red() + c.green() + c.blue() > brightest.red() + brightest.green() + brightest.blue())
                brightest = c;
        }
    }
    return brightest;
}

// Compares channel by channel, with the limit included: at a tolerance of 24 a channel of 231
// still matches 255, and 230 does not.
bool nearColor(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// slot of the same name.
class TestBoardSelector : public BoardTestCase
{
    Q_OBJECT

private slots:
    void startsWithThePlusTabOnly()
    {
        BoardSelector selector;
        QCOMPARE(selector.boardCount(), 0);
        QCOMPARE(selector.tabWidget()->count(), 1);
        QCOMPARE(selector.tabWidget()->tabText(0), QStringLiteral("+"));
        // The "+" tab is the current tab here but holds no board. Asking for a board that does not
        // exist gives null, an empty name or an invalid colour.
        QVERIFY(!selector.currentBoard());
        QVERIFY(!selector.boardAt(0));
        QVERIFY(selector.boardName(0).isEmpty());
        QVERIFY(!selector.boardTabColor(0).isValid());
    }

    void addBoard()
    {
        BoardSelector selector;
        SoundBoard *unnamed = selector.addBoard();
        SoundBoard *named = selector.addBoard(QStringLiteral("Show"));
        QCOMPARE(selector.boardCount(), 2);
        // "vide" is the name of a board added without one. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(boardNames(selector), (QStringList{"vide", "Show"}));
        QCOMPARE(selector.boardAt(0), unnamed);
        // A board becomes the current one when it is added; other tests rely on that and do not
        // select their board.
        QCOMPARE(selector.currentBoard(), named);
        QCOMPARE(named->boardColor(), QColor(80, 80, 80));
        QCOMPARE(selector.boardTabColor(1), QColor(80, 80, 80));
        QVERIFY(tabsMatchBoards(selector));
    }

    // Steps: "add:Name", "rename:i:Name", "color:i:#rrggbb", "clone:i", "move:from:to"
    // (tab indices), "remove:tab", "sort:tab".
    void tabOperations_data()
    {
        // With tab 0 taken by "+", index 1 means the first board in all of these steps.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("colors");

        const QString grey = QColor(80, 80, 80).name();
        QTest::newRow("add") << QStringList{"add:One", "add:Two"} << QStringList{"One", "Two"}
                             << QStringList{grey, grey};
        QTest::newRow("rename") << QStringList{"add:One", "rename:1:Opening"} << QStringList{"Opening"}
                                << QStringList{grey};
        QTest::newRow("rename trims") << QStringList{"add:One", "rename:1:  News  "} << QStringList{"News"}
                                      << QStringList{grey};
        // The name is trimmed before it is judged, so blanks count as no name and the old one
        // stays.
        QTest::newRow("rename to blanks") << QStringList{"add:One", "rename:1:   "} << QStringList{"One"}
                                          << QStringList{grey};
        QTest::newRow("colour") << QStringList{"add:One", "add:Two", "color:1:#ff8000"}
                                << QStringList{"One", "Two"} << QStringList{"#ff8000", grey};
        // The clone takes over the colour of its source's tab and gets " Copy" after the name.
        QTest::newRow("clone") << QStringList{"add:Show", "color:1:#2060c0", "clone:1"}
                               << QStringList{"Show", "Show Copy"} << QStringList{"#2060c0", "#2060c0"};
        QTest::newRow("sort") << QStringList{"add:One", "sort:1"} << QStringList{"One"} << QStringList{grey};
        QTest::newRow("reorder") << QStringList{"add:A", "add:B", "add:C", "move:3:1"}
                                 << QStringList{"C", "A", "B"} << QStringList{grey, grey, grey};
        QTest::newRow("reorder right") << QStringList{"add:A", "add:B", "add:C", "move:1:3"}
                                       << QStringList{"B", "C", "A"} << QStringList{grey, grey, grey};
        QTest::newRow("close") << QStringList{"add:A", "add:B", "add:C", "remove:2"} << QStringList{"A", "C"}
                               << QStringList{grey, grey};
        // Index 0 is the "+" tab and 5 is past the end. Both requests are ignored, so the "+" tab
        // cannot be removed this way.
        QTest::newRow("close out of range") << QStringList{"add:A", "remove:0", "remove:5"} << QStringList{"A"}
                                            << QStringList{grey};
        // Clones are appended: A, B, A Copy. Moving tab 3 to 2 gives A, A Copy, B; removing tab 1
        // leaves A Copy, B; renaming tab 2 gives A Copy, Z. Tab 1 is the clone's source, so it is
        // removed without waiting for the pads to be copied.
        QTest::newRow("mixed") << QStringList{"add:A", "add:B", "clone:1", "move:3:2", "remove:1", "rename:2:Z"}
                               << QStringList{"A Copy", "Z"} << QStringList{grey, grey};
    }

    void tabOperations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        QFETCH(QStringList, colors);

        BoardSelector selector;
        for (const QString &step : steps) {
            // The colon separates the fields, so a board name in a step must not contain one.
            const QStringList parts = step.split(':');
            const QString op = parts.at(0);
            // The steps run back to back with no wait after a clone. Its name, tab and tab colour
            // are there at once, and later steps can work on it while the pads are still to come.
            if (op == "add")
                selector.addBoard(parts.at(1));
            else if (op == "rename")
                selector.renameBoard(parts.at(1).toInt(), parts.at(2));
            else if (op == "color")
                selector.applyBoardColor(parts.at(1).toInt(), QColor(parts.at(2)));
            else if (op == "clone")
                QVERIFY(selector.cloneBoard(parts.at(1).toInt()));
            else if (op == "move")
                selector.tabWidget()->tabBar()->moveTab(parts.at(1).toInt(), parts.at(2).toInt());
            else if (op == "remove")
                selector.removeBoardWithoutConfirmation(parts.at(1).toInt());
            else if (op == "sort")
                selector.sortPads(parts.at(1).toInt(), BoardSelector::SortKey::Name, true);
            // Checked after each step and not just at the end, so the message names the step that
            // brought tabs and boards out of line.
            QVERIFY2(tabsMatchBoards(selector), qPrintable(step));
        }
        QCOMPARE(boardNames(selector), names);
        QStringList actualColors;
        for (int i = 0; i < selector.boardCount(); ++i)
            actualColors << selector.boardTabColor(i).name();
        QCOMPARE(actualColors, colors);
    }

    void colourSetsBoardAndPaneBorder()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("One"));
        // applyBoardColor takes the tab index and reaches three places: the tab, the board and the
        // border of the pane around the shown board.
        selector.applyBoardColor(1, QColor("#336699"));
        QCOMPARE(board->boardColor(), QColor("#336699"));
        QCOMPARE(selector.tabWidget()->styleSheet(), QStringLiteral("QTabWidget::pane {border: 2px solid #336699;}"));
        // This setter counts boards, not tabs: 0 is the same board that was tab 1 above.
        selector.setBoardTabColor(0, QColor("#ffffff"));
        QCOMPARE(selector.boardTabColor(0), QColor("#ffffff"));
        // An invalid colour and a board index past the end are both ignored, so the white set
        // before has to survive.
        selector.setBoardTabColor(0, QColor());
        selector.setBoardTabColor(4, QColor("#000000"));
        QCOMPARE(selector.boardTabColor(0), QColor("#ffffff"));
    }

    void removalBordersThePaneInTheShownBoardsColour_data()
    {
        QTest::addColumn<QStringList>("colors");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("border");
        QTest::newRow("current removed") << QStringList{"#ff0000", "#0000ff"} << 1 << 1 << "#0000ff";
        // Green is shown on tab 3. Removing tab 1 moves it to tab 2, so the border must follow the
        // shown board and not the old index.
        QTest::newRow("tab left of the current removed")
            << QStringList{"#ff0000", "#0000ff", "#00ff00"} << 3 << 1 << "#00ff00";
        // With just the "+" tab left there is no board to take a colour from, and the style sheet
        // becomes empty.
        QTest::newRow("last board removed") << QStringList{"#ff0000"} << 1 << 1 << "";
    }

    void removalBordersThePaneInTheShownBoardsColour()
    {
        QFETCH(QStringList, colors);
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(QString, border);
        BoardSelector selector;
        for (int i = 0; i < colors.size(); ++i) {
            selector.addBoard(QString::number(i));
            selector.applyBoardColor(i + 1, QColor(colors.at(i)));
        }
        // Adding boards leaves the last one current, so the tab to be shown is chosen explicitly
        // before the removal.
        selector.tabWidget()->setCurrentIndex(current);
        selector.removeBoardWithoutConfirmation(removed);
        const QString expected =
            border.isEmpty() ? QString() : QStringLiteral("QTabWidget::pane {border: 2px solid %1;}").arg(border);
        QCOMPARE(selector.tabWidget()->styleSheet(), expected);
    }

    void cloneCopiesPads()
    {
        BoardSelector selector;
        SoundBoard *source = selector.addBoard(QStringLiteral("Show"));
        // Two rows by three columns put the loaded pad (1, 2) in the last place of the grid.
        source->ensureGridSize(2, 3);
        source->setBoardColor(QColor("#aa0000"));
        pad *loaded = source->padAt(1, 2);
        loaded->setMedia(TestMedia::path(TestMedia::StillJpeg));
        loaded->setColor(QColor("#123456"));
        loaded->setLoopEnabled(true);
        loaded->setShortcutKey(Qt::Key_F7);

        QSignalSpy cloned(&selector, &BoardSelector::boardCloned);
        SoundBoard *clone = selector.cloneBoard(1);
        QVERIFY(clone);
        QCOMPARE(selector.boardName(1), QStringLiteral("Show Copy"));
        QCOMPARE(selector.currentBoard(), clone);
        // The pads come over the next event-loop turns: the desk is never held for a whole board.
        QVERIFY(!clone->padAt(1, 2));
        // The signal cannot be missed: nothing since cloneBoard has waited on the event loop, and
        // the pads come over in its later turns.
        QVERIFY(cloned.wait());
        QCOMPARE(clone->rowCount(), 2);
        QCOMPARE(clone->columnCount(), 3);
        pad *copy = clone->padAt(1, 2);
        QCOMPARE(copy->filePath(), loaded->filePath());
        QCOMPARE(copy->color(), QColor("#123456"));
        QVERIFY(copy->isLoopEnabled());
        QCOMPARE(copy->shortcutKey(), int(Qt::Key_F7));
        QVERIFY(clone->playlists().isEmpty());
        // The red was set on the source board alone and not through applyBoardColor, so its tab
        // never had it. The clone's board shows the default grey.
        QCOMPARE(clone->boardColor(), QColor(80, 80, 80));

        QSignalSpy requests(&selector, &BoardSelector::deckASingleContentRequested);
        // A copied pad must also be wired up: its play request has to reach the selector with the
        // copy, not the source pad, as sender.
        copy->playToDeckA();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<pad *>(), copy);
    }

    // A full board with every kind of content: the clone holds the same on every pad.
    void cloneIsEqualToItsSource()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::Clip6s);
        OTVP_REQUIRE_MEDIA(TestMedia::StillJpeg);
        BoardSelector selector;
        selector.resize(1200, 700);
        // isVisible() is false while a parent window is hidden, so the selector has to be shown
        // for the visibility check on the copies to mean anything.
        selector.show();
        SoundBoard *source = selector.addBoard(QStringLiteral("Show"));
        source->ensureGridSize(SoundBoard::MaxRows, SoundBoard::MaxColumns);
        const QList<pad *> pads = source->allPads();
        // The different step widths mix the settings. Pad 0 is a looping clip with F1 and a cue,
        // pad 5 a still with a cue and no loop, and pad 6 stays empty.
        for (int i = 0; i < pads.size(); ++i) {
            if (i % 7 == 6)
                continue; // some stay empty
            pads.at(i)->setMedia(TestMedia::path(i % 2 ? TestMedia::StillJpeg : TestMedia::Clip6s));
            // Steps of 37 degrees wrap round at 360, so pad 9 has hue 333 and pad 10 has hue 10.
            // As 37 and 360 share no factor, 360 pads would pass before a hue came back.
            pads.at(i)->setColor(QColor::fromHsv((i * 37) % 360, 200, 200));
            pads.at(i)->setLoopEnabled(i % 3 == 0);
            // F1 to F12 go to the first twelve pads. Pad 6 was skipped above, so F7 is not handed
            // out.
            if (i < 12)
                pads.at(i)->setShortcutKey(Qt::Key_F1 + i);
            if (i % 5 == 0) {
                PadCueSettings cue;
                cue.title = QStringLiteral("Cue %1").arg(i);
                cue.inMs = 1000;
                cue.outMs = 4000;
                pads.at(i)->setCueSettings(cue);
            }
        }

        QSignalSpy cloned(&selector, &BoardSelector::boardCloned);
        SoundBoard *clone = selector.cloneBoard(1);
        QVERIFY(clone);
        QVERIFY(cloned.wait(30000));
        QCOMPARE(clone->rowCount(), source->rowCount());
        QCOMPARE(clone->columnCount(), source->columnCount());
        const QList<pad *> copies = clone->allPads();
        // Equal sizes are settled first, because the loop uses one index for both lists.
        QCOMPARE(copies.size(), pads.size());
        for (int i = 0; i < pads.size(); ++i) {
            // The pad number serves as the failure message, as a bare QVERIFY in a loop would not
            // tell which pad differed.
            const QByteArray where = QByteArray::number(i);
            QVERIFY2(copies.at(i)->isVisible(), where);
            QCOMPARE(copies.at(i)->filePath(), pads.at(i)->filePath());
            QCOMPARE(copies.at(i)->color(), pads.at(i)->color());
            QCOMPARE(copies.at(i)->isLoopEnabled(), pads.at(i)->isLoopEnabled());
            QCOMPARE(copies.at(i)->shortcutKey(), pads.at(i)->shortcutKey());
            QVERIFY2(copies.at(i)->cueSettings() == pads.at(i)->cueSettings(), where);
        }
        // Every pad made for the clone is in its grid: none is left hidden behind it.
        QCOMPARE(clone->findChildren<pad *>().size(), copies.size() + 2);
    }

    // While the clone is built it is the shown board: a key of a pad not copied
    // yet fires nothing (not the source's pad), a copied pad fires its own file.
    void halfBuiltCloneFiresNothingElse()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::Clip6s);
        OTVP_REQUIRE_MEDIA(TestMedia::StillJpeg);
        BoardSelector selector;
        selector.resize(1200, 700);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        SoundBoard *source = selector.addBoard(QStringLiteral("Show"));
        // Three rows by four columns make twelve pads for F1 to F12: pad (0, 0) gets F1 and pad
        // (2, 3), the last one, gets F12.
        source->ensureGridSize(3, 4);
        const QList<pad *> pads = source->allPads();
        for (int i = 0; i < pads.size(); ++i) {
            pads.at(i)->setMedia(TestMedia::path(i % 2 ? TestMedia::StillJpeg : TestMedia::Clip6s));
            pads.at(i)->setShortcutKey(Qt::Key_F1 + i);
        }
        QSignalSpy cloned(&selector, &BoardSelector::boardCloned);
        QSignalSpy requests(&selector, &BoardSelector::deckASingleContentRequested);
        SoundBoard *clone = selector.cloneBoard(1);
        QVERIFY(clone);
        QCOMPARE(selector.currentBoard(), clone);
        // Turn by turn until the first pad is copied.
        QVERIFY(QTest::qWaitFor([clone] { return clone->padAt(0, 0) && !clone->padAt(0, 0)->filePath().isEmpty(); },
                                30000));
        // The copy must still be under way here: pad (0, 0) has its file while pad (2, 3) does not
        // even exist. The key checks below depend on this state.
        QCOMPARE(cloned.count(), 0);
        QVERIFY(!clone->padAt(2, 3));

        // F12 belongs to the source's last pad. The source is no longer the current board, so its
        // key must not answer.
        QTest::keyClick(clone, Qt::Key_F12);
        QCOMPARE(requests.count(), 0);
        QTest::keyClick(clone, Qt::Key_F1);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<pad *>(), clone->padAt(0, 0));
        QCOMPARE(requests.at(0).at(1).toString(), pads.at(0)->filePath());

        QVERIFY(cloned.wait(30000));
        // The same key that was silent before now fires, and it fires the clone's own pad.
        QTest::keyClick(clone, Qt::Key_F12);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.at(1).at(0).value<pad *>(), clone->padAt(2, 3));
        QCOMPARE(requests.at(1).at(1).toString(), pads.at(11)->filePath());
    }

    // The clone of a board whose pad is on air leaves that pad running.
    void cloningKeepsTheSourcesPadOnAir()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::Clip25s);
        BoardSelector selector;
        SoundBoard *source = selector.addBoard(QStringLiteral("Show"));
        source->ensureGridSize(2, 5);
        pad *onAir = source->padAt(1, 4);
        onAir->setMedia(TestMedia::path(TestMedia::Clip25s));
        // The duration becomes known some time after setMedia, so the pad is started only when its
        // file has been read.
        QVERIFY(QTest::qWaitFor([onAir] { return onAir->durationMs() > 0; }, 30000));
        // Marks the pad as running without a deck playing anything; the running state is what the
        // clone must leave alone.
        onAir->markPlaybackStarted();
        QVERIFY(onAir->isRunning());
        QSignalSpy stopped(onAir, &pad::playbackStopped);
        QSignalSpy cloned(&selector, &BoardSelector::boardCloned);
        SoundBoard *clone = selector.cloneBoard(1);
        QVERIFY(cloned.wait(30000));
        QVERIFY(onAir->isRunning());
        QCOMPARE(stopped.count(), 0);
        // The file is copied but the running state is not: the clone's pad starts out idle.
        QVERIFY(!clone->padAt(1, 4)->isRunning());
        QCOMPARE(clone->padAt(1, 4)->filePath(), onAir->filePath());
    }

    void sortPads_data()
    {
        // The sort key travels through the table as an int and is turned back into the enum class
        // at the sortPads call.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        // The empty pad comes last whichever way the sort runs, as the empty last name in all four
        // rows shows.
        QTest::newRow("name ascending") << int(BoardSelector::SortKey::Name) << true
                                        << QStringList{"A.mp4", "b.mp4", "c.mp4", ""};
        QTest::newRow("name descending") << int(BoardSelector::SortKey::Name) << false
                                         << QStringList{"c.mp4", "b.mp4", "A.mp4", ""};
        // b and c last equally long: they keep their previous order.
        QTest::newRow("duration descending") << int(BoardSelector::SortKey::Duration) << false
                                             << QStringList{"b.mp4", "c.mp4", "A.mp4", ""};
        // Not the mirror image of the row before: b and c are equally long and keep their order in
        // both directions.
        QTest::newRow("duration ascending") << int(BoardSelector::SortKey::Duration) << true
                                            << QStringList{"A.mp4", "b.mp4", "c.mp4", ""};
    }

    void sortPads()
    {
        QFETCH(int, key);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        QVERIFY(TestMedia::exists(TestMedia::Clip10s));

        QTemporaryDir dir;
        // b and c are copies of one file, so their durations are exactly equal and the sort has a
        // real tie to settle.
        QVERIFY(QFile::copy(TestMedia::path(TestMedia::Clip10s), dir.filePath("b.mp4")));
        QVERIFY(QFile::copy(TestMedia::path(TestMedia::Clip6s), dir.filePath("A.mp4")));
        QVERIFY(QFile::copy(TestMedia::path(TestMedia::Clip10s), dir.filePath("c.mp4")));

        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("Sort"));
        board->ensureGridSize(1, 4);
        // The board starts as b, empty, A, c. The gap at (0, 1) has to move to the end in every
        // row.
        board->padAt(0, 0)->setMedia(dir.filePath("b.mp4"));
        board->padAt(0, 2)->setMedia(dir.filePath("A.mp4"));
        board->padAt(0, 3)->setMedia(dir.filePath("c.mp4"));
        // Durations arrive after setMedia returns. Sorting before they are all known would compare
        // pads that still report 0.
        for (int c : {0, 2, 3})
            QTRY_VERIFY_WITH_TIMEOUT(board->padAt(0, c)->durationMs() > 0, 30000);

        selector.sortPads(1, BoardSelector::SortKey(key), ascending);
        QStringList actual;
        for (int c = 0; c < 4; ++c)
            actual << QFileInfo(board->padAt(0, c)->filePath()).fileName();
        QCOMPARE(actual, expected);
    }

    void sortingRespectsThePadSwapLock()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("Locked"));
        board->ensureGridSize(1, 2);
        // The file is on the second pad with an empty one before it. A sort would bring it to (0,
        // 0), so that pad being empty at the end of the locked part proves nothing moved.
        board->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::StillJpeg));
        selector.setPadSwapLocked(true);
        QVERIFY(board->isPadSwapLocked());
        // The lock holds for boards added later as well as for those present when it was set.
        SoundBoard *later = selector.addBoard(QStringLiteral("Later"));
        QVERIFY(later->isPadSwapLocked());

        // createBoardMenu hands the menu to the caller, who has to delete it.
        std::unique_ptr<QMenu> menu(selector.createBoardMenu(1));
        QMenu *sortMenu = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == QStringLiteral("Sort pads"))
                sortMenu = action->menu();
        }
        QVERIFY(sortMenu);
        QVERIFY(!sortMenu->isEnabled());
        // Called directly, past the greyed-out menu, because sortPads has to honour the lock by
        // itself.
        selector.sortPads(1, BoardSelector::SortKey::Name, true);
        QVERIFY(board->padAt(0, 0)->filePath().isEmpty());

        selector.setPadSwapLocked(false);
        // The menu is made anew for each request and takes the lock as it stands then, so a fresh
        // one is needed after unlocking.
        std::unique_ptr<QMenu> unlocked(selector.createBoardMenu(1));
        QStringList texts;
        for (QAction *action : unlocked->actions()) {
            if (!action->isSeparator())
                texts << action->text();
            if (action->menu())
                QVERIFY(action->menu()->isEnabled());
        }
        QCOMPARE(texts, (QStringList{"Color", "Clone", "Rename", "Sort pads", "Restore board layout", "Delete",
                                     "Close menu"}));
    }

    void plusTabAddsABoard()
    {
        BoardSelector selector;
        selector.resize(600, 400);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        VCWTabBar *bar = selector.tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(selector.boardCount(), 1);
        // A board made with the "+" tab is called "New Board", unlike the "vide" that addBoard
        // gives without a name.
        QCOMPARE(selector.boardName(0), QStringLiteral("New Board"));
        QCOMPARE(selector.tabWidget()->currentIndex(), 1);
        // The second click comes while a board is current and must still add one, at the end, and
        // select it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(selector.boardCount(), 2);
        QCOMPARE(selector.tabWidget()->currentIndex(), 2);
    }

    // The board on the desk stands out: a yellow bar under its tab, none under the others.
    void currentTabStandsOut()
    {
        VCWTabWidget tabs;
        // The tabs follow the selector's layout with "+" at index 0, so "One" and "Two" are tabs 1
        // and 2.
        tabs.addTab(new QWidget, QStringLiteral("+"));
        tabs.addTab(new QWidget, QStringLiteral("One"));
        tabs.addTab(new QWidget, QStringLiteral("Two"));
        tabs.resize(600, 300);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        VCWTabBar *bar = tabs.vcwTabBar();
        const QColor yellow(0xff, 0xd7, 0x00);
        for (int current : {1, 2}) {
            tabs.setCurrentIndex(current);
            const QImage image = bar->grab().toImage();
            for (int index : {1, 2}) {
                const QRect tab = bar->tabRect(index);
                // QRect::bottom() is the last row inside the tab, so this reads the row above it,
                // at half the width, where the bar is expected.
                const QColor seen = image.pixelColor(tab.center().x(), tab.bottom() - 1);
                // Comparing the two truth values checks both directions at once: the current tab
                // must be yellow there and the other one must not be.
                QVERIFY2((seen == yellow) == (index == current),
                         qPrintable(QStringLiteral("tab %1 of current %2: %3").arg(index).arg(current).arg(seen.name())));
            }
        }
    }

    void settingsIconDoesNotSelectTheTab()
    {
        VCWTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("+"));
        tabs.addTab(new QWidget, QStringLiteral("One"));
        tabs.addTab(new QWidget, QStringLiteral("Two"));
        // Tab 2 is selected while the icon of tab 1 is clicked; if the click also selected its
        // tab, the current index would change to 1.
        tabs.setCurrentIndex(2);
        tabs.resize(600, 300);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QSignalSpy settings(&tabs, &VCWTabWidget::tabSettingsClicked);
        VCWTabBar *bar = tabs.vcwTabBar();
        const QRect icon = bar->settingsIconRect(1);
        QVERIFY(icon.isValid());
        QTest::mouseClick(bar, Qt::LeftButton, {}, icon.center());
        QCOMPARE(settings.count(), 1);
        QCOMPARE(settings.at(0).at(0).toInt(), 1);
        // The second argument is the icon's top right corner in screen coordinates, ready for
        // placing a menu there.
        QCOMPARE(settings.at(0).at(1).toPoint(), bar->mapToGlobal(icon.topRight()));
        QCOMPARE(tabs.currentIndex(), 2);
        QCOMPARE(bar->tabRect(1).height(), 30);
    }

    void dragReordersTabs_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("unlocked") << false << QStringList{"C", "A", "B"};
        QTest::newRow("tab swap lock") << true << QStringList{"A", "B", "C"};
    }

    void dragReordersTabs()
    {
        QFETCH(bool, locked);
        BoardSelector selector;
        selector.addBoard(QStringLiteral("A"));
        selector.addBoard(QStringLiteral("B"));
        selector.addBoard(QStringLiteral("C"));
        // Set after the boards are added, so the lock has to reach a tab bar that already has its
        // tabs.
        selector.setTabSwapLocked(locked);
        selector.resize(800, 400);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        VCWTabBar *bar = selector.tabBar();

        const QPoint start = grabPoint(bar, 3);
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Far to the left, over the "+" tab: the move stops at tab 1.
        const QPoint farLeft(bar->tabRect(0).left() + 1, start.y());
        // A single move jumps across all the tabs. C has to pass B and A in that one event and
        // stop behind the "+", which gives C, A, B.
        sendMouse(bar, QEvent::MouseMove, farLeft, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, farLeft, Qt::NoButton);

        // QTEST compares with the column of that name in the current row, so the names need no
        // QFETCH.
        QTEST(boardNames(selector), "names");
        QVERIFY(tabsMatchBoards(selector));
        QCOMPARE(selector.tabWidget()->tabText(0), QStringLiteral("+"));
    }

    void dragFromEmptyBarSpaceMovesNothing()
    {
        BoardSelector selector;
        selector.addBoard(QStringLiteral("A"));
        selector.addBoard(QStringLiteral("B"));
        selector.addBoard(QStringLiteral("C"));
        selector.resize(800, 400);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        VCWTabBar *bar = selector.tabBar();
        // Room right of the last tab, as a wide window leaves it.
        bar->resize(bar->tabRect(3).right() + 200, bar->height());

        // A click on tab 3 without dragging...
        sendMouse(bar, QEvent::MouseButtonPress, grabPoint(bar, 3), Qt::LeftButton);
        // A bar that still remembered this press on tab 3 after the release would move C with the
        // drag that follows.
        sendMouse(bar, QEvent::MouseButtonRelease, grabPoint(bar, 3), Qt::NoButton);
        // ...then a drag that starts on no tab.
        const QPoint empty(bar->tabRect(3).right() + 100, bar->tabRect(3).center().y());
        // The drag proves something only if its start lies on no tab, so that is checked first.
        QCOMPARE(bar->tabAt(empty), -1);
        sendMouse(bar, QEvent::MouseButtonPress, empty, Qt::LeftButton);
        const QPoint farLeft(bar->tabRect(0).left() + 1, empty.y());
        sendMouse(bar, QEvent::MouseMove, farLeft, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, farLeft, Qt::NoButton);

        QCOMPARE(boardNames(selector), (QStringList{"A", "B", "C"}));
        QVERIFY(tabsMatchBoards(selector));
    }

    void disabledMenuEntriesLookDisabled()
    {
        DarkTheme::applyDarkTheme();
        BoardSelector selector;
        selector.addBoard(QStringLiteral("A"));
        // The pad swap lock is what disables "Sort pads"; "Restore board layout" stays enabled and
        // serves as the bright counterpart.
        selector.setPadSwapLocked(true);
        std::unique_ptr<QMenu> menu(selector.createBoardMenu(1));
        QAction *sort = nullptr;
        QAction *restore = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Sort pads"))
                sort = action;
            else if (action->text() == QStringLiteral("Restore board layout"))
                restore = action;
        }
        QVERIFY(sort && restore);
        QVERIFY(!sort->isEnabled());
        // popup() returns at once, unlike exec(), so the open menu can be grabbed from the test.
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));

        // The expected colour comes from the application's palette, so it follows the theme and is
        // not repeated here.
        const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        const QColor enabledText = entryTextColor(menu.get(), restore);
        const QColor disabledText = entryTextColor(menu.get(), sort);
        // The tolerance of 24 leaves room for glyphs so thin that no pixel reaches the full text
        // colour.
        QVERIFY2(nearColor(enabledText, Qt::white, 24), qPrintable(enabledText.name()));
        QVERIFY2(nearColor(disabledText, disabled, 24), qPrintable(disabledText.name()));
        menu->close();
    }

    void closeBoardAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("remaining");
        // Yes leaves one of the two boards, No leaves both.
        QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
        QTest::newRow("no") << int(QMessageBox::No) << 2;
    }

    void closeBoardAsks()
    {
        QFETCH(int, answer);
        BoardSelector selector;
        selector.addBoard(QStringLiteral("A"));
        selector.addBoard(QStringLiteral("B"));
        MessageBoxRecord reply;
        // The answer has to be prepared first: closeBoard does not return until its message box
        // has been closed.
        answerNextMessageBox(QMessageBox::StandardButton(answer), &reply);
        selector.closeBoard(1);
        QCOMPARE(reply.title, QStringLiteral("Delete board"));
        QCOMPARE(reply.text, QStringLiteral("Do you really want to delete this board?"));
        QTEST(selector.boardCount(), "remaining");
        QVERIFY(tabsMatchBoards(selector));
    }

    void closeBoardRefusedWhileAPadRuns()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("A"));
        pad *p = board->padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::StillJpeg));
        // A still picture can be running too; the refusal depends on the pad's state and not on
        // the kind of file.
        p->markPlaybackStarted();
        QVERIFY(p->isRunning());
        MessageBoxRecord reply;
        answerNextMessageBox(QMessageBox::Ok, &reply);
        // The expected warning is announced before the call. Qt Test then keeps it out of the
        // output and fails the test if it does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("board not deleted"));
        selector.closeBoard(1);
        QCOMPARE(reply.title, QStringLiteral("Cannot delete board"));
        QCOMPARE(reply.text, QStringLiteral("Pad is currently playing.\nPlease stop playback before deleting."));
        QCOMPARE(selector.boardCount(), 1);
        // Ends the run so that the selector is destroyed with no pad running.
        p->markPlaybackStopped();
    }

    void shortcutsWorkAcrossTheApplication()
    {
        BoardSelector selector;
        selector.addBoard(QStringLiteral("Other"));
        SoundBoard *board = selector.addBoard(QStringLiteral("Live"));
        pad *p = board->padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::StillJpeg));
        p->setShortcutKey(Qt::Key_Q);
        selector.boardAt(0)->padAt(0, 0)->setMedia(TestMedia::path(TestMedia::StillPng));
        // Both boards have a pad with a file and a key. "Live" was added last and is the current
        // board, so only Q may fire.
        selector.boardAt(0)->padAt(0, 0)->setShortcutKey(Qt::Key_W);

        // A separate top-level window, so the key arrives outside the selector and still has to
        // reach its current board.
        KeyRecorder elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        QSignalSpy requests(&selector, &BoardSelector::deckASingleContentRequested);

        QTest::keyClick(&elsewhere, Qt::Key_Q);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<pad *>(), p);
        // The key that fired the pad was used up and did not reach the widget it was sent to.
        QVERIFY(elsewhere.typed.isEmpty());

        // Only the current board answers; other keys reach the focused widget.
        QTest::keyClick(&elsewhere, Qt::Key_W);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(elsewhere.typed, QStringLiteral("w"));
        // The shortcut is Q without modifiers, so Shift+Q must not fire the pad.
        QTest::keyClick(&elsewhere, Qt::Key_Q, Qt::ShiftModifier);
        QCOMPARE(requests.count(), 1);
    }

    void shortcutsWaitForDialogsAndTextFields()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("Live"));
        board->ensureGridSize(1, 2);
        pad *onKey = board->padAt(0, 0);
        onKey->setMedia(TestMedia::path(TestMedia::StillJpeg));
        onKey->setShortcutKey(Qt::Key_F5);
        // The field belongs to the selector, which deletes it. It is created before show() and so
        // becomes visible with its parent.
        auto *field = new QLineEdit(&selector);
        selector.resize(800, 400);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QSignalSpy requests(&selector, &BoardSelector::deckASingleContentRequested);

        // The shortcut dialog of another pad takes the key another pad holds.
        ShortcutDialog dialog(board->padAt(0, 1));
        // Prepared before exec() blocks. F5 should close the dialog by itself; the reject() is
        // there so that a dialog still open fails the test and does not hang it.
        answerNextModal<ShortcutDialog>([](ShortcutDialog *p_dialog) {
            QTest::keyClick(p_dialog, Qt::Key_F5);
            if (p_dialog->isVisible())
                p_dialog->reject();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // The dialog gets F5 although another pad holds it, and that pad stays quiet while the
        // dialog is open.
        QCOMPARE(dialog.capturedKey(), int(Qt::Key_F5));
        QCOMPARE(requests.count(), 0);

        // A text field with the focus gets the key. The keys go to the window,
        // as the platform's do; activation is set directly, without a window manager.
        onKey->setShortcutKey(Qt::Key_Q);
        QApplication::setActiveWindow(&selector);
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);
        // Sent to the window, the key takes Qt's normal route to the focus widget. The click
        // further down goes to the field directly, and neither may fire the pad.
        QTest::keyClick(selector.windowHandle(), Qt::Key_Q);
        QCOMPARE(field->text(), QStringLiteral("q"));
        QTest::keyClick(field, Qt::Key_Q);
        QCOMPARE(field->text(), QStringLiteral("qq"));
        QCOMPARE(requests.count(), 0);

        // On the board itself the key fires the pad as before.
        board->setFocus();
        QCOMPARE(QApplication::focusWidget(), board);
        // The same key by the same route, with only the focus changed: now the pad fires and the
        // field's text stays "qq".
        QTest::keyClick(selector.windowHandle(), Qt::Key_Q);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(field->text(), QStringLiteral("qq"));
    }

    void boardSignalsAreForwarded()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("A"));
        QSignalSpy preview(&selector, &BoardSelector::previewRequested);
        QSignalSpy content(&selector, &BoardSelector::playlistContentRequested);
        QSignalSpy deckA(&selector, &BoardSelector::playlistDeckAContentRequested);
        QSignalSpy deckB(&selector, &BoardSelector::playlistDeckBContentRequested);
        QSignalSpy ended(&selector, &BoardSelector::playlistEnded);
        QSignalSpy duration(&selector, &BoardSelector::playlistTransitionDurationRequested);
        pad *p = board->padAt(0, 0);
        // The signals are emitted on the board by hand, so no playback is needed. The texts a to d
        // differ so that a signal forwarded to the wrong deck shows in its arguments.
        emit board->previewRequested(p, QStringLiteral("a"));
        emit board->playlistContentRequested(p, 7, QStringLiteral("b"), 1000);
        emit board->playlistDeckAContentRequested(p, 7, QStringLiteral("c"), 1000);
        emit board->playlistDeckBContentRequested(p, 7, QStringLiteral("d"), 1000);
        emit board->playlistEnded(p);
        emit board->playlistTransitionDurationRequested(1500);
        QCOMPARE(preview.count(), 1);
        // Counts alone would not show lost or swapped arguments, so one telling argument of each
        // playlist signal is read back.
        QCOMPARE(content.at(0).at(1).toULongLong(), 7ULL);
        QCOMPARE(deckA.at(0).at(2).toString(), QStringLiteral("c"));
        QCOMPARE(deckB.at(0).at(2).toString(), QStringLiteral("d"));
        QCOMPARE(ended.at(0).at(0).value<pad *>(), p);
        QCOMPARE(duration.at(0).at(0).toInt(), 1500);
    }

    void newBoardDialogEmitsTheName()
    {
        NewSoundBoardDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Sound Board Name"));
        QSignalSpy named(&dialog, &NewSoundBoardDialog::addSoundBoardAs);
        // The blanks around the name are meant to come through unchanged; the dialog leaves
        // trimming to whoever takes the name.
        dialog.lineEdit()->setText(QStringLiteral(" Morning "));
        auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // The button is clicked without exec(), so nothing blocks and the result can be read
        // straight away.
        box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(named.count(), 1);
        QCOMPARE(named.at(0).at(0).toString(), QStringLiteral(" Morning "));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        NewSoundBoardDialog cancelled;
        // A fresh dialog, so that nothing is left over from the accepted one; Cancel must close it
        // without passing on a name.
        QSignalSpy none(&cancelled, &NewSoundBoardDialog::addSoundBoardAs);
        cancelled.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(none.count(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it.
OTVP_TEST_MAIN(TestBoardSelector)
#include "tst_boardselector.moc"
