/*
 * Exercises a sound board with no player attached: grid editing and its limits, colour, dropped
 * files, shortcuts, hover tracking and the forwarding of pad requests. Each test builds its own
 * board, drives it through public calls, slots invoked by name, its buttons or delivered events,
 * and then reads back the pads, the emitted signals or the last play log line. The helpers find
 * child widgets by object name, so those names are part of what the tests rely on. Where the hover
 * identity matters, media is set first, since entering a pad fixes the content that later checks
 * compare with.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "log/playlog.h"
#include "support/dropevents.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Gives null for an unknown object name, and the callers use the result at once, so the names here
// must match those the board sets.
QToolButton *button(SoundBoard &board, const char *name)
{
    return board.findChild<QToolButton *>(QString::fromLatin1(name));
}

// Log lines are tab separated. Taking everything from the third field on drops the first two, so
// "a, b, text" split by tabs gives "text". An unreadable or empty log gives an empty string.
QString lastPlayLogText()
{
    QFile file(playLogFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Empty parts are skipped because the newline that ends the file would otherwise count as an
    // empty last line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().section('\t', 2);
}

QList<QUrl> urlsFor(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(TestMedia::path(name));
    return urls;
}

// Sends a drop of the given URLs to the board background.
bool dropOnBackground(SoundBoard &board, const QList<QUrl> &urls)
{
    // The drop is delivered to the inner background widget, not to the board object itself.
    QWidget *background = board.findChild<QWidget *>(QStringLiteral("MainBoard"));
    QMimeData data;
    data.setUrls(urls);
    return deliverDrop(background, &data, QPoint(1, 1), Qt::CopyAction);
}

} // namespace

// Counts the styling a pad gets.
class PolishCounter : public QObject
{
public:
    int m_polishes = 0;
    // Returning false lets each event go on to the pad, so counting does not disturb the styling.
    bool eventFilter(QObject *, QEvent *p_event) override
    {
        m_polishes += p_event->type() == QEvent::Polish ? 1 : 0;
        return false;
    }
};

class TestSoundBoard : public BoardTestCase
{
    Q_OBJECT

private slots:
    void newBoardHasOnePad()
    {
        SoundBoard board;
        QCOMPARE(board.rowCount(), 1);
        QCOMPARE(board.columnCount(), 1);
        QVERIFY(board.padAt(0, 0));
        // A position outside the grid, above or below the valid range, gives null and not a
        // neighbouring pad.
        QVERIFY(!board.padAt(0, 1));
        QVERIFY(!board.padAt(-1, 0));
        // A board keeps at least one row and one column, so neither can be removed here.
        QVERIFY(!button(board, "RemoveRowButton")->isEnabled());
        QVERIFY(!button(board, "RemoveColumnButton")->isEnabled());
        QVERIFY(button(board, "AddRowButton")->isEnabled());
        QVERIFY(button(board, "AddColumnButton")->isEnabled());
        // These two pads belong to the board but to no cell: they stay hidden and are left out of
        // allPads(), so counts of pads equal rows times columns.
        QVERIFY(board.fallbackPad() && board.colorBarsPad());
        QVERIFY(board.fallbackPad()->isHidden() && board.colorBarsPad()->isHidden());
        QCOMPARE(board.fallbackPad()->ownerBoard(), &board);
        QCOMPARE(board.padAt(0, 0)->ownerBoard(), &board);
        QVERIFY(!board.allPads().contains(board.fallbackPad()));
    }

    // A board built off screen (a project's boards but the shown one) has its
    // pads styled in idle turns: the first look at it restyles none of them,
    // and every pad is there, laid out in its cell.
    void boardBuiltOffScreenIsStyledBeforeItIsShown()
    {
        SoundBoard board;
        board.resize(1200, 700);
        // The largest grid, 5 rows by 10 columns, gives 50 pads to style.
        board.ensureGridSize(SoundBoard::MaxRows, SoundBoard::MaxColumns);
        const QList<pad *> pads = board.allPads();
        // Qt sets this attribute once a widget has been polished. The waiting macro runs the event
        // loop, which provides the idle turns that the styling needs.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pads.cbegin(), pads.cend(),
                                             [](const pad *p) { return p->testAttribute(Qt::WA_WState_Polished); }),
                                 30000);
        // The filters go on only after the wait, so the count holds just the polishing caused by
        // showing the board.
        PolishCounter counter;
        for (pad *p : pads)
            p->installEventFilter(&counter);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QCOMPARE(counter.m_polishes, 0);
        // Null until the first pad has been seen. The other pads must then differ from that pad's
        // geometry, which they would not if they were still stacked in one place.
        QRect first;
        for (pad *p : pads) {
            QVERIFY(p->isVisible());
            QVERIFY(!p->geometry().isEmpty());
            QVERIFY(p->geometry() != first);
            if (first.isNull())
                first = p->geometry();
        }
        QVERIFY(board.fallbackPad()->isHidden() && board.colorBarsPad()->isHidden());
    }

    // Each step is one button: "C+" add column, "C-" remove column, "R+", "R-".
    void gridEditing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("enabled"); // add row, add column, remove row, remove column

        // Nine additions to the first column reach the limit of 10, so adding a column is off and
        // removing one is on, while the single row cannot be removed.
        QTest::newRow("nine columns") << QStringList(9, "C+") << 1 << 10 << QList<int>{1, 0, 0, 1};
        QTest::newRow("tenth column refused") << QStringList(10, "C+") << 1 << 10 << QList<int>{1, 0, 0, 1};
        QTest::newRow("four rows") << QStringList(4, "R+") << 5 << 1 << QList<int>{0, 1, 1, 0};
        QTest::newRow("fifth row refused") << QStringList(5, "R+") << 5 << 1 << QList<int>{0, 1, 1, 0};
        QTest::newRow("remove last row of 1x1") << QStringList{"R-"} << 1 << 1 << QList<int>{1, 1, 0, 0};
        QTest::newRow("remove last column of 1x1") << QStringList{"C-"} << 1 << 1 << QList<int>{1, 1, 0, 0};
        // Columns go 1, 2, 3, 2 and rows do the same, so the board ends at 2 x 2, clear of both
        // limits, with all four buttons on.
        QTest::newRow("grow and shrink") << QStringList{"C+", "C+", "R+", "R+", "C-", "R-"} << 2 << 2
                                         << QList<int>{1, 1, 1, 1};
        QTest::newRow("back to one") << QStringList{"C+", "R+", "C-", "R-"} << 1 << 1 << QList<int>{1, 1, 0, 0};
    }

    void gridEditing()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QList<int>, enabled);

        SoundBoard board;
        const QHash<QString, const char *> operations{
            {"C+", "addColumn"}, {"C-", "removeColumn"}, {"R+", "addRow"}, {"R-", "removeRow"}};
        // invokeMethod returns false only if the slot could not be called. A step refused at a
        // limit still returns true, so the refusal has to show in the sizes below.
        for (const QString &step : steps) {
            // The slot itself, so that limits are tested even where the button is disabled.
            QVERIFY(QMetaObject::invokeMethod(&board, operations.value(step)));
        }
        QCOMPARE(board.rowCount(), rows);
        QCOMPARE(board.columnCount(), columns);
        // The total catches pads left over after a removal, and the loop catches cells left
        // without one.
        QCOMPARE(board.allPads().size(), rows * columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                QVERIFY(board.padAt(r, c));
        }
        QCOMPARE(button(board, "AddRowButton")->isEnabled(), bool(enabled.at(0)));
        QCOMPARE(button(board, "AddColumnButton")->isEnabled(), bool(enabled.at(1)));
        QCOMPARE(button(board, "RemoveRowButton")->isEnabled(), bool(enabled.at(2)));
        QCOMPARE(button(board, "RemoveColumnButton")->isEnabled(), bool(enabled.at(3)));
    }

    void buttonsDriveTheGrid()
    {
        SoundBoard board;
        button(board, "AddColumnButton")->click();
        button(board, "AddRowButton")->click();
        QCOMPARE(board.rowCount(), 2);
        QCOMPARE(board.columnCount(), 2);
        button(board, "RemoveColumnButton")->click();
        QCOMPARE(board.columnCount(), 1);
    }

    // Sizes are clamped to the grid limits: 0 x 0 becomes 1 x 1, and 9 x 20 becomes 5 x 10.
    void ensureGridSize_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("expectedRows");
        QTest::addColumn<int>("expectedColumns");
        QTest::newRow("3x4") << 3 << 4 << 3 << 4;
        QTest::newRow("zero") << 0 << 0 << 1 << 1;
        QTest::newRow("beyond limits") << 9 << 20 << 5 << 10;
    }

    void ensureGridSize()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        SoundBoard board;
        board.ensureGridSize(rows, columns);
        QTEST(board.rowCount(), "expectedRows");
        QTEST(board.columnCount(), "expectedColumns");
    }

    void removedPadsAreDeleted()
    {
        SoundBoard board;
        board.ensureGridSize(2, 2);
        QPointer<pad> corner = board.padAt(1, 1);
        QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
        // Checked with no turn of the event loop in between, so the pad has to be deleted within
        // removeRow, not later.
        QVERIFY(corner.isNull());
    }

    void boardColor()
    {
        SoundBoard board;
        QCOMPARE(board.boardColor(), QColor(80, 80, 80));
        board.setBoardColor(QColor(10, 200, 30));
        QCOMPARE(board.boardColor(), QColor(10, 200, 30));
        QWidget *background = board.findChild<QWidget *>(QStringLiteral("MainBoard"));
        // The colour is written in hexadecimal: 10, 200 and 30 become 0a, c8 and 1e.
        QCOMPARE(background->styleSheet(), QStringLiteral("QWidget#MainBoard {background-color: #0ac81e;}"));
        // An invalid colour is ignored and the previous one stays.
        board.setBoardColor(QColor());
        QCOMPARE(board.boardColor(), QColor(10, 200, 30));
    }

    void droppedFilesFollowTheLastLoadedPad()
    {
        QVERIFY(TestMedia::exists(TestMedia::StillJpeg));
        SoundBoard board;
        board.ensureGridSize(1, 5);
        board.padAt(0, 0)->setMedia(TestMedia::path(TestMedia::StillJpeg));
        board.padAt(0, 2)->setMedia(TestMedia::path(TestMedia::StillPng));

        const QStringList files{TestMedia::Clip2s, TestMedia::Clip3s, TestMedia::Wav, TestMedia::Mp3};
        // Filling starts after the last loaded pad, in column 2, and not at the first gap. Four
        // files take columns 3 and 4, then a new row is added for the other two, and the empty pad
        // in column 1 is passed over.
        QVERIFY(dropOnBackground(board, urlsFor(files)));

        QVERIFY(board.padAt(0, 1)->filePath().isEmpty());
        QCOMPARE(board.padAt(0, 3)->filePath(), TestMedia::path(TestMedia::Clip2s));
        QCOMPARE(board.padAt(0, 4)->filePath(), TestMedia::path(TestMedia::Clip3s));
        QCOMPARE(board.rowCount(), 2);
        QCOMPARE(board.padAt(1, 0)->filePath(), TestMedia::path(TestMedia::Wav));
        QCOMPARE(board.padAt(1, 1)->filePath(), TestMedia::path(TestMedia::Mp3));
    }

    void singleFileOnBackgroundDoesNothing()
    {
        SoundBoard board;
        // Only a drop of several files is spread over the board; a lone file on the background is
        // not placed.
        dropOnBackground(board, urlsFor({TestMedia::StillJpeg}));
        QVERIFY(board.padAt(0, 0)->filePath().isEmpty());
        QCOMPARE(board.allPads().size(), 1);
    }

    void dragWithoutUrlsIsRefused()
    {
        SoundBoard board;
        QWidget *background = board.findChild<QWidget *>(QStringLiteral("MainBoard"));
        QMimeData data;
        data.setText(QStringLiteral("not a file"));
        // Refused on entering, so the drag never gets as far as a drop.
        QVERIFY(!deliverDragEnter(background, &data, QPoint(1, 1), Qt::CopyAction));
    }

    void nonLocalUrlsAreSkipped()
    {
        SoundBoard board;
        // Two URLs are passed, so that the rule for a lone file cannot be what keeps the pad
        // empty.
        board.distributeDroppedFiles({QUrl("https://example.invalid/a.mp4"), QUrl("https://example.invalid/b.mp4")});
        QVERIFY(board.padAt(0, 0)->filePath().isEmpty());
    }

    // Folders and files gone since the drag began take no pad.
    void foldersAndMissingFilesAreSkipped()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SoundBoard board;
        board.ensureGridSize(1, 3);
        // Skipped entries leave no gap: the folder and the missing file take no cell, so the two
        // images land side by side in columns 0 and 1.
        board.distributeDroppedFiles({QUrl::fromLocalFile(dir.path()),
                                      QUrl::fromLocalFile(TestMedia::path(TestMedia::StillJpeg)),
                                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))),
                                      QUrl::fromLocalFile(TestMedia::path(TestMedia::StillPng))});
        QCOMPARE(board.padAt(0, 0)->filePath(), TestMedia::path(TestMedia::StillJpeg));
        QCOMPARE(board.padAt(0, 1)->filePath(), TestMedia::path(TestMedia::StillPng));
        QVERIFY(board.padAt(0, 2)->filePath().isEmpty());
    }

    void filesBeyondAFullBoardAreNotPlaced()
    {
        SoundBoard board;
        board.ensureGridSize(1, 2);
        QStringList files;
        for (int i = 0; i < 13; ++i)
            files << TestMedia::StillJpeg;
        // The board grows by rows only. From 1 x 2 it reaches the limit of 5 rows, which gives 10
        // pads, and 3 of the 13 files are left over.
        board.distributeDroppedFiles(urlsFor(files));
        QCOMPARE(board.rowCount(), 5);
        QCOMPARE(board.columnCount(), 2);
        for (pad *p : board.allPads())
            QCOMPARE(p->filePath(), TestMedia::path(TestMedia::StillJpeg));
        // A full board takes nothing more and stays intact.
        board.distributeDroppedFiles(urlsFor({TestMedia::StillPng, TestMedia::StillPng}));
        QCOMPARE(board.allPads().size(), 10);
    }

    void shortcuts_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("firstFires");
        QTest::addColumn<int>("secondFires");
        // Both pads share one key, yet only one may fire, and a held modifier keeps both silent.
        QTest::newRow("plain key") << int(Qt::NoModifier) << 1 << 0;
        QTest::newRow("shift held") << int(Qt::ShiftModifier) << 0 << 0;
        QTest::newRow("ctrl held") << int(Qt::ControlModifier) << 0 << 0;
    }

    void shortcuts()
    {
        QFETCH(int, modifiers);
        SoundBoard board;
        board.ensureGridSize(2, 2);
        // The positions decide the winner: going row by row, (0, 1) comes before (1, 0), while
        // going by columns would find the other pad first.
        pad *first = board.padAt(0, 1);
        pad *second = board.padAt(1, 0);
        first->setMedia(TestMedia::path(TestMedia::StillJpeg));
        second->setMedia(TestMedia::path(TestMedia::StillPng));
        first->setShortcutKey(Qt::Key_K);
        second->setShortcutKey(Qt::Key_K);

        QSignalSpy requests(&board, &SoundBoard::deckASingleContentRequested);
        QTest::keyClick(&board, Qt::Key_K, Qt::KeyboardModifiers(modifiers));
        int firstCount = 0, secondCount = 0;
        // The pad that asked is the signal's first argument. Each comparison adds 1 on a match, so
        // the two counts show which pad fired and how often.
        for (const QList<QVariant> &args : requests) {
            pad *source = args.at(0).value<pad *>();
            firstCount += source == first;
            secondCount += source == second;
        }
        QTEST(firstCount, "firstFires");
        QTEST(secondCount, "secondFires");
    }

    void shortcutOfAnEmptyPadFiresNothing()
    {
        SoundBoard board;
        board.padAt(0, 0)->setShortcutKey(Qt::Key_J);
        QSignalSpy requests(&board, &SoundBoard::deckASingleContentRequested);
        // True means that the key belongs to a pad, even though an empty pad has nothing to
        // request. A key that no pad holds gives false.
        QVERIFY(board.triggerShortcut(Qt::Key_J));
        QCOMPARE(requests.count(), 0);
        QVERIFY(!board.triggerShortcut(Qt::Key_unknown));
    }

    void hoverLine_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("prefix");
        // The limit itself counts as a real hover: 249 gets the fixed wording, while 250 is the
        // first value to be printed as a number.
        QTest::newRow("249 ms") << qint64(249) << QStringLiteral("MOUSE HOVER time under 250 ms) | Source=");
        QTest::newRow("250 ms") << qint64(250) << QStringLiteral("MOUSE HOVER time = 250 ms) | Source=");
        QTest::newRow("1200 ms") << qint64(1200) << QStringLiteral("MOUSE HOVER time = 1200 ms) | Source=");
    }

    void hoverLine()
    {
        QFETCH(qint64, elapsed);
        QFETCH(QString, prefix);
        SoundBoard board;
        // The clock returns the elapsed time itself, so the test gets an exact duration without
        // waiting for it.
        board.setHoverClockForTesting([elapsed]() { return elapsed; });
        pad *p = board.padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::StillJpeg));
        board.padHoverEntered(p);
        QCOMPARE(board.hoveredPad(), p);
        // Leaving is what writes the line, with the pad's file path at its end, and it also clears
        // the hovered pad.
        board.padHoverLeft(p);
        QCOMPARE(lastPlayLogText(), prefix + TestMedia::path(TestMedia::StillJpeg));
        QVERIFY(!board.hoveredPad());
    }

    void leavingAnotherPadWritesNothing()
    {
        SoundBoard board;
        board.ensureGridSize(1, 2);
        board.padHoverEntered(board.padAt(0, 0));
        // A leave from a pad that is not the hovered one is ignored: the hover stays where it was
        // and no line is written.
        board.padHoverLeft(board.padAt(0, 1));
        QCOMPARE(board.hoveredPad(), board.padAt(0, 0));
        QVERIFY(!lastPlayLogText().startsWith("MOUSE HOVER"));
    }

    void mandatoryId()
    {
        SoundBoard board;
        board.ensureGridSize(1, 2);
        pad *p = board.padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::StillJpeg));

        QVERIFY(!board.checkMandatoryId(nullptr));
        // The two special pads pass without a hover, while a grid pad passes only if it is the
        // hovered one and still holds the content it had on entering.
        QVERIFY(board.checkMandatoryId(board.fallbackPad()));
        QVERIFY(board.checkMandatoryId(board.colorBarsPad()));
        QVERIFY(!board.checkMandatoryId(p)); // never hovered

        board.padHoverEntered(p);
        QVERIFY(board.checkMandatoryId(p));
        QVERIFY(!board.checkMandatoryId(board.padAt(0, 1)));

        // New content while hovered: the identifier no longer matches.
        p->setMedia(TestMedia::path(TestMedia::StillPng));
        // Registered before the call because the message is logged during the check. The test
        // fails if the block is not logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(">>> MANDATORY ID BLOCKED.*Media ID mismatch"));
        QVERIFY(!board.checkMandatoryId(p));

        // Entering null clears the hover.
        board.padHoverEntered(nullptr);
        QVERIFY(!board.hoveredPad());
    }

    void removingAHoveredPadForgetsIt()
    {
        SoundBoard board;
        board.ensureGridSize(2, 1);
        board.padHoverEntered(board.padAt(1, 0));
        QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
        // The pad is deleted with its row, so a hover pointer that was kept would dangle.
        QVERIFY(!board.hoveredPad());
    }

    void requestsAreForwarded()
    {
        SoundBoard board;
        pad *p = board.padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::StillJpeg));
        QSignalSpy play(&board, &SoundBoard::deckASingleContentRequested);
        QSignalSpy preview(&board, &SoundBoard::previewRequested);
        p->playToDeckA();
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.at(0).at(1).toString(), TestMedia::path(TestMedia::StillJpeg));
        // Emitted straight from the pad, so only the board's forwarding is tested and not what
        // makes a pad ask for a preview.
        emit p->previewRequested(p, QStringLiteral("x"));
        QCOMPARE(preview.count(), 1);
    }
};

OTVP_TEST_MAIN(TestSoundBoard)
#include "tst_soundboard.moc"
