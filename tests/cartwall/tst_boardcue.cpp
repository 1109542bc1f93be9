/*
 * Plays the pointer's part on a SoundBoard by calling its hover enter and leave methods, and
 * counts the cue requests and cue drops that come out. Where a cue is expected, the hover clock is
 * replaced by a fixed reading, so the outcome hangs on that number and not on the speed of the
 * machine. Media is loaded before the spies are made, and the hover calls come last. Requests
 * arrive from the event loop and have to be waited for, while drops are read straight after the
 * call that causes them. The last test follows the same round trip through a BoardSelector.
 */
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// An upper bound for a signal that is expected: the wait ends as soon as it arrives, so the full
// time is spent just on failure.
constexpr int WaitMs = 5000;
// Long enough for a hover timer to have fired several times over.
constexpr int QuietMs = 3 * int(SoundBoard::HoverLogThresholdMs);

} // namespace

class TestBoardCue : public BoardTestCase
{
    Q_OBJECT

private slots:
    // The clip rows sit on both sides of the limit: a reading of 250 ms cues and 249 ms does not.
    // The later rows read 400 ms, well past it, so when one of them stays quiet the cause is the
    // content or the preview mode, not the time.
    void restingOnAPadCuesIt_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("hoverMs");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("cued");
        const QString clip = QString::fromLatin1(TestMedia::Clip2s);
        QTest::newRow("clip, 250 ms") << clip << qint64(250) << false << true;
        QTest::newRow("clip, 1200 ms") << clip << qint64(1200) << false << true;
        QTest::newRow("clip, 249 ms") << clip << qint64(249) << false << false;
        QTest::newRow("clip, 0 ms") << clip << qint64(0) << false << false;
        QTest::newRow("sound file") << QString::fromLatin1(TestMedia::Wav) << qint64(400) << false << true;
        QTest::newRow("picture") << QString::fromLatin1(TestMedia::StillJpeg) << qint64(400) << false << false;
        QTest::newRow("empty pad") << QString() << qint64(400) << false << false;
        QTest::newRow("preview mode") << clip << qint64(400) << true << false;
    }

    // The hover clock is the one the hover log reads: a pad is cued exactly
    // when its hover would be logged with its time.
    void restingOnAPadCuesIt()
    {
        QFETCH(QString, file);
        QFETCH(qint64, hoverMs);
        QFETCH(bool, preview);
        QFETCH(bool, cued);
        SoundBoard board;
        board.setHoverClockForTesting([hoverMs] { return hoverMs; });
        pad *p = board.padAt(0, 0);
        if (!file.isEmpty())
            p->setMedia(TestMedia::path(file));
        p->setPreviewMode(preview);
        QSignalSpy requested(&board, &SoundBoard::padCueRequested);
        QSignalSpy dropped(&board, &SoundBoard::padCueDropped);

        board.padHoverEntered(p);
        // QSignalSpy::wait sees just the signals that arrive after it starts. A request emitted
        // inside padHoverEntered would therefore time out here: the cue has to come from the event
        // loop.
        if (cued)
            QVERIFY(requested.wait(WaitMs));
        // Cued rows sit through the quiet time too, which catches a timer that goes on firing and
        // requests the same cue twice.
        QTest::qWait(QuietMs);
        QCOMPARE(requested.count(), cued ? 1 : 0);
        if (cued) {
            QCOMPARE(requested.first().at(0).value<pad *>(), p);
            QCOMPARE(requested.first().at(1).toString(), TestMedia::path(file));
        }
        QCOMPARE(dropped.count(), 0);

        board.padHoverLeft(p);
        // No event loop turn lies between the leave and this check, so the drop has to be emitted
        // within padHoverLeft. A pad that was not cued must not report a drop either.
        QCOMPARE(dropped.count(), cued ? 1 : 0);
        if (cued)
            QCOMPARE(dropped.first().at(1).toString(), TestMedia::path(file));
        QCOMPARE(requested.count(), cued ? 1 : 0);
    }

    // Keeps the board's own clock, since the leave follows the enter at once. The quiet time
    // afterwards shows that no timer outlives the hover.
    void leavingBeforeTheTimeCuesNothing()
    {
        SoundBoard board;
        pad *p = board.padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::Clip2s));
        QSignalSpy requested(&board, &SoundBoard::padCueRequested);
        QSignalSpy dropped(&board, &SoundBoard::padCueDropped);
        board.padHoverEntered(p);
        board.padHoverLeft(p);
        QTest::qWait(QuietMs);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(dropped.count(), 0);
    }

    void anotherPadDropsTheFirstCue()
    {
        SoundBoard board;
        // A constant 300 is past the 250 ms limit, so both pads count as rested upon without real
        // waiting.
        board.setHoverClockForTesting([] { return qint64(300); });
        board.ensureGridSize(1, 2);
        pad *first = board.padAt(0, 0);
        pad *second = board.padAt(0, 1);
        first->setMedia(TestMedia::path(TestMedia::Clip2s));
        second->setMedia(TestMedia::path(TestMedia::NoAudio2s));
        QSignalSpy requested(&board, &SoundBoard::padCueRequested);
        QSignalSpy dropped(&board, &SoundBoard::padCueDropped);

        board.padHoverEntered(first);
        QVERIFY(requested.wait(WaitMs));
        // Entering another pad replaces the pre-identified one without a leave.
        board.padHoverEntered(second);
        // The first pad's drop is already there before the second pad's request is waited for, so
        // a listener sees the old cue end before the new one starts.
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().at(0).value<pad *>(), first);
        QCOMPARE(dropped.first().at(1).toString(), TestMedia::path(TestMedia::Clip2s));
        QVERIFY(requested.wait(WaitMs));
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(1).at(0).value<pad *>(), second);
        QCOMPARE(requested.at(1).at(1).toString(), TestMedia::path(TestMedia::NoAudio2s));

        // Nothing under the pointer.
        board.padHoverEntered(nullptr);
        QCOMPARE(dropped.count(), 2);
        QCOMPARE(dropped.at(1).at(0).value<pad *>(), second);
    }

    void aPlaylistPadCuesTheListsFirstEntry()
    {
        SoundBoard board;
        board.setHoverClockForTesting([] { return qint64(300); });
        board.ensureGridSize(1, 3);
        board.padAt(0, 0)->setMedia(TestMedia::path(TestMedia::Clip2s));
        board.padAt(0, 1)->setMedia(TestMedia::path(TestMedia::NoAudio2s));
        board.padAt(0, 2)->setMedia(TestMedia::path(TestMedia::StillJpeg));
        BoardPlaylist playlist;
        // The list opens with the file of pad (0, 1). Hovering pad (0, 0), which holds Clip2s
        // itself, must therefore request NoAudio2s.
        playlist.entries = {{TestMedia::path(TestMedia::NoAudio2s), 0, 1, 1, 2000},
                            {TestMedia::path(TestMedia::Clip2s), 0, 0, 2, 2000}};
        BoardPlaylist pictureFirst;
        pictureFirst.entries = {{TestMedia::path(TestMedia::StillJpeg), 0, 2, 1, 5000}};
        board.setPlaylists({playlist, pictureFirst});
        QCOMPARE(board.playlistNumberOf(board.padAt(0, 0)), 1);
        QSignalSpy requested(&board, &SoundBoard::padCueRequested);

        board.padHoverEntered(board.padAt(0, 0));
        QVERIFY(requested.wait(WaitMs));
        QCOMPARE(requested.first().at(1).toString(), TestMedia::path(TestMedia::NoAudio2s));

        // This pad holds a picture and its list starts with one, so the count stays at the 1 from
        // the hover before.
        board.padHoverEntered(board.padAt(0, 2));
        QTest::qWait(QuietMs);
        QCOMPARE(requested.count(), 1);
    }

    void removingTheCuedPadDropsItsCue()
    {
        SoundBoard board;
        board.setHoverClockForTesting([] { return qint64(300); });
        board.ensureGridSize(2, 1);
        pad *p = board.padAt(1, 0);
        p->setMedia(TestMedia::path(TestMedia::Clip2s));
        QSignalSpy requested(&board, &SoundBoard::padCueRequested);
        QSignalSpy dropped(&board, &SoundBoard::padCueDropped);
        board.padHoverEntered(p);
        QVERIFY(requested.wait(WaitMs));
        // Called by name, which works as long as removeRow is known to the meta-object system;
        // invokeMethod returns false otherwise.
        QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().at(1).toString(), TestMedia::path(TestMedia::Clip2s));
    }

    // The hover calls go to the board but the spies sit on the selector, so a signal counts once
    // it has been passed on.
    void theBoardSelectorPassesCuesOn()
    {
        BoardSelector selector;
        SoundBoard *board = selector.addBoard(QStringLiteral("cues"));
        QVERIFY(board);
        board->setHoverClockForTesting([] { return qint64(300); });
        pad *p = board->padAt(0, 0);
        p->setMedia(TestMedia::path(TestMedia::Clip2s));
        QSignalSpy requested(&selector, &BoardSelector::padCueRequested);
        QSignalSpy dropped(&selector, &BoardSelector::padCueDropped);
        board->padHoverEntered(p);
        QVERIFY(requested.wait(WaitMs));
        QCOMPARE(requested.first().at(1).toString(), TestMedia::path(TestMedia::Clip2s));
        board->padHoverLeft(p);
        QCOMPARE(dropped.count(), 1);
    }
};

OTVP_TEST_MAIN(TestBoardCue)
#include "tst_boardcue.moc"
