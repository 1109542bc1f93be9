/*
 * Exercises the pad widget from the outside: it loads test media, sends clicks, key triggers,
 * hover events and drops, then reads back properties, button and info texts, signals and the play
 * log. Before a test function or data row runs, init() builds a new TestEnvironment, and cleanup()
 * destroys it afterwards. Some tests use a bare pad on the stack, others take pads from a
 * SoundBoard, because click, hover and swap behaviour depends on the board. Type and enabled state
 * are expected as soon as setMedia() returns, whereas thumbnails and durations arrive later and
 * are waited for with the QTRY macros.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/universalcomponents.h"
#include "support/dropevents.h"
#include "support/padfaces.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using PadFaces::button;
using PadFaces::infoText;
using PadFaces::readPlayLog;

// A drop onto the pad; true when the pad took it.
bool drop(pad &target, QMimeData *data)
{
    // Offers both copy and move, so the pad may choose either action, at a point just inside its
    // top left corner.
    return deliverDrop(&target, data, QPoint(10, 10), Qt::CopyAction | Qt::MoveAction);
}

// Builds the same payload a real drag of the pad would carry. The caller owns the returned object
// and deletes it after the drop.
QMimeData *padPayload(const pad &dragged)
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(pad::PadMimeType), dragged.dragPayload());
    return data;
}

void requireMedia(const char *name)
{
    if (!TestMedia::exists(QLatin1String(name)))
        QFAIL("test media missing");
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself
// but fills the table for the slot of the same name, which then runs once per row.
class TestPad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPadIsEmptyAndDisabled();
    void videoShowsThumbnailAndDuration();
    void mediaTypeByContent_data();
    void mediaTypeByContent();
    void audioShowsAudioButton();
    void missingFileDisablesPadAndLogsWarning();
    void loadingClearsOwnLoop();
    void clickWithoutBoardRequestsNothing();
    void clickRequestsDeckAAndLogsTime();
    void previewModeClickRequestsPreview();
    void shortcutClickBypassesMandatoryId();
    void emptyPadShortcutDoesNothing();
    void hoverIsReportedToBoard();
    void dropOfOneFileLoadsIt();
    void dropOfThreeFilesIsHandedOn();
    void dropWithoutUrlIsRefused();
    void dropOfUnusablePathKeepsContent_data();
    void dropOfUnusablePathKeepsContent();
    void payloadOfDeadPadResolvesToNothing();
    void padsOfOneBoardSwapByDrop();
    void padsOfTwoBoardsDoNotSwap();
    void swapLockRefusesSwap();
    void swapKeepsRunningCounters();
    void onAirNotificationsDriveGlow();
    void clearMediaEmptiesPad();

private:
    // Owned by the fixture and valid from init() to cleanup(), so a test body may dereference it
    // without a check.
    TestEnvironment *m_env = nullptr;
};

void TestPad::init()
{
    // Created on the heap so that its lifetime spans one test and not the whole class. If the
    // check below fails, Qt Test skips the test function.
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
}

void TestPad::cleanup()
{
    delete m_env;
    // Leaves no dangling pointer between two tests.
    m_env = nullptr;
}

// Pins the defaults that other tests build on: the grey (80, 80, 80) and Key_unknown reappear in
// the swap test as the values an untouched pad hands over.
void TestPad::newPadIsEmptyAndDisabled()
{
    pad p;
    QCOMPARE(p.mediaType(), pad::Unknown);
    QVERIFY(!p.hasMedia());
    QVERIFY(!button(p)->isEnabled());
    QCOMPARE(button(p)->text(), QStringLiteral("No Content"));
    QCOMPARE(p.color(), QColor(80, 80, 80));
    QCOMPARE(p.shortcutKey(), int(Qt::Key_unknown));
    QVERIFY(!p.isRunning());
}

void TestPad::videoShowsThumbnailAndDuration()
{
    requireMedia(TestMedia::Clip6s);
    pad p;
    // The spy has to be connected before setMedia(), since the type and the enabled state are
    // already checked right after that call.
    QSignalSpy changed(&p, &pad::mediaContentChanged);
    p.setMedia(TestMedia::path(TestMedia::Clip6s));
    QCOMPARE(p.mediaType(), pad::Video);
    QVERIFY(p.isVideo());
    QVERIFY(p.hasMedia());
    QVERIFY(button(p)->isEnabled());
    // A lower bound, because the test does not fix how often the signal fires during one load.
    QVERIFY(changed.count() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(p.isThumbnailLoaded(), 30000);
    QCOMPARE(p.thumbnail().size(), QSize(320, 180));
    // The caption is checked after the thumbnail has arrived: a pad that shows a picture carries
    // no text on its button.
    QCOMPARE(button(p)->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(infoText(p), QStringLiteral("Video - Dur.: 00:06"), 30000);
    // Leaves 100 ms either way around six seconds. By now the info text has shown the duration, so
    // the value is there without another wait.
    QVERIFY(p.durationMs() >= 5900 && p.durationMs() <= 6100);
}

// The third row is the telling one: a JPEG with an .mp4 name must still come out as an image, so
// the file name cannot decide the type. The text row shows that an unrecognised format differs
// from a missing file: the pad still has media and stays enabled.
void TestPad::mediaTypeByContent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("info");
    // QFETCH needs the exact type of the column, so the names are converted to QString and the
    // enum to int.
    QTest::newRow("jpeg") << QString::fromLatin1(TestMedia::StillJpeg) << int(pad::Image)
                          << QStringLiteral("Still Picture");
    QTest::newRow("png") << QString::fromLatin1(TestMedia::StillPng) << int(pad::Image)
                         << QStringLiteral("Still Picture");
    QTest::newRow("jpeg named .mp4") << QString::fromLatin1(TestMedia::JpegAsMp4) << int(pad::Image)
                                     << QStringLiteral("Still Picture");
    QTest::newRow("text") << QString::fromLatin1(TestMedia::Text) << int(pad::Unknown)
                          << QStringLiteral("Unknown Format");
}

void TestPad::mediaTypeByContent()
{
    QFETCH(QString, file);
    QFETCH(int, type);
    QFETCH(QString, info);
    if (!TestMedia::exists(file))
        QFAIL("test media missing");
    pad p;
    p.setMedia(TestMedia::path(file));
    QCOMPARE(int(p.mediaType()), type);
    QVERIFY(p.hasMedia());
    QVERIFY(button(p)->isEnabled());
    QCOMPARE(infoText(p), info);
    if (type == pad::Image) {
        QVERIFY(p.isImage());
        // Read off the GUI thread, kept at the size the pad paints.
        QTRY_VERIFY_WITH_TIMEOUT(p.isThumbnailLoaded(), 30000);
        // The picture is 640x360 and its thumbnail 320x180, half in both directions, while
        // mediaResolution() keeps reporting the size of the source.
        QCOMPARE(p.thumbnail().size(), QSize(320, 180));
        QCOMPARE(p.mediaResolution(), QSize(640, 360));
        QCOMPARE(button(p)->text(), QString());
    } else {
        // A default QSize is invalid (-1 x -1), which stands for no known resolution, as opposed
        // to 0 x 0.
        QCOMPARE(p.mediaResolution(), QSize());
    }
}

void TestPad::audioShowsAudioButton()
{
    requireMedia(TestMedia::Wav);
    pad p;
    p.setMedia(TestMedia::path(TestMedia::Wav));
    QCOMPARE(p.mediaType(), pad::Audio);
    QCOMPARE(button(p)->text(), QStringLiteral("AUDIO FILE"));
    // The caption is there at once, but the duration is worked out after setMedia() has returned,
    // so the info text is polled.
    QTRY_COMPARE_WITH_TIMEOUT(infoText(p), QStringLiteral("Audio - Dur.: 00:03"), 30000);
}

// A missing file is remembered but not playable: filePath() returns the requested path while
// hasMedia() is false. Compare clearMedia(), which empties the path too.
void TestPad::missingFileDisablesPadAndLogsWarning()
{
    const QString missing = TestMedia::path(QStringLiteral("does_not_exist.mp4"));
    pad p;
    p.setMedia(missing);
    QVERIFY(!p.hasMedia());
    QVERIFY(!button(p)->isEnabled());
    QCOMPARE(p.filePath(), missing);
    const QString log = readPlayLog(*m_env);
    // The tabs belong to the expected log line, and the path must appear in double quotes exactly
    // as it was passed in.
    QVERIFY2(log.contains(QStringLiteral("\t[Warning]\tVideo file missing \"%1\"").arg(missing)),
             qPrintable(log));

    QSignalSpy requests(&p, &pad::deckASingleContentRequested);
    button(p)->click();
    // A disabled QPushButton ignores click(), so the click alone would not prove that the pad
    // refuses. Calling playToDeckA() directly gets past the button and tests the pad's own check.
    p.playToDeckA();
    QCOMPARE(requests.count(), 0);
}

// Only the load that finds its file resets the loop flag. After the missing path the flag is still
// set; after the JPEG it is gone.
void TestPad::loadingClearsOwnLoop()
{
    requireMedia(TestMedia::StillJpeg);
    pad p;
    p.setLoopEnabled(true);
    p.setMedia(TestMedia::path(QStringLiteral("does_not_exist.mp4")));
    QVERIFY(p.isLoopEnabled());
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    QVERIFY(!p.isLoopEnabled());
}

// Separates the two ways to fire a pad. The click leads to no request when the pad has no board,
// while playToDeckA() works without one, so the count goes from 0 to 1.
void TestPad::clickWithoutBoardRequestsNothing()
{
    requireMedia(TestMedia::StillJpeg);
    pad p;
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    QSignalSpy requests(&p, &pad::deckASingleContentRequested);
    button(p)->click();
    QCOMPARE(requests.count(), 0);
    // The main window and the emergency panel fire pads without a click.
    p.playToDeckA();
    QCOMPARE(requests.count(), 1);
}

// The request carries the pad as its first argument and the file path as its second. In normal
// mode the same click must not ask for a preview as well.
void TestPad::clickRequestsDeckAAndLogsTime()
{
    requireMedia(TestMedia::StillJpeg);
    SoundBoard board;
    pad *p = board.padAt(0, 0);
    QVERIFY(p);
    const QString path = TestMedia::path(TestMedia::StillJpeg);
    p->setMedia(path);
    QSignalSpy requests(p, &pad::deckASingleContentRequested);
    QSignalSpy previews(p, &pad::previewRequested);
    button(*p)->click();
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).value<pad *>(), p);
    QCOMPARE(requests.first().at(1).toString(), path);
    QCOMPARE(previews.count(), 0);
    // The log is read straight after the click without waiting, so the entry has to be written to
    // the file by the time click() returns.
    QVERIFY(readPlayLog(*m_env).contains(QStringLiteral("TIME BEFORE BEING PLAYED ")));
    QVERIFY(readPlayLog(*m_env).contains(QStringLiteral(" ms | Source=%1").arg(path)));
}

// Mirror image of the deck A test: with preview mode on, the same click emits previewRequested and
// leaves deck A alone.
void TestPad::previewModeClickRequestsPreview()
{
    requireMedia(TestMedia::StillJpeg);
    SoundBoard board;
    pad *p = board.padAt(0, 0);
    p->setMedia(TestMedia::path(TestMedia::StillJpeg));
    p->setPreviewMode(true);
    QSignalSpy requests(p, &pad::deckASingleContentRequested);
    QSignalSpy previews(p, &pad::previewRequested);
    button(*p)->click();
    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(1).toString(), p->filePath());
    QCOMPARE(requests.count(), 0);
}

void TestPad::shortcutClickBypassesMandatoryId()
{
    requireMedia(TestMedia::StillJpeg);
    SoundBoard board;
    pad *p = board.padAt(0, 0);
    p->setMedia(TestMedia::path(TestMedia::StillJpeg));
    QSignalSpy requests(p, &pad::deckASingleContentRequested);
    // Has to be registered before the trigger. Qt Test then swallows the message, and fails the
    // test if it never arrives, so this line is also a check.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("MANDATORY ID bypassed")));
    p->triggerFromShortcut();
    QCOMPARE(requests.count(), 1);
}

void TestPad::emptyPadShortcutDoesNothing()
{
    SoundBoard board;
    pad *p = board.padAt(0, 0);
    p->setShortcutKey(Qt::Key_F5);
    // Shows that the key really is assigned, so the silence below comes from the pad being empty
    // and not from an unknown shortcut.
    QVERIFY(p->matchesShortcut(Qt::Key_F5));
    QSignalSpy requests(p, &pad::deckASingleContentRequested);
    QSignalSpy previews(p, &pad::previewRequested);
    p->triggerFromShortcut();
    // Counts cannot be negative, so a sum of 0 means that neither signal fired.
    QCOMPARE(requests.count() + previews.count(), 0);
}

// The events go to the inner button, not to the pad, since that is where the mouse would be.
// sendEvent() delivers synchronously, so the board can be asked right afterwards; leaving must
// reset it to null.
void TestPad::hoverIsReportedToBoard()
{
    SoundBoard board;
    pad *p = board.padAt(0, 0);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button(*p), &enter);
    QCOMPARE(board.hoveredPad(), p);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button(*p), &leave);
    QCOMPARE(board.hoveredPad(), nullptr);
}

// The mime data stays with the test, which deletes it before looking at the pad. The pad therefore
// must not rely on it once the drop has returned.
void TestPad::dropOfOneFileLoadsIt()
{
    requireMedia(TestMedia::StillPng);
    pad p;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(TestMedia::path(TestMedia::StillPng))});
    QVERIFY(drop(p, data));
    delete data;
    QCOMPARE(p.filePath(), TestMedia::path(TestMedia::StillPng));
    QCOMPARE(p.mediaType(), pad::Image);
}

// One file is loaded, but several are passed on: the drop is accepted, the signal fires once with
// the whole list in its original order, and the pad itself stays empty.
void TestPad::dropOfThreeFilesIsHandedOn()
{
    pad p;
    QSignalSpy dropped(&p, &pad::multipleFilesDropped);
    const QList<QUrl> urls = {QUrl::fromLocalFile(TestMedia::path(TestMedia::StillJpeg)),
                              QUrl::fromLocalFile(TestMedia::path(TestMedia::StillPng)),
                              QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip2s))};
    auto *data = new QMimeData;
    data->setUrls(urls);
    QVERIFY(drop(p, data));
    delete data;
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.first().at(0).value<QList<QUrl>>(), urls);
    QVERIFY(p.filePath().isEmpty());
}

// Covers two kinds of refusal: data with no URL at all, and a URL that does not name a local file.
void TestPad::dropWithoutUrlIsRefused()
{
    pad p;
    auto *text = new QMimeData;
    text->setText(QStringLiteral("hello"));
    QVERIFY(!drop(p, text));
    delete text;
    auto *remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.org/clip.mp4"))});
    QVERIFY(!drop(p, remote));
    delete remote;
    QVERIFY(p.filePath().isEmpty());
}

void TestPad::dropOfUnusablePathKeepsContent_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("folder") << true;
    QTest::newRow("file gone before the drop") << false;
}

// A folder or a file that no longer exists is no media: the pad keeps what it holds.
void TestPad::dropOfUnusablePathKeepsContent()
{
    QFETCH(bool, directory);
    requireMedia(TestMedia::StillPng);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder row drops the temporary directory itself, the other row a path inside it that is
    // never created. QTemporaryDir deletes the folder when it goes out of scope, so it must live
    // until after the drop.
    const QString dropped = directory ? dir.path() : dir.filePath(QStringLiteral("gone.mp4"));
    pad p;
    p.setMedia(TestMedia::path(TestMedia::StillPng));
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(dropped)});
    QVERIFY(!drop(p, data));
    delete data;
    QCOMPARE(p.filePath(), TestMedia::path(TestMedia::StillPng));
    QVERIFY(p.hasMedia());
    QCOMPARE(p.mediaType(), pad::Image);
    QVERIFY(button(p)->isEnabled());
}

// A payload can outlive the pad it names, so resolving it must not hand back a stale pointer. The
// first comparison proves that the payload was good before the delete; malformed bytes also give
// null.
void TestPad::payloadOfDeadPadResolvesToNothing()
{
    auto *p = new pad;
    const QByteArray payload = p->dragPayload();
    QCOMPARE(pad::fromDragPayload(payload), p);
    delete p;
    QCOMPARE(pad::fromDragPayload(payload), nullptr);
    QCOMPARE(pad::fromDragPayload("not a number"), nullptr);
}

// The swap exchanges file, type, colour and shortcut in both directions. The second pad had
// default colour and key, and those defaults must move to the first pad instead of being skipped.
void TestPad::padsOfOneBoardSwapByDrop()
{
    requireMedia(TestMedia::StillJpeg);
    requireMedia(TestMedia::Clip2s);
    SoundBoard board;
    board.ensureGridSize(1, 2);
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    QVERIFY(a && b);
    a->setMedia(TestMedia::path(TestMedia::StillJpeg));
    a->setColor(QColor(200, 30, 30));
    a->setShortcutKey(Qt::Key_F3);
    b->setMedia(TestMedia::path(TestMedia::Clip2s));

    QMimeData *data = padPayload(*a);
    QVERIFY(drop(*b, data));
    delete data;

    QCOMPARE(b->filePath(), TestMedia::path(TestMedia::StillJpeg));
    QCOMPARE(b->mediaType(), pad::Image);
    QCOMPARE(b->color(), QColor(200, 30, 30));
    QCOMPARE(b->shortcutKey(), int(Qt::Key_F3));
    QCOMPARE(a->filePath(), TestMedia::path(TestMedia::Clip2s));
    QCOMPARE(a->mediaType(), pad::Video);
    QCOMPARE(a->color(), QColor(80, 80, 80));
    QCOMPARE(a->shortcutKey(), int(Qt::Key_unknown));
    QVERIFY(button(*a)->isEnabled());
    QVERIFY(button(*b)->isEnabled());

    // A swap with an empty pad leaves the source empty and disabled.
    board.ensureGridSize(1, 3);
    pad *empty = board.padAt(0, 2);
    // The first pad was fetched before the grid grew to three columns and is still used here, so
    // ensureGridSize() has to keep existing pads alive.
    QVERIFY(a->swapContentWith(empty));
    QVERIFY(!a->hasMedia());
    QVERIFY(!button(*a)->isEnabled());
    QVERIFY(empty->hasMedia());
}

// A newly built board already has a pad at (0, 0), so no grid size is set. Accepting the drop is
// no proof of a swap, hence the check of both paths.
void TestPad::padsOfTwoBoardsDoNotSwap()
{
    requireMedia(TestMedia::StillJpeg);
    requireMedia(TestMedia::StillPng);
    SoundBoard first;
    SoundBoard second;
    pad *a = first.padAt(0, 0);
    pad *b = second.padAt(0, 0);
    a->setMedia(TestMedia::path(TestMedia::StillJpeg));
    b->setMedia(TestMedia::path(TestMedia::StillPng));
    QMimeData *data = padPayload(*a);
    QVERIFY(drop(*b, data)); // accepted, yet nothing changes
    delete data;
    QCOMPARE(a->filePath(), TestMedia::path(TestMedia::StillJpeg));
    QCOMPARE(b->filePath(), TestMedia::path(TestMedia::StillPng));
}

void TestPad::swapLockRefusesSwap()
{
    requireMedia(TestMedia::StillJpeg);
    requireMedia(TestMedia::StillPng);
    SoundBoard board;
    board.ensureGridSize(1, 2);
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    a->setMedia(TestMedia::path(TestMedia::StillJpeg));
    b->setMedia(TestMedia::path(TestMedia::StillPng));
    board.setPadSwapLocked(true);
    QMimeData *data = padPayload(*a);
    // The result of the drop is left open on purpose of this check; what counts is the false from
    // swapContentWith() and the unchanged paths.
    drop(*b, data);
    delete data;
    QVERIFY(!a->swapContentWith(b));
    QCOMPARE(a->filePath(), TestMedia::path(TestMedia::StillJpeg));
    QCOMPARE(b->filePath(), TestMedia::path(TestMedia::StillPng));
    // Swapping a pad with itself or with null must return false and not crash.
    QVERIFY(!a->swapContentWith(a));
    QVERIFY(!a->swapContentWith(nullptr));
}

// The running state moves with the content: after the swap the second pad is the one that runs.
// Signal argument 0 is the total and argument 1 the elapsed time, both in seconds.
void TestPad::swapKeepsRunningCounters()
{
    requireMedia(TestMedia::Clip6s);
    requireMedia(TestMedia::StillPng);
    SoundBoard board;
    board.ensureGridSize(1, 2);
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    a->setMedia(TestMedia::path(TestMedia::Clip6s));
    b->setMedia(TestMedia::path(TestMedia::StillPng));
    // The total reported later comes out as 6, so the duration has to be known before playback is
    // marked as started.
    QTRY_VERIFY_WITH_TIMEOUT(a->durationMs() > 0, 30000);
    QSignalSpy ticks(a, &pad::timecodeChanged);
    a->markPlaybackStarted();
    // The emptiness test comes first because last() must not be called on an empty list. Waiting
    // for at least 1 gives the counter a value that a restart would lose.
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty() && ticks.last().at(1).toInt() >= 1, 5000);

    QVERIFY(a->swapContentWith(b));
    QVERIFY(b->isRunning());
    QSignalSpy moved(b, &pad::timecodeChanged);
    QVERIFY(moved.wait(3000));
    // The content keeps counting from where it was, not from zero.
    QVERIFY2(moved.last().at(1).toInt() >= 2, qPrintable(QString::number(moved.last().at(1).toInt())));
    QCOMPARE(moved.last().at(0).toInt(), 6);
    b->markPlaybackStopped();
}

void TestPad::onAirNotificationsDriveGlow()
{
    requireMedia(TestMedia::StillJpeg);
    // Declared before the board and so destroyed after it; the pads never outlive the object they
    // were given.
    UniversalComponents components;
    SoundBoard board;
    board.ensureGridSize(1, 2);
    pad *a = board.padAt(0, 0);
    pad *b = board.padAt(0, 1);
    a->setMedia(TestMedia::path(TestMedia::StillJpeg));
    a->setUniversalComponents(&components);
    b->setUniversalComponents(&components);

    components.inputClick(a, a->filePath(), SinglePad, SingleDeck, DeckAOnly, 0, pad::Image);
    QVERIFY(a->isGlowActive());
    // No event loop runs between the notification and this check, so the glow timer cannot have
    // lowered the level yet.
    QCOMPARE(a->glowLevel(), 1.0f);
    // Both pads listen to the same components, but the notification names the first one, so the
    // second must stay dark.
    QVERIFY(!b->isGlowActive());

    components.inputStop();
    QVERIFY(!a->isGlowActive());
    QCOMPARE(a->glowLevel(), 0.0f);

    // Detaching turns the glow off and stops listening.
    components.inputClick(a, a->filePath(), SinglePad, SingleDeck, DeckAOnly, 0, pad::Image);
    a->setUniversalComponents(nullptr);
    QVERIFY(!a->isGlowActive());
    components.inputClick(a, a->filePath(), SinglePad, SingleDeck, DeckAOnly, 0, pad::Image);
    QVERIFY(!a->isGlowActive());
}

// Clearing brings back the state of a new pad, with type, caption and disabled button as before
// any load, and drops path and thumbnail as well.
void TestPad::clearMediaEmptiesPad()
{
    requireMedia(TestMedia::StillJpeg);
    pad p;
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    p.clearMedia();
    QVERIFY(!p.hasMedia());
    QVERIFY(p.filePath().isEmpty());
    QVERIFY(p.thumbnail().isNull());
    QCOMPARE(p.mediaType(), pad::Unknown);
    QCOMPARE(infoText(p), QStringLiteral("No Media"));
    QCOMPARE(button(p)->text(), QStringLiteral("No Content"));
    QVERIFY(!button(p)->isEnabled());
}

// The moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
OTVP_TEST_MAIN(TestPad)
#include "tst_pad.moc"
