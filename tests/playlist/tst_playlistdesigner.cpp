/*
 * Drives a PlaylistDesigner dialog against a real SoundBoard and checks both what the dialog shows
 * and what the board holds afterwards. Before a test runs, init builds a fresh board with media on
 * three of its four pads; a test may then give the board playlists, and it opens a designer on it.
 * Input goes in through synthetic drops, keys, slider values and button clicks, with widgets found
 * by object name. Edits stay in the designer until OK hands them to the board, so tests read the
 * labels and lists first and m_board->playlists() after the click.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playlist/playlistdesigner.h"
#include "playlist/playlistlistwidget.h"
#include "playlist/playlistrowwidget.h"
#include "support/dropevents.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

constexpr int AnswerTimeoutMs = 20000;

// Searches all descendants, not just direct children, and gives null when none has both the type
// and the object name.
template<typename T>
T *child(QObject &p_parent, const QString &p_name)
{
    return p_parent.findChild<T *>(p_name);
}

QListWidget *listNamed(PlaylistDesigner &p_designer, const QString &p_name)
{
    return child<QListWidget>(p_designer, p_name);
}

QString labelText(PlaylistDesigner &p_designer, const QString &p_name)
{
    QLabel *label = child<QLabel>(p_designer, p_name);
    return label ? label->text() : QString();
}

// Asks isHidden() rather than isVisible(): children of a dialog that was never shown are not
// visible, but only a panel hidden on purpose reports hidden. Tests can therefore check panels
// without showing the designer.
bool panelShown(PlaylistDesigner &p_designer, int p_number)
{
    QFrame *frame = child<QFrame>(p_designer, QStringLiteral("playlist%1Container").arg(p_number));
    return frame && !frame->isHidden();
}

// Drags rows of one list onto the end of another, through the list's own drag
// data and a drop event on the target's viewport, as the window system delivers it.
bool dragRows(QListWidget *p_from, const QList<int> &p_rows, QListWidget *p_to)
{
    QModelIndexList indexes;
    for (int row : p_rows)
        indexes << p_from->model()->index(row, 0);
    // mimeData() hands ownership to the caller. The pointer lives until the function returns, so
    // the data outlasts the event processing below.
    std::unique_ptr<QMimeData> data(p_from->model()->mimeData(indexes));
    if (!data)
        return false;
    // Two pixels above the bottom edge lies beneath the last row as long as the rows do not fill
    // the viewport, so the drop appends instead of landing on a row.
    const QPoint below(p_to->viewport()->width() / 2, p_to->viewport()->height() - 2);
    const bool taken = deliverDrop(p_to->viewport(), data.get(), below, Qt::CopyAction | Qt::MoveAction);
    QCoreApplication::processEvents(); // the rows come on a zero-delay timer
    return taken;
}

// Null when the item carries no widget or one of another class, so a plain QVERIFY on the result
// proves that a row got its PlaylistRowWidget.
PlaylistRowWidget *rowOf(QListWidget *p_list, int p_row)
{
    return qobject_cast<PlaylistRowWidget *>(p_list->itemWidget(p_list->item(p_row)));
}

} // namespace

class TestPlaylistDesigner : public QObject
{
    Q_OBJECT

private:
    // Declared before the board so that it is destroyed after it, the same order cleanup()
    // follows.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SoundBoard> m_board;

    // A board of 1 x 4: two 10 s clips, a picture, and an empty pad.
    void makeBoard()
    {
        m_board = std::make_unique<SoundBoard>();
        m_board->ensureGridSize(1, 4);
        m_board->padAt(0, 0)->setMedia(TestMedia::path(TestMedia::Clip10s));
        m_board->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::Clip10s));
        m_board->padAt(0, 2)->setMedia(TestMedia::path(TestMedia::StillPng));
        // Media loads asynchronously. Tests compute expected totals from durationMs(), so none may
        // start before both clips report a length and the third pad knows it holds a picture.
        QTRY_VERIFY_WITH_TIMEOUT(m_board->padAt(0, 0)->durationMs() > 0 && m_board->padAt(0, 1)->durationMs() > 0
                                     && m_board->padAt(0, 2)->isImage(),
                                 AnswerTimeoutMs);
    }

    // Builds a playlist from pads of row 0; a column may be listed more than once.
    static BoardPlaylist playlistAt(const QList<int> &p_columns, int p_crossfadeMs, SoundBoard &p_board)
    {
        BoardPlaylist playlist;
        playlist.crossfadeMs = p_crossfadeMs;
        // Positions count from 1, because size() is read before the entry is appended: columns {1,
        // 2} get positions 1 and 2.
        for (int column : p_columns)
            playlist.entries.append({p_board.padAt(0, column)->filePath(), 0, column,
                                     int(playlist.entries.size()) + 1, 0});
        return playlist;
    }

private slots:
    // The environment must stand before the board is made, and makeBoard() comes last because it
    // needs the media files checked just above it.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        OTVP_REQUIRE_MEDIA(TestMedia::Clip10s);
        OTVP_REQUIRE_MEDIA(TestMedia::StillPng);
        makeBoard();
    }
    void cleanup()
    {
        m_board.reset();
        m_env.reset();
    }

    // The board has media here but no playlists; the designer still offers panel 1, with a zero
    // crossfade written as CUT.
    void emptyBoardShowsOnePanel()
    {
        PlaylistDesigner designer(m_board.get());
        QVERIFY(panelShown(designer, 1));
        QVERIFY(!panelShown(designer, 2));
        QVERIFY(!panelShown(designer, 3));
        QCOMPARE(labelText(designer, "crossfadeValueLabel1"), QStringLiteral("CUT"));
        QCOMPARE(labelText(designer, "playlistDurationValue1"), QStringLiteral("00:00.00"));
        QVERIFY(child<QPushButton>(designer, "addPlaylistButton")->isEnabled());
        // The empty pad is no available track.
        QListWidget *available = listNamed(designer, "availableTracksList");
        QCOMPARE(available->count(), 3);
        // A track's text is the pad's row and column, two spaces, then the file name, so item 1 is
        // the pad at 0;1.
        QCOMPARE(available->item(1)->text(), QStringLiteral("0;1  ") + TestMedia::Clip10s);
    }

    void restoreShowsEveryPanelInUse()
    {
        // The middle playlist is empty on purpose: panel 2 must still show, since panels stay
        // contiguous up to the last one in use. With all three open, nothing is left to add.
        m_board->setPlaylists({playlistAt({0}, 300, *m_board), BoardPlaylist(), playlistAt({1, 2}, 0, *m_board)});
        PlaylistDesigner designer(m_board.get());
        QVERIFY(panelShown(designer, 2));
        QVERIFY(panelShown(designer, 3));
        QVERIFY(!child<QPushButton>(designer, "addPlaylistButton")->isEnabled());
        QCOMPARE(labelText(designer, "crossfadeValueLabel1"), QStringLiteral("300 ms"));
        QListWidget *third = listNamed(designer, "playlist3List");
        QCOMPARE(third->count(), 2);
        QVERIFY(rowOf(third, 0) && rowOf(third, 1));
        // The picture's entry was built with zeros for its time, and its row falls back to 5
        // seconds.
        QCOMPARE(rowOf(third, 1)->durationText(), QStringLiteral("00:05.00"));
    }

    // Totals lose one crossfade per join and never go below zero.
    void dropsUpdateRowsAndTotal_data()
    {
        // Clip lengths are known only once the media has loaded, after these rows are made, so
        // negative values stand for results the test works out itself: -2 means the full length of
        // one clip.
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("crossfadeMs");
        QTest::addColumn<qint64>("expected"); // -1: the two clips less one crossfade

        QTest::newRow("one clip keeps its time") << QList<int>{0} << 2000 << qint64(-2);
        QTest::newRow("two clips lose one crossfade") << QList<int>{0, 1} << 2000 << qint64(-1);
        // Two pictures of 5000 ms make 10000; less one crossfade of 12000 that would be -2000,
        // which must show as zero.
        QTest::newRow("two pictures floor at zero") << QList<int>{2, 2} << 12000 << qint64(0);
    }

    void dropsUpdateRowsAndTotal()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, crossfadeMs);
        QFETCH(qint64, expected);

        PlaylistDesigner designer(m_board.get());
        QListWidget *available = listNamed(designer, "availableTracksList");
        QListWidget *playlist = listNamed(designer, "playlist1List");
        // QSlider clamps setValue() to its range, so the maximum is raised first to let the 12000
        // ms case through whole.
        child<QSlider>(designer, "crossfadeSlider1")->setMaximum(20000);
        child<QSlider>(designer, "crossfadeSlider1")->setValue(crossfadeMs);
        // One drag per row, which also lets the same picture be dropped twice.
        for (int row : rows)
            QVERIFY(dragRows(available, {row}, playlist));
        QCOMPARE(playlist->count(), rows.size());
        // A copy: the available tracks stay as they were.
        QCOMPARE(available->count(), 3);
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY(rowOf(playlist, i));
        // Uses the measured length, not the nominal 10 s. Should the clip report 10000 ms, two of
        // them with a 2000 ms crossfade give 18000.
        const qint64 clip = m_board->padAt(0, 0)->durationMs();
        if (expected == -1)
            expected = 2 * clip - crossfadeMs;
        else if (expected == -2)
            expected = clip;
        QCOMPARE(labelText(designer, "playlistDurationValue1"), PlaylistDesigner::formatDuration(expected));
    }

    void pictureDurationIsEdited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("total");

        // The digits after the point are read as a number of hundredths, not as a decimal
        // fraction: 5 means 50 ms, so the total reads back as 01:05.05.
        QTest::newRow("minutes, seconds, tenths") << QStringLiteral("1:05.5") << QStringLiteral("01:05.05");
        // Rejected text leaves the picture at its 5 seconds, here and in the two rows below.
        QTest::newRow("seconds beyond 59 ignored") << QStringLiteral("1:60.00") << QStringLiteral("00:05.00");
        QTest::newRow("two parts ignored") << QStringLiteral("1:05") << QStringLiteral("00:05.00");
        QTest::newRow("letters ignored") << QStringLiteral("a:05.00") << QStringLiteral("00:05.00");
    }

    void pictureDurationIsEdited()
    {
        QFETCH(QString, typed);
        QFETCH(QString, total);

        PlaylistDesigner designer(m_board.get());
        // Keyboard focus needs a window on screen, so this test shows the designer where others
        // leave it unshown.
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QListWidget *playlist = listNamed(designer, "playlist1List");
        QVERIFY(dragRows(listNamed(designer, "availableTracksList"), {2}, playlist));
        QLineEdit *edit = rowOf(playlist, 0)->findChild<QLineEdit *>();
        edit->setFocus();
        // Selecting the old time makes the typed text replace it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(labelText(designer, "playlistDurationValue1"), total);

        child<QPushButton>(designer, "buttonOK")->click();
        // The accepted input is 60000 + 5000 + 50 ms; the rejected ones keep 5000.
        const qint64 kept = total == QStringLiteral("01:05.05") ? 65050 : 5000;
        QCOMPARE(m_board->playlists().at(0).entries.at(0).durationMs, kept);
    }

    void removeButtonTakesTheRowOut()
    {
        PlaylistDesigner designer(m_board.get());
        QListWidget *available = listNamed(designer, "availableTracksList");
        QListWidget *playlist = listNamed(designer, "playlist1List");
        QVERIFY(dragRows(available, {0, 1, 2}, playlist));
        QCOMPARE(playlist->count(), 3);
        QTest::mouseClick(rowOf(playlist, 1)->findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(playlist->count(), 2);
        // The picture from column 2 has moved up from row 2 to row 1. Without a crossfade the
        // total is then one clip plus 5000 ms.
        QCOMPARE(playlist->item(1)->data(PlaylistDesigner::ColumnRole).toInt(), 2);
        QCOMPARE(labelText(designer, "playlistDurationValue1"),
                 PlaylistDesigner::formatDuration(m_board->padAt(0, 0)->durationMs() + 5000));

        child<QPushButton>(designer, "buttonOK")->click();
        const QList<PlaylistEntry> entries = m_board->playlists().at(0).entries;
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).column, 2);
        // Positions follow the order of the list at OK: the picture was dropped third but is
        // handed over as number 2.
        QCOMPARE(entries.at(1).position, 2);
    }

    // A playlist row dragged to the other playlist is copied; its drag names the removal format too.
    void rowsCopyBetweenPlaylists()
    {
        m_board->setPlaylists({playlistAt({0, 2}, 0, *m_board), playlistAt({1}, 0, *m_board)});
        PlaylistDesigner designer(m_board.get());
        QListWidget *first = listNamed(designer, "playlist1List");
        QListWidget *second = listNamed(designer, "playlist2List");
        QVERIFY(dragRows(first, {1}, second));
        QCOMPARE(first->count(), 2);
        QCOMPARE(second->count(), 2);
        QVERIFY(rowOf(second, 1));
        QCOMPARE(second->item(1)->data(PlaylistDesigner::ColumnRole).toInt(), 2);
        std::unique_ptr<QMimeData> data(first->model()->mimeData({first->model()->index(0, 0)}));
        QVERIFY(data->hasFormat(QLatin1String(pad::PlaylistRemoveMimeType)));
    }

    void okHandsThePlaylistsOverOnce()
    {
        PlaylistDesigner designer(m_board.get());
        QSignalSpy accepted(&designer, &QDialog::accepted);
        QVERIFY(dragRows(listNamed(designer, "availableTracksList"), {1}, listNamed(designer, "playlist1List")));
        child<QSlider>(designer, "crossfadeSlider1")->setValue(800);
        // Invokes the slot by name, because the button is disabled after the first OK and a click
        // on it would do nothing; the second call below has to reach the slot itself.
        QMetaObject::invokeMethod(&designer, "on_buttonOK_clicked");
        // All three playlists are handed over, though only the first has an entry.
        QCOMPARE(m_board->playlists().size(), 3);
        QCOMPARE(m_board->playlists().at(0).crossfadeMs, 800);
        QCOMPARE(m_board->playlistNumberOf(m_board->padAt(0, 1)), 1);
        // A second OK must not hand the (now stale) copy over again.
        m_board->setPlaylists({});
        QMetaObject::invokeMethod(&designer, "on_buttonOK_clicked");
        QVERIFY(m_board->playlists().isEmpty());
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!child<QPushButton>(designer, "buttonOK")->isEnabled());
    }

    // The drop changes the designer's own list only, so after Cancel the board still has its
    // single entry.
    void cancelLeavesTheBoard()
    {
        m_board->setPlaylists({playlistAt({0}, 0, *m_board)});
        PlaylistDesigner designer(m_board.get());
        QVERIFY(dragRows(listNamed(designer, "availableTracksList"), {1}, listNamed(designer, "playlist1List")));
        child<QPushButton>(designer, "buttonCancel")->click();
        QCOMPARE(m_board->playlists().size(), 1);
        QCOMPARE(m_board->playlists().at(0).entries.size(), 1);
    }

    void deletingPlaylistTwoMovesThreeUp()
    {
        m_board->setPlaylists(
            {playlistAt({0}, 0, *m_board), playlistAt({1}, 0, *m_board), playlistAt({2, 0}, 700, *m_board)});
        PlaylistDesigner designer(m_board.get());
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        MessageBoxRecord record;
        // The answer is set up before the click, since the box opens and is answered while click()
        // is still running.
        answerNextMessageBoxWith([](QMessageBox *box) { return box->button(QMessageBox::Yes); }, &record);
        child<QPushButton>(designer, "deletePlaylist2Button")->click();
        QVERIFY(record.seen);
        QCOMPARE(record.title, QStringLiteral("Delete Playlist"));
        QCOMPARE(record.defaultButton, box_no());
        QVERIFY(panelShown(designer, 2));
        QVERIFY(!panelShown(designer, 3));
        QVERIFY(child<QPushButton>(designer, "addPlaylistButton")->isEnabled());
        QListWidget *second = listNamed(designer, "playlist2List");
        QCOMPARE(second->count(), 2);
        // Item widgets belong to the view and do not travel with an item, so the rows that came
        // from list 3 need widgets in list 2. Their order, columns 2 then 0, and the 700 ms
        // crossfade come along.
        QVERIFY(rowOf(second, 0) && rowOf(second, 1));
        QCOMPARE(second->item(0)->data(PlaylistDesigner::ColumnRole).toInt(), 2);
        QCOMPARE(child<QSlider>(designer, "crossfadeSlider2")->value(), 700);
        QCOMPARE(listNamed(designer, "playlist3List")->count(), 0);
    }

    void clearingAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes empties") << true;
        QTest::newRow("no keeps") << false;
    }

    void clearingAsksFirst()
    {
        QFETCH(bool, yes);
        m_board->setPlaylists({playlistAt({0, 1}, 400, *m_board)});
        PlaylistDesigner designer(m_board.get());
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        MessageBoxRecord record;
        answerNextMessageBoxWith(
            [yes](QMessageBox *box) { return box->button(yes ? QMessageBox::Yes : QMessageBox::No); }, &record);
        child<QPushButton>(designer, "clearPlaylist1Button")->click();
        QCOMPARE(record.text, QStringLiteral("Are you sure you want to clear this playlist?"));
        QCOMPARE(listNamed(designer, "playlist1List")->count(), yes ? 0 : 2);
        // Clearing resets the crossfade as well as the rows; answering No keeps both.
        QCOMPARE(labelText(designer, "crossfadeValueLabel1"), yes ? QStringLiteral("CUT") : QStringLiteral("400 ms"));
    }

private:
    // The default button is recorded by its text, and the ampersand marking the mnemonic is part
    // of that text.
    static QString box_no() { return QStringLiteral("&No"); }
};

OTVP_TEST_MAIN(TestPlaylistDesigner)
#include "tst_playlistdesigner.moc"
