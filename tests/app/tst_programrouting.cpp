/*
 * Checks who owns the program output of the real main window and how it changes hands: by a pad
 * played or played again, by a playlist, by the end of media and by a request for the colour bars.
 * Tests act through pads or emit the signals of the board selector and the crossfader themselves.
 * They then compare the window's current source, the signals of the universal components, the
 * crossfader's state and the desk's log lines. Many checks follow the request directly, because
 * the routing answers within the call; playback and player errors arrive later and are waited for.
 */
#include "app/mainwindow.h"
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QMediaPlayer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// Writes the board's private session fields, so a test can emit the engine's signals under a
// session number of its choosing. A null owner marks the session inactive and leaves the given
// number in place.
class SoundBoardTestAccess
{
public:
    // The board's playlist session as the engine leaves it after starting one.
    static void setSession(SoundBoard &p_board, pad *p_owner, qulonglong p_sessionId)
    {
        p_board.m_sessionActive = p_owner != nullptr;
        p_board.m_sessionOwner = p_owner;
        p_board.m_sessionId = p_sessionId;
    }
};

namespace {

int countStartingWith(const QStringList &p_lines, const QString &p_prefix)
{
    int count = 0;
    for (const QString &line : p_lines)
        count += line.startsWith(p_prefix) ? 1 : 0;
    return count;
}

int indexStartingWith(const QStringList &p_lines, const QString &p_prefix)
{
    for (int i = 0; i < p_lines.size(); ++i)
        if (p_lines.at(i).startsWith(p_prefix))
            return i;
    return -1;
}

constexpr int PlayTimeoutMs = 20000;

} // namespace

class TestProgramRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void samePadTwicePlaysThenStops();
    void otherPadTakesOverInOrder();
    void pgmStatusFollowsTheOwner();
    void padThatCannotPlayIsReleased();
    void stalePlaylistPreloadsAreIgnored_data();
    void stalePlaylistPreloadsAreIgnored();
    void currentPlaylistPreloadsReachTheDecks_data();
    void currentPlaylistPreloadsReachTheDecks();
    void deckEndOfSinglePad_data();
    void deckEndOfSinglePad();
    void emergencyVideoEndsAndKeepsTheProgram();
    void loopSwitchFollowsOnlyTheOwner_data();
    void loopSwitchFollowsOnlyTheOwner();
    void playlistTakesOverFromSinglePad();
    void playlistEnd_data();
    void playlistEnd();
    void colorBarsRequest_data();
    void colorBarsRequest();

private:
    pad *padWith(int p_column, const char *p_fileName);
    void waitUntilOnAir();
    void makePlaylistOf(pad *p_pad, bool p_loop);
    void recordTakeOver(pad *p_off, pad *p_on);
    QStringList takeOverSequence() const;
    void requestPreload(bool p_deckB, pad *p_source, qulonglong p_sessionId, const QString &p_path);

    // The routing writes its decisions into the desk's GUI-thread lines.
    MainWindowFixture m_desk;
};

void TestProgramRouting::initTestCase()
{
    QVERIFY(m_desk.isValid());
}

// Qt Test calls this before each data row as well, so every row starts on a newly opened desk,
// with no owner or session carried over from the row before.
void TestProgramRouting::init()
{
    QVERIFY(m_desk.open());
    m_desk.board()->ensureGridSize(1, 3);
}

void TestProgramRouting::cleanup()
{
    m_desk.close();
}

// Takes the name of a test media file, not a path. The pad is the board's own; if the cell gives
// none, null comes back and nothing is set. A video pad may learn its type and duration later, so
// a test that depends on them has to wait.
pad *TestProgramRouting::padWith(int p_column, const char *p_fileName)
{
    pad *p = m_desk.board()->padAt(0, p_column);
    if (p)
        p->setMedia(TestMedia::path(QLatin1String(p_fileName)));
    return p;
}

// Looks at deck A, where single pads play. The player runs on its media thread, so its state
// follows the request with a delay.
void TestProgramRouting::waitUntilOnAir()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_desk.crossfader()->playerHost(Crossfader::DeckA)->playbackState()
                                 == QMediaPlayer::PlayingState,
                             PlayTimeoutMs);
}

// Signals join the debug lines in one sequence, from here on.
void TestProgramRouting::recordTakeOver(pad *p_off, pad *p_on)
{
    // The slots run inside the emitting call and append to the same list as the log, which makes
    // the positions of signals and log lines comparable. The pads are captured to compare
    // addresses. Call this once in a test, or each signal is recorded twice.
    connect(p_off, &pad::playbackStopped, this, [this] { m_desk.lines() << QStringLiteral("EVENT off marked stopped"); });
    connect(m_desk.components(), &UniversalComponents::stopped, this, [this, p_off](pad *p_source) {
        m_desk.lines() << (p_source == p_off ? QStringLiteral("EVENT stopped off") : QStringLiteral("EVENT stopped other"));
    });
    connect(m_desk.components(), &UniversalComponents::playing, this, [this, p_on](pad *p_source) {
        m_desk.lines() << (p_source == p_on ? QStringLiteral("EVENT playing on") : QStringLiteral("EVENT playing other"));
    });
    // Cleared last, so that lines from the first pad's start do not stand at the head of the
    // sequence.
    m_desk.lines().clear();
}

// The recorded signals and the crossfader's cleans, in order.
QStringList TestProgramRouting::takeOverSequence() const
{
    // The log carries more than the take-over. Lines that are neither an event nor a clean are
    // dropped, and a clean is cut down to one word, whatever follows the prefix on its line.
    QStringList order;
    for (const QString &line : m_desk.lines())
        if (line.startsWith(QLatin1String("EVENT ")))
            order << line;
        else if (line.startsWith(QLatin1String(">>> CROSSFADER CLEAN")))
            order << QStringLiteral("clean");
    return order;
}

// A one-entry playlist on the pad's cell (the board's first playlist).
void TestProgramRouting::makePlaylistOf(pad *p_pad, bool p_loop)
{
    // The entry names its pad by path and by cell, so the pad must be on the current board for
    // cellOf to fill in row and column. setPlaylists gets a list of one, which makes this playlist
    // number 1.
    PlaylistEntry entry;
    entry.filePath = p_pad->filePath();
    m_desk.board()->cellOf(p_pad, &entry.row, &entry.column);
    entry.position = 1;
    BoardPlaylist list;
    list.entries = {entry};
    list.loop = p_loop;
    m_desk.board()->setPlaylists({list});
}

void TestProgramRouting::requestPreload(bool p_deckB, pad *p_source, qulonglong p_sessionId,
                                        const QString &p_path)
{
    if (p_deckB)
        emit m_desk.boards()->playlistDeckBContentRequested(p_source, p_sessionId, p_path, 1000);
    else
        emit m_desk.boards()->playlistDeckAContentRequested(p_source, p_sessionId, p_path, 1000);
}

void TestProgramRouting::samePadTwicePlaysThenStops()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    pad *a = padWith(0, TestMedia::Clip3s);
    QVERIFY(a && a->hasMedia());
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);

    m_desk.clickPad(a);
    QCOMPARE(playing.count(), 1);
    QCOMPARE(playing.at(0).at(0).value<pad *>(), a);
    // In the playing signal, argument 0 is the pad, 2 the source's label, 5 the duration and 6 the
    // media type.
    QCOMPARE(playing.at(0).at(2).value<UniversalSourceLabel>(), SinglePad);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), a);
    waitUntilOnAir();

    m_desk.clickPad(a);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).value<pad *>(), a);
    QCOMPARE(stopped.at(0).at(1).toString(), a->filePath());
    QCOMPARE(playing.count(), 1);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), nullptr);
    QVERIFY(!m_desk.crossfader()->isPlaying());
    // Both clicks reach the routing as play requests. The second becomes a stop because the pad
    // already has the program, hence two request lines but a single playing signal.
    QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> UNIVERSAL PLAY REQUEST:")), 2);
}

void TestProgramRouting::otherPadTakesOverInOrder()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidBlue1s);
    pad *a = padWith(0, TestMedia::Clip3s);
    pad *b = padWith(1, TestMedia::SolidBlue1s);
    QVERIFY(a && b);
    a->playToDeckA();
    waitUntilOnAir();

    recordTakeOver(a, b);
    b->playToDeckA();
    const QStringList order = takeOverSequence();
    // The old pad is marked stopped and reported before the decks are cleaned, and the new one is
    // reported playing last. Whoever listens to the components thus hears of the stop before the
    // start.
    QCOMPARE(order, QStringList({"EVENT off marked stopped", "EVENT stopped off", "clean", "EVENT playing on"}));
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), b);
    QCOMPARE(m_desk.crossfader()->playerHost(Crossfader::DeckA)->source(),
             QUrl::fromLocalFile(b->filePath()));
    waitUntilOnAir();
}

void TestProgramRouting::pgmStatusFollowsTheOwner()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidBlue1s);
    pad *a = padWith(0, TestMedia::Clip3s);
    pad *b = padWith(1, TestMedia::SolidBlue1s);
    // A pad shows its running state once it knows what it holds.
    QTRY_VERIFY_WITH_TIMEOUT(a->mediaType() == pad::Video && b->mediaType() == pad::Video, PlayTimeoutMs);
    QSignalSpy status(m_desk.routing(), &ProgramRouting::pgmStatusRequested);

    // Three calls give four words: a starts (PLAYING), b takes over (STOPPED for a, PLAYING for
    // b), b is played again and stops (STOPPED).
    a->playToDeckA();
    b->playToDeckA();
    b->playToDeckA();
    QStringList words;
    for (const QList<QVariant> &each : qAsConst(status))
        words << each.at(0).toString();
    QCOMPARE(words, QStringList({"PLAYING", "STOPPED", "PLAYING", "STOPPED"}));
}

void TestProgramRouting::padThatCannotPlayIsReleased()
{
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    // A copy that can be deleted under the pad without touching the shared media. The pad accepts
    // the file while it exists and finds it gone on playing.
    const QString path = QDir(m_desk.environment().appDataPath()).filePath(QStringLiteral("vanishing.mp4"));
    // QFile::copy does not overwrite, so a file left behind would make the copy fail.
    QFile::remove(path);
    QVERIFY(QFile::copy(TestMedia::path(QLatin1String(TestMedia::SolidRed1s)), path));
    pad *p = m_desk.board()->padAt(0, 0);
    p->setMedia(path);
    QVERIFY(p->hasMedia());
    QVERIFY(QFile::remove(path));
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);

    MessageBoxRecord record;
    // Armed before the play call: a modal box holds up the code that opened it, so the answer has
    // to be ready.
    answerNextMessageBox(QMessageBox::Ok, &record);
    p->playToDeckA();
    QTRY_VERIFY_WITH_TIMEOUT(record.seen, PlayTimeoutMs);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), nullptr);

    // The next click is a new start, not a second stop of what already stopped.
    QVERIFY(QFile::copy(TestMedia::path(QLatin1String(TestMedia::SolidRed1s)), path));
    p->playToDeckA();
    // Two, because the start that failed was reported as playing as well. Had the pad kept the
    // program, this call would have raised the stopped count to 2 instead.
    QCOMPARE(playing.count(), 2);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), p);
    QFile::remove(path);
}

void TestProgramRouting::stalePlaylistPreloadsAreIgnored_data()
{
    // Each deck is tried with both reasons for refusal: a session number that is out of date, and
    // a pad that no longer has the program.
    QTest::addColumn<bool>("deckB");
    QTest::addColumn<bool>("olderSession");
    QTest::addColumn<QString>("ignoredLine");

    QTest::newRow("deck B, older session") << true << true << ">>> PLAYLIST DECK B CONTENT IGNORED:";
    QTest::newRow("deck A, older session") << false << true << ">>> PLAYLIST DECK A CONTENT IGNORED:";
    QTest::newRow("deck B, not the owner") << true << false << ">>> PLAYLIST DECK B CONTENT IGNORED:";
    QTest::newRow("deck A, not the owner") << false << false << ">>> PLAYLIST DECK A CONTENT IGNORED:";
}

void TestProgramRouting::stalePlaylistPreloadsAreIgnored()
{
    QFETCH(bool, deckB);
    QFETCH(bool, olderSession);
    QFETCH(QString, ignoredLine);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    pad *listPad = padWith(0, TestMedia::Clip3s);
    pad *other = padWith(1, TestMedia::Clip3s);
    const qulonglong session = 7;
    // With session 7 set, the older-session rows ask with 6 while the pad still has the program.
    // The other rows ask with the valid 7, but by then the program belongs to another pad. So each
    // row fails one condition and meets the other.
    SoundBoardTestAccess::setSession(*m_desk.board(), listPad, session);
    emit m_desk.boards()->playlistContentRequested(listPad, session, listPad->filePath(), 3000);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), listPad);
    if (!olderSession) {
        // The board still runs its session, but another pad has the program.
        MainWindowTestAccess::setCurrentPGMSource(*m_desk.window(), other);
    }
    // The deck's player lives on its media thread; its host keeps the source set last.
    DeckPlayerHost *player = m_desk.crossfader()->playerHost(deckB ? Crossfader::DeckB : Crossfader::DeckA);
    const QUrl before = player->source();

    m_desk.lines().clear();
    // A different clip from the one the playlist began with, so a preload let through would show
    // as a changed source.
    const QString next = TestMedia::path(QLatin1String(TestMedia::SolidRed1s));
    const qulonglong asked = olderSession ? session - 1 : session;
    requestPreload(deckB, listPad, asked, next);

    QCOMPARE(countStartingWith(m_desk.lines(), ignoredLine), 1);
    QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> PLAYLIST CROSSFADE DECK")), 0);
    QCOMPARE(player->source(), before);
    SoundBoardTestAccess::setSession(*m_desk.board(), nullptr, session);
}

void TestProgramRouting::currentPlaylistPreloadsReachTheDecks_data()
{
    QTest::addColumn<bool>("deckB");
    QTest::newRow("deck A") << false;
    QTest::newRow("deck B") << true;
}

void TestProgramRouting::currentPlaylistPreloadsReachTheDecks()
{
    QFETCH(bool, deckB);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    pad *listPad = padWith(0, TestMedia::Clip3s);
    // Session, first content and preload share the number 3 and the pad, so neither reason for
    // refusal applies.
    SoundBoardTestAccess::setSession(*m_desk.board(), listPad, 3);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    emit m_desk.boards()->playlistContentRequested(listPad, 3, listPad->filePath(), 3000);
    QCOMPARE(playing.count(), 1);
    QCOMPARE(playing.at(0).at(2).value<UniversalSourceLabel>(), Playlist);
    QVERIFY(m_desk.components()->isPlaylistCrossfadeRouting());
    QVERIFY(!m_desk.crossfader()->loopEnabled());

    const QString next = TestMedia::path(QLatin1String(TestMedia::SolidRed1s));
    requestPreload(deckB, listPad, 3, next);
    QCOMPARE(m_desk.crossfader()->playerHost(deckB ? Crossfader::DeckB : Crossfader::DeckA)->source(),
             QUrl::fromLocalFile(next));
    SoundBoardTestAccess::setSession(*m_desk.board(), nullptr, 3);
}

void TestProgramRouting::deckEndOfSinglePad_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("mediaType");

    QTest::newRow("still picture") << QString(TestMedia::StillJpeg) << false << int(pad::Image);
    // Unknown is what a video pad reports when it is played straight after setMedia, before its
    // type has been found out; a still is known as an image at once.
    QTest::newRow("video") << QString(TestMedia::Clip3s) << true << int(pad::Unknown);
}

void TestProgramRouting::deckEndOfSinglePad()
{
    QFETCH(QString, fileName);
    QFETCH(bool, ends);
    QFETCH(int, mediaType);
    OTVP_REQUIRE_MEDIA(fileName);
    pad *p = padWith(0, qPrintable(fileName));
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy ended(m_desk.components(), &UniversalComponents::ended);
    p->playToDeckA();
    QCOMPARE(playing.count(), 1);
    QCOMPARE(playing.at(0).at(6).value<pad::MediaType>(), pad::MediaType(mediaType));
    QCOMPARE(playing.at(0).at(5).toLongLong(), ends ? p->durationMs() : 0);

    // Both decks report an end, as the crossfader does at the end of its media.
    emit m_desk.crossfader()->playbackDeckAFinished();
    emit m_desk.crossfader()->playbackDeckBFinished();
    // The video gives one ended for each deck's report, so 2; for the still both reports are
    // ignored. Either way the pad keeps the program: an end alone does not clear the owner.
    QCOMPARE(ended.count(), ends ? 2 : 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), p);
}

void TestProgramRouting::emergencyVideoEndsAndKeepsTheProgram()
{
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    // Emergency content: a pad of no board, on the single-pad path.
    pad emergency;
    emergency.setMedia(TestMedia::path(QLatin1String(TestMedia::SolidRed1s)));
    QVERIFY(emergency.hasMedia());
    QSignalSpy ended(m_desk.components(), &UniversalComponents::ended);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);

    // This pad is on no board that could pass its request on, so the routing is called directly.
    // The end comes from real playback here and is not emitted by the test.
    m_desk.routing()->handleSinglePlayRequest(&emergency, emergency.filePath());
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, PlayTimeoutMs);
    QCOMPARE(ended.at(0).at(0).value<pad *>(), &emergency);
    QCOMPARE(ended.at(0).at(2).value<UniversalSourceLabel>(), SinglePad);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), &emergency);
    QCOMPARE(stopped.count(), 0);

    // Pressed again after its end: played again from the start, nothing stopped.
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    m_desk.routing()->handleSinglePlayRequest(&emergency, emergency.filePath());
    // The same request during playback would be a stop, as samePadTwicePlaysThenStops shows. Once
    // the end has been reported it counts as a new start, although the pad has owned the program
    // all along.
    QCOMPARE(playing.count(), 1);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), &emergency);
}

void TestProgramRouting::loopSwitchFollowsOnlyTheOwner_data()
{
    QTest::addColumn<bool>("switchOwner");
    QTest::addColumn<bool>("inPlaylist");
    QTest::addColumn<bool>("reachesDecks");

    QTest::newRow("owner") << true << false << true;
    QTest::newRow("another pad") << false << false << false;
    // A playlist has a loop flag of its own, so the switch of a pad that is in one must not reach
    // the decks, even while that pad has the program.
    QTest::newRow("owner in a playlist") << true << true << false;
}

void TestProgramRouting::loopSwitchFollowsOnlyTheOwner()
{
    QFETCH(bool, switchOwner);
    QFETCH(bool, inPlaylist);
    QFETCH(bool, reachesDecks);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    pad *owner = padWith(0, TestMedia::Clip3s);
    pad *other = padWith(1, TestMedia::Clip3s);
    owner->playToDeckA();
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), owner);
    QVERIFY(!m_desk.crossfader()->loopEnabled());
    // Another pad that once owned the program keeps no say over the loop.
    other->playToDeckA();
    owner->playToDeckA();
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), owner);
    if (inPlaylist) {
        // Made after the pad has started, so it is being in a list at the moment of the switch
        // that decides, not how the playback began.
        makePlaylistOf(owner, false);
        QCOMPARE(m_desk.board()->playlistNumberOf(owner), 1);
    }

    (switchOwner ? owner : other)->setLoopEnabled(true);
    QCOMPARE(m_desk.crossfader()->loopEnabled(), reachesDecks);
    if (reachesDecks) {
        owner->setLoopEnabled(false);
        QVERIFY(!m_desk.crossfader()->loopEnabled());
    }
}

void TestProgramRouting::playlistTakesOverFromSinglePad()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidBlue1s);
    pad *single = padWith(0, TestMedia::Clip3s);
    pad *listPad = padWith(1, TestMedia::SolidBlue1s);
    makePlaylistOf(listPad, false);
    single->playToDeckA();
    waitUntilOnAir();

    recordTakeOver(single, listPad);
    // Set before the content is requested, so that the board already names listPad as the
    // session's owner when the routing handles the signal.
    SoundBoardTestAccess::setSession(*m_desk.board(), listPad, 2);
    emit m_desk.boards()->playlistContentRequested(listPad, 2, listPad->filePath(), 1000);
    const QStringList order = takeOverSequence();
    // No clean here, unlike the change from one single pad to another: the outgoing pad is stopped
    // and reported, and the playlist takes over without the crossfader being cleaned in between.
    QCOMPARE(order, QStringList({"EVENT off marked stopped", "EVENT stopped off", "EVENT playing on"}));
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), listPad);
    QCOMPARE(m_desk.components()->label, Playlist);
    SoundBoardTestAccess::setSession(*m_desk.board(), nullptr, 2);
}

void TestProgramRouting::playlistEnd_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("without loop") << false;
    QTest::newRow("looping") << true;
}

void TestProgramRouting::playlistEnd()
{
    QFETCH(bool, loop);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    pad *listPad = padWith(0, TestMedia::Clip3s);
    makePlaylistOf(listPad, loop);
    SoundBoardTestAccess::setSession(*m_desk.board(), listPad, 5);
    emit m_desk.boards()->playlistContentRequested(listPad, 5, listPad->filePath(), 3000);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), listPad);

    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    QSignalSpy ended(m_desk.components(), &UniversalComponents::ended);
    m_desk.lines().clear();
    // Emitted in the engine's place. The loop flag of the board's playlist decides what follows: a
    // restart, with nothing reported as stopped or ended, or a real end.
    emit m_desk.boards()->playlistEnded(listPad);
    if (loop) {
        QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> PLAYLIST LOOP RESTART:")), 1);
        // The board's engine answers the restart with the first entry of a new session.
        QTRY_COMPARE(playing.count(), 1);
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), listPad);
    } else {
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(2).value<UniversalSourceLabel>(), Playlist);
        // Unlike a single pad, which stays the owner after its end, a finished playlist gives the
        // program up.
        QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), nullptr);
        // A second end for the same pad is logged as ignored, and the count of ended stays at 1,
        // so listeners are told once.
        m_desk.components()->playlistEnd(listPad);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> UNIVERSAL INPUT END IGNORED")), 1);
        QCOMPARE(stopped.count(), 0);
    }
    SoundBoardTestAccess::setSession(*m_desk.board(), nullptr, 6);
}

void TestProgramRouting::colorBarsRequest_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("withMonitorBoard");
    QTest::newRow("picture missing") << false << true;
    QTest::newRow("picture present") << true << true;
    QTest::newRow("no monitor column") << true << false;
}

void TestProgramRouting::colorBarsRequest()
{
    QFETCH(bool, withPicture);
    QFETCH(bool, withMonitorBoard);
    if (withPicture) {
        OTVP_REQUIRE_MEDIA(TestMedia::StillJpeg);
    }
    pad *bars = m_desk.board()->colorBarsPad();
    QVERIFY(bars);
    if (withPicture)
        bars->setMedia(TestMedia::path(QLatin1String(TestMedia::StillJpeg)));
    else
        bars->clearMedia(); // start-up gave it the data folder's picture
    QCOMPARE(bars->hasMedia(), withPicture);
    // A plain QObject is enough for setMonitorBoard. Being local, it has to be taken back from the
    // routing before the function ends, which the last line does.
    QObject monitorBoard;
    m_desk.routing()->setMonitorBoard(withMonitorBoard ? &monitorBoard : nullptr);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    QSignalSpy ended(m_desk.components(), &UniversalComponents::ended);

    if (!withMonitorBoard) {
        // Has to come before the call. It also makes the test fail if the warning does not appear,
        // so it checks as well as silences.
        QTest::ignoreMessage(QtWarningMsg, "PGM COLORBARS: monitorBoard unavailable");
        m_desk.routing()->handleColorBarsRequest();
        QCOMPARE(indexStartingWith(m_desk.lines(), QStringLiteral("PGM COLORBARS REQUEST: current")), -1);
        QCOMPARE(playing.count(), 0);
        return;
    }
    m_desk.routing()->handleColorBarsRequest();
    const int shown = indexStartingWith(m_desk.lines(), QStringLiteral(">>> MAINWINDOW: SHOW COLORBARS"));
    QVERIFY(shown >= 0);
    QVERIFY(indexStartingWith(m_desk.lines(), QStringLiteral("PGM COLORBARS PAD:")) < shown);
    // Without a picture the bars are still logged as shown, but no play request is made and the
    // program is left without an owner.
    QCOMPARE(playing.count(), withPicture ? 1 : 0);
    QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> UNIVERSAL PLAY REQUEST:")), withPicture ? 1 : 0);
    QCOMPARE(MainWindowTestAccess::currentPGMSource(*m_desk.window()), withPicture ? bars : nullptr);
    if (withPicture) {
        QCOMPARE(playing.at(0).at(6).value<pad::MediaType>(), pad::Image);
        // The bars stay on air until another request.
        emit m_desk.crossfader()->playbackDeckAFinished();
        QCOMPARE(ended.count(), 0);
    }
    m_desk.routing()->setMonitorBoard(nullptr);
}

OTVP_TEST_MAIN(TestProgramRouting)
#include "tst_programrouting.moc"
