/*
 * Exercises what a pad shows to the user: time formatting, the running text at different widths,
 * the shortcut, loop and playlist badges, the dialog that captures a shortcut key and the menu
 * style. The formatting tests call static PadControls functions directly, while the others build
 * their own pads or dialogs and share only the environment member. Results are read from child
 * widgets found by object name and from signal spies. Tests that start playback on a clip first
 * wait for its duration text, since the running text is calculated from it.
 */
#include "cartwall/pad.h"
#include "cartwall/padcontrols.h"
#include "cartwall/shortcutdialog.h"
#include "cartwall/soundboard.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The lookup goes by object name, and findChild returns null when nothing matches. Most callers
// dereference the result at once, so the names used here must stay in step with those the pad
// gives its children.
QLabel *label(pad &p, const char *name)
{
    return p.findChild<QLabel *>(QLatin1String(name));
}

QString infoText(pad &p)
{
    return label(p, "infoLabel")->text();
}

} // namespace

class TestPadControls : public QObject
{
    Q_OBJECT

private slots:
    void formatTime_data();
    void formatTime();
    void runningTextFollowsWidth_data();
    void runningTextFollowsWidth();
    void runningTextOfRunningPad();
    void stillPictureCountsUp();
    void unknownMediaHasNoRunningDisplay();
    void stopResetsCounters();
    void shortcutBadgeShowsPlaylistKeyFirst();
    void loopBadgeFollowsEffectiveFlag();
    void playlistBadgeText();
    void shortcutDialogTakesPlainKey();
    void shortcutDialogIgnoresModifiedKey();
    void darkMenuStyleIsShared();

private:
    // A plain member, so it is set up together with the test object and outlives the pads, which
    // are local to the test functions.
    TestEnvironment m_env;
};

void TestPadControls::formatTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    QTest::newRow("65 s") << qint64(65000) << QStringLiteral("01:05");
    // One millisecond short of an hour. The expected 59:59 means fractions of a second are cut
    // off; rounding would give 1:00:00.
    QTest::newRow("59:59") << qint64(3599999) << QStringLiteral("59:59");
    // 3600 + 125 seconds are 1 h, 2 min and 5 s. The hour field appears only from a full hour on
    // and has no leading zero, unlike minutes and seconds.
    QTest::newRow("1:02:05") << qint64((3600 + 125) * 1000) << QStringLiteral("1:02:05");
    QTest::newRow("12:00:00") << qint64(12 * 3600 * 1000) << QStringLiteral("12:00:00");
}

void TestPadControls::formatTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(PadControls::formatTime(ms), text);
}

void TestPadControls::runningTextFollowsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("durationSec");
    QTest::addColumn<int>("elapsedSec");
    QTest::addColumn<QString>("text");
    // The rows pin the upper switch exactly: 325 px still gets the long labels, 324 px the
    // one-letter ones. The lower switch is only bracketed: 265 px keeps the letters, 250 px shows
    // bare times.
    QTest::newRow("330 px") << 330 << 60 << 5 << QStringLiteral("Dur.: 01:00 | In: 00:05 | Out: 00:55");
    QTest::newRow("325 px") << 325 << 60 << 5 << QStringLiteral("Dur.: 01:00 | In: 00:05 | Out: 00:55");
    QTest::newRow("324 px") << 324 << 60 << 5 << QStringLiteral("D: 01:00 | I: 00:05 | O: 00:55");
    QTest::newRow("280 px") << 280 << 60 << 5 << QStringLiteral("D: 01:00 | I: 00:05 | O: 00:55");
    QTest::newRow("265 px") << 265 << 60 << 5 << QStringLiteral("D: 01:00 | I: 00:05 | O: 00:55");
    QTest::newRow("250 px") << 250 << 60 << 5 << QStringLiteral("01:00 | 00:05 | 00:55");
    // 3725 s less 5 s leaves 3720 s, which is 1:02:00. Each of the three times chooses its own
    // format, so In stays at two fields beside the hours.
    QTest::newRow("hours") << 330 << 3725 << 5 << QStringLiteral("Dur.: 1:02:05 | In: 00:05 | Out: 1:02:00");
    // With 75 s elapsed of 60 s, the remaining time would be -15 s and is clamped to 0, while In
    // keeps counting to 01:15.
    QTest::newRow("past the end") << 250 << 60 << 75 << QStringLiteral("01:00 | 01:15 | 00:00");
}

void TestPadControls::runningTextFollowsWidth()
{
    QFETCH(int, width);
    QFETCH(int, durationSec);
    QFETCH(int, elapsedSec);
    QFETCH(QString, text);
    // The remaining time is an argument of its own, so the clamp at zero happens here and not
    // inside runningText().
    QCOMPARE(PadControls::runningText(durationSec, elapsedSec, std::max(0, durationSec - elapsedSec), width), text);
}

void TestPadControls::runningTextOfRunningPad()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::Clip60s)))
        QFAIL("test media missing");
    pad p;
    p.resize(330, 200);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.setMedia(TestMedia::path(TestMedia::Clip60s));
    // The duration arrives some time after setMedia(), hence the polling. Starting earlier would
    // make the 01:00 expected below depend on timing.
    QTRY_COMPARE_WITH_TIMEOUT(infoText(p), QStringLiteral("Video - Dur.: 01:00"), 30000);

    // Both spies are attached before the start so that the signal sent by markPlaybackStarted()
    // itself is counted.
    QSignalSpy started(&p, &pad::playbackStarted);
    QSignalSpy timecodes(&p, &pad::timecodeChanged);
    p.markPlaybackStarted();
    QCOMPARE(started.count(), 1);
    QVERIFY(p.isRunning());
    QCOMPARE(infoText(p), QStringLiteral("Dur.: 01:00 | In: 00:00 | Out: 01:00"));
    QVERIFY(label(p, "infoLabel")->styleSheet().contains(QLatin1String("#00FF00")));

    // Ticks count whole seconds of wall-clock time.
    QTRY_VERIFY_WITH_TIMEOUT(!timecodes.isEmpty() && timecodes.last().at(1).toInt() >= 1, 10000);
    // The arguments are duration, elapsed and remaining, all in whole seconds. The copy stays
    // fixed even if the spy records further ticks.
    const QList<QVariant> last = timecodes.last();
    QCOMPARE(last.at(0).toInt(), 60);
    // In counts whole seconds down, Out what is left rounded up: together
    // the duration, or one more within a second.
    const int total = last.at(1).toInt() + last.at(2).toInt();
    // With 1.4 s gone of exactly 60 s, In is 1 and Out is 58.6 rounded up to 59, which adds up to
    // 60.
    QVERIFY2(total == 60 || total == 61, qPrintable(QString::number(total)));
    // Only the prefix is compared, because the last digit depends on how many ticks have passed.
    QVERIFY(infoText(p).startsWith(QLatin1String("Dur.: 01:00 | In: 00:0")));

    // A narrower pad recomputes its text on resize.
    p.resize(250, 200);
    // There is no wait here: Qt delivers the resize event of a visible widget at once. On a pad
    // that was never shown the event would be postponed and the old text would remain.
    QVERIFY(infoText(p).startsWith(QLatin1String("01:00 | 00:0")));
}

void TestPadControls::stillPictureCountsUp()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QFAIL("test media missing");
    pad p;
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    // Playback is marked right after setMedia(), so a picture has to be recognised without waiting
    // for an answer. It has no duration, and only In is shown.
    p.markPlaybackStarted();
    QCOMPARE(infoText(p), QStringLiteral("In: 00:00"));
    QSignalSpy timecodes(&p, &pad::timecodeChanged);
    // Returns true as soon as one tick arrives. The spy was attached after the start, so only
    // signals from then on count.
    QVERIFY(timecodes.wait(5000));
    QVERIFY(infoText(p).startsWith(QLatin1String("In: 00:0")));
    QVERIFY(!infoText(p).contains(QLatin1String("Out")));
}

void TestPadControls::unknownMediaHasNoRunningDisplay()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::Text)))
        QFAIL("test media missing");
    pad p;
    p.setMedia(TestMedia::path(TestMedia::Text));
    QSignalSpy started(&p, &pad::playbackStarted);
    p.markPlaybackStarted();
    // For media of unknown kind the start request has no effect: no signal, no running state, and
    // the info text stays as it was.
    QCOMPARE(started.count(), 0);
    QVERIFY(!p.isRunning());
    QCOMPARE(infoText(p), QStringLiteral("Unknown Format"));

    pad empty;
    empty.markPlaybackStarted();
    QCOMPARE(infoText(empty), QStringLiteral("No Media"));
    QVERIFY(!empty.isRunning());
}

void TestPadControls::stopResetsCounters()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::Clip6s)))
        QFAIL("test media missing");
    pad p;
    p.setMedia(TestMedia::path(TestMedia::Clip6s));
    QTRY_COMPARE_WITH_TIMEOUT(infoText(p), QStringLiteral("Video - Dur.: 00:06"), 30000);
    p.markPlaybackStarted();
    // The spies are attached after the start, and no event loop runs before the stop, so no timer
    // tick can slip in. The single timecode counted below therefore comes from the stop itself.
    QSignalSpy timecodes(&p, &pad::timecodeChanged);
    QSignalSpy stopped(&p, &pad::playbackStopped);
    p.markPlaybackStopped();
    QVERIFY(!p.isRunning());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(timecodes.count(), 1);
    // The reset reports the full duration as remaining: 6 s long, 0 elapsed, 6 left.
    QCOMPARE(timecodes.first(), (QList<QVariant>{6, 0, 6}));
    QCOMPARE(infoText(p), QStringLiteral("Video - Dur.: 00:06"));
    // White again, after the green that runningTextOfRunningPad() expects during playback.
    QVERIFY(label(p, "infoLabel")->styleSheet().contains(QLatin1String("color: white")));
}

void TestPadControls::shortcutBadgeShowsPlaylistKeyFirst()
{
    pad p;
    QLabel *badge = label(p, "shortcutLabel");
    // isHidden() is used because this pad is never shown; isVisible() would be false for every
    // child, whatever the badge's own state.
    QVERIFY(badge->isHidden());
    p.setShortcutKey(Qt::Key_F5);
    QCOMPARE(badge->text(), QStringLiteral("F5"));
    QVERIFY(!badge->isHidden());
    // The pad's own F5 is still set, but the playlist key takes precedence on the badge.
    p.setPlaylistShortcut(Qt::Key_F9);
    QCOMPARE(badge->text(), QStringLiteral("F9"));
    // Qt::Key_unknown stands for no key. The badge disappears only once both keys are cleared.
    p.setPlaylistShortcut(Qt::Key_unknown);
    p.setShortcutKey(Qt::Key_unknown);
    QVERIFY(badge->isHidden());
    QVERIFY(badge->text().isEmpty());
}

void TestPadControls::loopBadgeFollowsEffectiveFlag()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QFAIL("test media missing");
    pad p;
    auto *loop = p.findChild<QToolButton *>(QStringLiteral("loopButton"));
    QSignalSpy changed(&p, &pad::loopEnabledChanged);
    p.setLoopEnabled(true);
    QVERIFY(loop->isHidden()); // no media, no badge
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    p.setLoopEnabled(true);
    QVERIFY(!loop->isHidden());
    // The total covers the whole sequence: two calls with true and the setMedia() between them
    // give two signals, the last one carrying true.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(1).toBool(), true);
    // A playlist member shows the playlist's loop, not its own.
    p.setPlaylistState(true, false);
    QVERIFY(loop->isHidden());
    // Leaving the playlist brings the badge back without another setLoopEnabled(), so the pad's
    // own flag survives the membership.
    p.setPlaylistState(false, false);
    QVERIFY(!loop->isHidden());
}

void TestPadControls::playlistBadgeText()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QFAIL("test media missing");
    SoundBoard board;
    board.ensureGridSize(1, 3);
    for (int c = 0; c < 3; ++c)
        board.padAt(0, c)->setMedia(TestMedia::path(TestMedia::StillJpeg));
    BoardPlaylist first;
    first.entries = {PlaylistEntry{TestMedia::path(TestMedia::StillJpeg), 0, 0, 1, 0}};
    BoardPlaylist second;
    // The second playlist covers all three columns, with positions counted from 1, so column 2 has
    // position 3. The first playlist contains only column 0, which makes that pad a member of
    // both.
    for (int c = 0; c < 3; ++c)
        second.entries.append(PlaylistEntry{TestMedia::path(TestMedia::StillJpeg), 0, c, c + 1, 0});
    board.setPlaylists({first, second});
    pad *third = board.padAt(0, 2);
    third->refreshPlaylistBadge();
    QLabel *badge = label(*third, "playlistLabel");
    QVERIFY(badge);
    QCOMPARE(badge->text(), QStringLiteral("P2/03"));
    QVERIFY(!badge->isHidden());
    pad *firstPad = board.padAt(0, 0);
    firstPad->refreshPlaylistBadge();
    // This pad is in both playlists at position 1; the badge names the first one that contains it.
    QCOMPARE(label(*firstPad, "playlistLabel")->text(), QStringLiteral("P1/01"));

    // A pad that stands alone, outside any board, has no playlist to look up and keeps its badge
    // hidden.
    pad loose;
    loose.refreshPlaylistBadge();
    QVERIFY(label(loose, "playlistLabel")->isHidden());
}

void TestPadControls::shortcutDialogTakesPlainKey()
{
    ShortcutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Assign shortcut"));
    // At least the small size; it grows where the platform's font needs more.
    QVERIFY(dialog.width() >= 200 && dialog.height() >= 130);
    QCOMPARE(dialog.capturedKey(), int(Qt::Key_unknown));
    // show() returns at once, whereas exec() would block in its own event loop and the key click
    // below would never be reached.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F5);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.capturedKey(), int(Qt::Key_F5));
    QVERIFY(!dialog.isVisible());
}

void TestPadControls::shortcutDialogIgnoresModifiedKey()
{
    ShortcutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QTest also sends a press of the modifier key itself, so neither Shift or Ctrl alone nor the
    // combination may be captured or close the dialog.
    QTest::keyClick(&dialog, Qt::Key_F5, Qt::ShiftModifier);
    QTest::keyClick(&dialog, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.capturedKey(), int(Qt::Key_unknown));
    // Escape has no modifier, so it is captured like any other key.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // QDialog by default rejects on Escape. Accepted shows that the dialog handles the key before
    // that default applies.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.capturedKey(), int(Qt::Key_Escape));
}

void TestPadControls::darkMenuStyleIsShared()
{
    const QString style = PadControls::darkMenuStyleSheet();
    // Both checks compare the raw style text, so even a change of spacing in the style sheet makes
    // them fail.
    QVERIFY(style.startsWith(QLatin1String("QMenu {background-color:#404040;")));
    QVERIFY(style.contains(QLatin1String("QMenu::item:selected {background-color:#505050;color:white;}")));
}

OTVP_TEST_MAIN(TestPadControls)
#include "tst_padcontrols.moc"
