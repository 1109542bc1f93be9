/*
 * Drives the board's playlist sessions without a real player. RequestLog writes down what the
 * board asks for, while DeckPair holds the requested entries on two decks and sends back the
 * reports a player would. A start asks for the fade time, the first entry and, on deck B, the
 * second; after that each transition asks for the next entry on the freed deck while any remain.
 * Both helpers connect in their constructors, so they must exist before startPlaylist. Further
 * tests cover membership, shortcut keys, swaps and total durations, with real clips and pictures
 * only where lengths matter.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "log/playlog.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int AnswerTimeoutMs = 20000;

// The pads hold files named after their cell's place in the first row (E1, E2, ...),
// and the engine plays what they hold: the logs compare file names.
QString nameOf(const QString &p_path)
{
    return QFileInfo(p_path).fileName();
}

// A cell carries its column in x and its row in y, so QPoint(3, 1) is the pad in row 1, column 3.
// Positions count from 1 in the order of the cells.
BoardPlaylist playlistOf(const QList<QPoint> &cells, int crossfadeMs = 0)
{
    BoardPlaylist playlist;
    playlist.crossfadeMs = crossfadeMs;
    for (int i = 0; i < cells.size(); ++i) {
        PlaylistEntry entry;
        entry.row = cells.at(i).y();
        entry.column = cells.at(i).x();
        entry.position = i + 1;
        entry.filePath = QStringLiteral("E%1").arg(i + 1);
        playlist.entries.append(entry);
    }
    return playlist;
}

QList<QPoint> firstRow(int count)
{
    QList<QPoint> cells;
    for (int i = 0; i < count; ++i)
        cells << QPoint(i, 0);
    return cells;
}

// Two decks as the program player reports them: the engine's requests fill
// them, a transition reports the leaving deck finished before the switch, the
// last entry ends without a transition, and an entry named in "broken" is
// dropped by its deck at once.
class DeckPair : public QObject
{
public:
    // The opening request goes to deck 0 just like a deck A request, since a session starts there.
    // The board must outlive this object, because run() and load() call it through a plain
    // pointer.
    DeckPair(SoundBoard *p_board, const QStringList &p_broken) : m_board(p_board), m_broken(p_broken)
    {
        connect(p_board, &SoundBoard::playlistContentRequested, this,
                [this](pad *, qulonglong p_id, const QString &p_path) { load(0, p_id, nameOf(p_path)); });
        connect(p_board, &SoundBoard::playlistDeckAContentRequested, this,
                [this](pad *, qulonglong p_id, const QString &p_path) { load(0, p_id, nameOf(p_path)); });
        connect(p_board, &SoundBoard::playlistDeckBContentRequested, this,
                [this](pad *, qulonglong p_id, const QString &p_path) { load(1, p_id, nameOf(p_path)); });
        connect(p_board, &SoundBoard::playlistEnded, this, [this] { m_ended = true; });
    }

    // Plays the session to its end; the log names each entry as it goes on air.
    void run()
    {
        // The first entry goes on air without a transition, so it is logged before the loop, which
        // logs an entry only after a switch.
        if (!m_content[m_onAir].isEmpty())
            m_log << QStringLiteral("%1:%2").arg(deckName(m_onAir), m_content[m_onAir]);
        // The guard ends the run of a looping playlist, which never sends playlistEnded. Such a
        // run logs 51 entries: the first one and one for each round.
        for (int guard = 0; guard < 50 && !m_ended; ++guard) {
            const int next = 1 - m_onAir;
            // An empty free deck means that nothing follows, so the entry on air is the last. Its
            // natural end is reported with true for deck A and false for deck B.
            if (m_content[next].isEmpty()) {
                m_board->checkFinalNaturalEnd(m_onAir == 0);
                m_content[m_onAir].clear();
                break;
            }
            const int leaving = m_onAir;
            // The leaving deck is emptied and m_onAir moved before anything is reported. The board
            // may answer a report at once by loading that deck, so clearing it later would wipe
            // the new entry, and load() needs the new m_onAir to tell the waiting deck from the
            // one on air.
            m_content[leaving].clear();
            m_onAir = next;
            leaving == 0 ? m_board->handleDeckAFinished() : m_board->handleDeckBFinished();
            m_board->handleTransitionFinished();
            m_log << QStringLiteral("%1:%2").arg(deckName(m_onAir), m_content[m_onAir]);
        }
    }

    QStringList log() const { return m_log; }
    QList<qulonglong> ids() const { return m_ids; }

private:
    static QString deckName(int p_deck) { return p_deck == 0 ? QStringLiteral("A") : QStringLiteral("B"); }

    // Runs inside the board's signal, so a report sent from here enters the board again before the
    // first call has returned.
    void load(int p_deck, qulonglong p_id, const QString &p_path)
    {
        m_ids << p_id;
        // The deck is cleared before the report and left alone after it, because the board may put
        // the replacement there during the call. With E2 broken, deck B reports itself finished,
        // is given E3 and keeps it. The entry on the deck on air is never dropped, so a broken
        // name works only for entries dealt to the waiting deck.
        if (m_broken.contains(p_path) && p_deck != m_onAir) {
            m_content[p_deck].clear();
            p_deck == 0 ? m_board->handleDeckAFinished() : m_board->handleDeckBFinished();
            return;
        }
        m_content[p_deck] = p_path;
    }

    SoundBoard *m_board;
    QStringList m_broken;
    QString m_content[2];
    int m_onAir = 0;
    bool m_ended = false;
    QStringList m_log;
    // Holds the session id of each request, those for broken entries included.
    QList<qulonglong> m_ids;
};

// Every request of the board in order, as "start E1", "A E3", "B E2", "fade 500", "ended".
class RequestLog : public QObject
{
public:
    // Requests and on-air announcements go to separate lists, so a test can compare either one
    // whole without the other's lines in between.
    explicit RequestLog(SoundBoard *p_board)
    {
        connect(p_board, &SoundBoard::playlistTransitionDurationRequested, this,
                [this](int p_ms) { m_lines << QStringLiteral("fade %1").arg(p_ms); });
        connect(p_board, &SoundBoard::playlistContentRequested, this,
                [this](pad *, qulonglong, const QString &p_path) { m_lines << "start " + nameOf(p_path); });
        connect(p_board, &SoundBoard::playlistDeckAContentRequested, this,
                [this](pad *, qulonglong, const QString &p_path) { m_lines << "A " + nameOf(p_path); });
        connect(p_board, &SoundBoard::playlistDeckBContentRequested, this,
                [this](pad *, qulonglong, const QString &p_path) { m_lines << "B " + nameOf(p_path); });
        connect(p_board, &SoundBoard::playlistEnded, this, [this] { m_lines << QStringLiteral("ended"); });
        connect(p_board, &SoundBoard::playlistEntryOnAir, this,
                [this](pad *, const QString &p_path) { m_air << "on " + nameOf(p_path); });
        connect(p_board, &SoundBoard::playlistEntryEnded, this,
                [this](pad *, const QString &p_path) { m_air << "off " + nameOf(p_path); });
    }
    QStringList lines() const { return m_lines; }
    // What the board said went on air and left it: "on E1", "off E1", ...
    QStringList air() const { return m_air; }

private:
    QStringList m_lines;
    QStringList m_air;
};

// Gives an empty string when the log cannot be opened or has no lines, so a check for some text in
// it then fails instead of reading past the list.
QString lastPlayLogLine()
{
    QFile file(playLogFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class TestPlaylistEngine : public BoardTestCase
{
    Q_OBJECT

private:
    // Every pad of the 2 x 6 grid holds a small file: E1 to E6 in the first row, F1 to F6 in the second.
    void makeBoard(SoundBoard &p_board)
    {
        p_board.ensureGridSize(2, 6);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 6; ++column)
                QVERIFY(loadFile(p_board.padAt(row, column), QStringLiteral("%1%2").arg(row == 0 ? 'E' : 'F').arg(column + 1)));
        }
    }

    // Writes a one-byte file and hands it to the pad, which is enough because these tests compare
    // names and play nothing. The file is closed first so that the byte is written out before the
    // pad takes it. False means that the write failed or the pad did not keep the path.
    bool loadFile(pad *p_pad, const QString &p_name)
    {
        QFile file(QDir(environment().appDataPath()).filePath(p_name));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
        file.close();
        p_pad->setMedia(file.fileName());
        return p_pad->filePath() == file.fileName();
    }

private slots:
    void playsOverBothDecks_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("onAir");

        // With a single entry nothing is requested for deck B, so DeckPair finds the free deck
        // empty and reports the end at once.
        QTest::newRow("one entry") << 1 << QStringList{"fade 500", "start E1", "ended"} << QStringList{"A:E1"};
        QTest::newRow("two entries") << 2 << QStringList{"fade 500", "start E1", "B E2", "ended"}
                                     << QStringList{"A:E1", "B:E2"};
        QTest::newRow("five entries")
            << 5 << QStringList{"fade 500", "start E1", "B E2", "A E3", "B E4", "A E5", "ended"}
            << QStringList{"A:E1", "B:E2", "A:E3", "B:E4", "A:E5"};
    }

    void playsOverBothDecks()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, onAir);

        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(entries), 500)});
        RequestLog requestLog(&board);
        DeckPair decks(&board, {});
        QSignalSpy ended(&board, &SoundBoard::playlistEnded);
        // The owner is the last member, while the expected requests still begin with E1: the pad
        // that starts a playlist does not decide where it begins.
        pad *owner = board.padAt(0, entries - 1);

        board.startPlaylist(1, owner);
        QVERIFY(board.isSessionActive());
        QCOMPARE(board.sessionOwner(), owner);
        decks.run();

        QCOMPARE(requestLog.lines(), requests);
        QCOMPARE(decks.log(), onAir);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<pad *>(), owner);
        // Reports after the end move nothing and end nothing again.
        board.checkFinalNaturalEnd(true);
        board.checkFinalNaturalEnd(false);
        QCOMPARE(ended.count(), 1);
        // The end is signalled, but the session stays active with its owner until it is cancelled
        // or replaced.
        QVERIFY(board.isSessionActive());
    }

    void aLoopingPlaylistDealsItsNextPass_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("onAir");
        // A single looping entry alternates between the decks, since it has to wait on the free
        // deck while it is still playing on the other.
        QTest::newRow("one entry") << 1 << QStringList{"A:E1", "B:E1", "A:E1", "B:E1"};
        QTest::newRow("two entries") << 2 << QStringList{"A:E1", "B:E2", "A:E1", "B:E2", "A:E1"};
        // An odd count: the next pass starts on the other deck.
        QTest::newRow("three entries") << 3 << QStringList{"A:E1", "B:E2", "A:E3", "B:E1", "A:E2", "B:E3", "A:E1"};
    }

    // The last entry on air has the first one waiting on the free deck, in
    // the same session: the wrap is a join, and the list never ends.
    void aLoopingPlaylistDealsItsNextPass()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, onAir);
        SoundBoard board;
        makeBoard(board);
        BoardPlaylist playlist = playlistOf(firstRow(entries));
        playlist.loop = true;
        board.setPlaylists({playlist});
        DeckPair decks(&board, {});
        QSignalSpy ended(&board, &SoundBoard::playlistEnded);
        board.startPlaylist(1, board.padAt(0, 0));
        const qulonglong session = board.sessionId();
        decks.run();
        // Only the beginning of the log is compared, because DeckPair goes on with the loop until
        // its guard stops it.
        QCOMPARE(decks.log().mid(0, onAir.size()), onAir);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(board.sessionId(), session);
        const QList<qulonglong> ids = decks.ids();
        // Requests of later passes carry the id of the first, so whoever sorts requests by session
        // sees no break at the wrap.
        QVERIFY(std::all_of(ids.cbegin(), ids.cend(), [session](qulonglong p_id) { return p_id == session; }));
    }

    // The worked sequence step by step: which report leads to which request.
    void workedSequenceOfFiveEntries()
    {
        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(5), 1000)});
        RequestLog requestLog(&board);
        QSignalSpy ended(&board, &SoundBoard::playlistEnded);
        board.startPlaylist(1, board.padAt(0, 0));
        // Both decks are served within startPlaylist: the second entry is asked for before any
        // report has come in.
        QCOMPARE(requestLog.lines(), (QStringList{"fade 1000", "start E1", "B E2"}));

        // A transition is two reports in a fixed order, the leaving deck finished and then the
        // transition finished. The argument names the leaving deck, true for A.
        const auto transition = [&board](bool p_fromA) {
            p_fromA ? board.handleDeckAFinished() : board.handleDeckBFinished();
            board.handleTransitionFinished();
        };
        transition(true);
        QCOMPARE(requestLog.lines().last(), QStringLiteral("A E3"));
        // Deck B is on air: its playback end is not the end of the playlist.
        board.checkFinalNaturalEnd(true);
        // E2 is on air and E3 is waiting on deck A, so a natural end of either deck must not end
        // the playlist.
        board.checkFinalNaturalEnd(false);
        QCOMPARE(ended.count(), 0);
        transition(false);
        QCOMPARE(requestLog.lines().last(), QStringLiteral("B E4"));
        transition(true);
        QCOMPARE(requestLog.lines().last(), QStringLiteral("A E5"));
        transition(false);
        // The six lines are the fade, the start and the four later entries. The last transition
        // brings E5 on air and adds no request, because no entry is left.
        QCOMPARE(requestLog.lines().size(), 6);
        QCOMPARE(ended.count(), 0);
        // E5 is on air on deck A, so the end of deck B is ignored and only the end of deck A,
        // reported next, ends the playlist.
        board.checkFinalNaturalEnd(false);
        QCOMPARE(ended.count(), 0);
        board.checkFinalNaturalEnd(true);
        QCOMPARE(ended.count(), 1);
    }

    void brokenEntryIsSkipped_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QStringList>("onAir");

        // E3 takes the place of E2 on the same deck, so every later entry changes sides: E4 goes
        // to A and E5 to B, the reverse of an unbroken run.
        QTest::newRow("second of five") << 5 << QStringList{"E2"} << QStringList{"A:E1", "B:E3", "A:E4", "B:E5"};
        QTest::newRow("third of five") << 5 << QStringList{"E3"} << QStringList{"A:E1", "B:E2", "A:E4", "B:E5"};
        QTest::newRow("fourth of five") << 5 << QStringList{"E4"} << QStringList{"A:E1", "B:E2", "A:E3", "B:E5"};
        // Nothing can replace a broken last entry, so deck A stays empty and E4 on deck B becomes
        // the one whose natural end ends the playlist.
        QTest::newRow("last of five") << 5 << QStringList{"E5"} << QStringList{"A:E1", "B:E2", "A:E3", "B:E4"};
        // The replacement is itself broken, so deck B is asked three times in a row, for E2, E3
        // and E4, before it keeps one.
        QTest::newRow("two in a row") << 5 << QStringList{"E2", "E3"} << QStringList{"A:E1", "B:E4", "A:E5"};
        QTest::newRow("every other") << 5 << QStringList{"E2", "E4"} << QStringList{"A:E1", "B:E3", "A:E5"};
        QTest::newRow("last of two") << 2 << QStringList{"E2"} << QStringList{"A:E1"};
    }

    void brokenEntryIsSkipped()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, broken);
        QFETCH(QStringList, onAir);

        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(entries), 0)});
        DeckPair decks(&board, broken);
        QSignalSpy ended(&board, &SoundBoard::playlistEnded);
        board.startPlaylist(1, board.padAt(0, 0));
        decks.run();

        QCOMPARE(decks.log(), onAir);
        QCOMPARE(ended.count(), 1);
        // DeckPair writes nothing to the play log, so the warning about the skipped entry is still
        // its last line after the rest has played.
        QVERIFY(lastPlayLogLine().contains(QStringLiteral("[Warning]"), Qt::CaseInsensitive));
        QVERIFY(lastPlayLogLine().contains(QStringLiteral("skipped")));
    }

    void newStartSupersedesTheSession()
    {
        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(3))});
        DeckPair decks(&board, {});
        pad *owner = board.padAt(0, 1);
        board.startPlaylist(1, owner);
        const qulonglong first = board.sessionId();
        board.startPlaylist(1, owner);
        const qulonglong second = board.sessionId();
        QVERIFY(second > first);
        // Each start asks for two entries at once under one id, so two starts leave four requests.
        // The new id lets a receiver tell late work for the old session from the current one.
        QCOMPARE(decks.ids(), (QList<qulonglong>{first, first, second, second}));

        // The owner itself as "keep" leaves its session alone, any other pad cancels it.
        board.cancelPlaylistSession(owner);
        QVERIFY(board.isSessionActive());
        QCOMPARE(board.sessionId(), second);
        board.cancelPlaylistSession(board.padAt(1, 0));
        QVERIFY(!board.isSessionActive());
        // Cancelling raises the id as well, so requests made under the cancelled session no longer
        // match the current number.
        QVERIFY(board.sessionId() > second);
        QCOMPARE(board.sessionOwner(), nullptr);
    }

    void refusedStarts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("withOwner");

        // Playlist numbers count from 1. With two playlists set, 3 is beyond the list, and 2 is
        // the one without entries.
        QTest::newRow("no owner") << 1 << false;
        QTest::newRow("number zero") << 0 << true;
        QTest::newRow("number beyond the list") << 3 << true;
        QTest::newRow("empty playlist") << 2 << true;
    }

    void refusedStarts()
    {
        QFETCH(int, number);
        QFETCH(bool, withOwner);

        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(2)), BoardPlaylist()});
        RequestLog requestLog(&board);
        board.startPlaylist(number, withOwner ? board.padAt(0, 0) : nullptr);
        QVERIFY(!board.isSessionActive());
        // The id is still 0, its value before any session, so a refused start does not use up a
        // number.
        QCOMPARE(board.sessionId(), 0ULL);
        QVERIFY(requestLog.lines().isEmpty());
        // Reports without a session are ignored.
        board.handleDeckAFinished();
        board.handleTransitionFinished();
        board.checkFinalNaturalEnd(true);
        QVERIFY(requestLog.lines().isEmpty());
    }

    void membershipQueries()
    {
        SoundBoard board;
        makeBoard(board);
        BoardPlaylist first = playlistOf({QPoint(0, 0), QPoint(1, 0)});
        first.loop = true;
        first.shortcutKey = Qt::Key_F5;
        // The second pad of the first row is in both playlists, and the queries below answer for
        // the lower-numbered one. The cell at column 9, row 4 lies outside the 2 x 6 grid, so an
        // entry without a pad has to be tolerated.
        BoardPlaylist second = playlistOf({QPoint(2, 0), QPoint(1, 0), QPoint(9, 4)});
        board.setPlaylists({first, second});

        pad *shared = board.padAt(0, 1);
        QCOMPARE(board.playlistNumberOf(shared), 1);
        QCOMPARE(board.playlistLoopOf(shared), true);
        QCOMPARE(board.playlistShortcutOf(shared), int(Qt::Key_F5));
        QCOMPARE(board.playlistPositionOf(shared), 2);
        QCOMPARE(board.playlistNumberOf(board.padAt(0, 2)), 2);
        // A number of 0 means that the pad is in no playlist, and a null pad gets the same answer.
        QCOMPARE(board.playlistNumberOf(board.padAt(1, 5)), 0);
        QCOMPARE(board.playlistNumberOf(nullptr), 0);
        QCOMPARE(board.playlistShortcutOf(board.padAt(1, 5)), int(Qt::Key_unknown));
        QVERIFY(shared->isInPlaylist() && shared->playlistLoop());
        QVERIFY(!board.padAt(1, 5)->isInPlaylist());

        // The glow of a shared pad lights the lower-numbered playlist.
        board.setPlaylistGlow(shared, true);
        QVERIFY(board.padAt(0, 0)->isGlowActive());
        QVERIFY(board.padAt(0, 0)->usesPlaylistGlowColor());
        QVERIFY(!board.padAt(0, 2)->isGlowActive());
        board.setPlaylistGlow(shared, false);
        QVERIFY(!board.padAt(0, 0)->isGlowActive());
        QVERIFY(!shared->usesPlaylistGlowColor());
    }

    // The playlist's key fires its first member; the members keep their own keys.
    void playlistKeyLeavesThePadsKeys()
    {
        SoundBoard board;
        makeBoard(board);
        // The pads get their keys before setPlaylists, and the order matters: once a pad is a
        // member, setShortcutKey changes the playlist's key, as shown further down.
        // Qt::Key_unknown stands for no key.
        const QList<int> own{Qt::Key_F6, Qt::Key_F7, Qt::Key_unknown};
        for (int column = 0; column < own.size(); ++column)
            board.padAt(0, column)->setShortcutKey(own.at(column));
        BoardPlaylist playlist = playlistOf(firstRow(3));
        playlist.shortcutKey = Qt::Key_F5;
        board.setPlaylists({playlist});
        for (int column = 0; column < own.size(); ++column) {
            QCOMPARE(board.padAt(0, column)->shortcutKey(), own.at(column));
            QCOMPARE(board.padAt(0, column)->playlistShortcut(), int(Qt::Key_F5));
        }
        QCOMPARE(board.padForShortcut(Qt::Key_F5), board.padAt(0, 0));
        // A member's own key still starts the playlist, as a click on it does.
        QCOMPARE(board.padForShortcut(Qt::Key_F7), board.padAt(0, 1));

        // The pad menu on a member changes the playlist's key, not the pads'.
        board.padAt(0, 2)->setShortcutKey(Qt::Key_F8);
        // F8 was set through the third member, yet it lands on the playlist. That pad's own key
        // stays unset, F8 now leads to the first member, and the former key F5 leads nowhere.
        QCOMPARE(board.playlists().at(0).shortcutKey, int(Qt::Key_F8));
        QCOMPARE(board.padAt(0, 2)->shortcutKey(), int(Qt::Key_unknown));
        QCOMPARE(board.padAt(0, 0)->shortcutKey(), int(Qt::Key_F6));
        QCOMPARE(board.padForShortcut(Qt::Key_F8), board.padAt(0, 0));
        QCOMPARE(board.padForShortcut(Qt::Key_F5), nullptr);

        RequestLog requestLog(&board);
        QVERIFY(board.triggerShortcut(Qt::Key_F8));
        QCOMPARE(requestLog.lines().value(1), QStringLiteral("start E1"));
        // Out of the playlist, a pad answers its own key again.
        board.removePadFromPlaylists(board.padAt(0, 1));
        QCOMPARE(board.padAt(0, 1)->shortcutKey(), int(Qt::Key_F7));
    }

    // A pad in two playlists: each playlist's key starts its own playlist.
    void sharedPadKeepsEveryPlaylistsKey()
    {
        SoundBoard board;
        makeBoard(board);
        BoardPlaylist first = playlistOf({QPoint(0, 0), QPoint(1, 0)});
        first.shortcutKey = Qt::Key_F5;
        BoardPlaylist second = playlistOf({QPoint(1, 0), QPoint(2, 0)});
        second.shortcutKey = Qt::Key_F6;
        board.setPlaylists({first, second});
        QCOMPARE(board.padForShortcut(Qt::Key_F5), board.padAt(0, 0));
        // The shared pad starts playlist 1: playlist 2's key fires its own member.
        QCOMPARE(board.padForShortcut(Qt::Key_F6), board.padAt(0, 2));

        RequestLog requestLog(&board);
        QVERIFY(board.triggerShortcut(Qt::Key_F5));
        QCOMPARE(requestLog.lines().value(1), QStringLiteral("start E1"));
        QVERIFY(board.triggerShortcut(Qt::Key_F6));
        QCOMPARE(requestLog.lines().mid(3, 2), (QStringList{"fade 0", "start E2"}));
    }

    void removingAMemberRenumbers()
    {
        SoundBoard board;
        makeBoard(board);
        BoardPlaylist playlist = playlistOf(firstRow(3));
        // The second playlist has the removed pad as its only entry, so it shows what happens to a
        // playlist that runs empty.
        board.setPlaylists({playlist, playlistOf({QPoint(1, 0)})});
        pad *middle = board.padAt(0, 1);
        board.removePadFromPlaylists(middle);

        const QList<PlaylistEntry> entries = board.playlists().at(0).entries;
        QCOMPARE(entries.size(), 2);
        // The entry for column 2 keeps its cell and moves from position 3 to 2, so positions stay
        // without a gap.
        QCOMPARE(entries.at(1).column, 2);
        QCOMPARE(entries.at(1).position, 2);
        QCOMPARE(board.playlistPositionOf(board.padAt(0, 2)), 2);
        // The emptied second playlist stays in the list.
        QCOMPARE(board.playlists().size(), 2);
        // Because the emptied playlist keeps its place, playlists behind one would keep their
        // numbers too.
        QVERIFY(board.playlists().at(1).entries.isEmpty());
        QVERIFY(!middle->isInPlaylist());
    }

    void entriesFollowASwap()
    {
        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf({QPoint(0, 0), QPoint(1, 0)})});
        board.followPadSwap(board.padAt(0, 0), board.padAt(1, 3));
        const QList<PlaylistEntry> entries = board.playlists().at(0).entries;
        // The entry now names row 1, column 3, still at the same place in the playlist, and the
        // other entry is untouched. The old cell is no member any more, since the pad it was
        // exchanged with was in no playlist.
        QCOMPARE(QPoint(entries.at(0).column, entries.at(0).row), QPoint(3, 1));
        QCOMPARE(QPoint(entries.at(1).column, entries.at(1).row), QPoint(1, 0));
        QVERIFY(board.padAt(1, 3)->isInPlaylist());
        QVERIFY(!board.padAt(0, 0)->isInPlaylist());
    }

    // The list is adopted as it stands: loop and key come with each playlist.
    void adoptionTakesEachPlaylistsSettings()
    {
        SoundBoard board;
        makeBoard(board);
        // This pad loops and has a key of its own before it becomes a member. Neither may pass to
        // the playlist, which was given no loop and no key.
        board.padAt(0, 1)->setLoopEnabled(true);
        board.padAt(0, 1)->setShortcutKey(Qt::Key_F3);
        BoardPlaylist keyed = playlistOf({QPoint(4, 1)});
        keyed.loop = true;
        keyed.shortcutKey = Qt::Key_F9;
        board.setPlaylists({playlistOf(firstRow(2)), keyed});
        QVERIFY(!board.playlists().at(0).loop);
        QCOMPARE(board.playlists().at(0).shortcutKey, int(Qt::Key_unknown));
        QVERIFY(board.playlistLoopOf(board.padAt(1, 4)));

        // A playlist that moves to another place keeps its settings there.
        board.setPlaylists({keyed});
        // The playlist was number 2 and is now number 1. Its loop and key come from the playlist
        // handed over, not from what number 1 had before.
        QVERIFY(board.playlists().at(0).loop);
        QCOMPARE(board.playlists().at(0).shortcutKey, int(Qt::Key_F9));
        QVERIFY(!board.padAt(0, 1)->isInPlaylist());
        QCOMPARE(board.padAt(0, 1)->shortcutKey(), int(Qt::Key_F3));

        // What the pads offer, for callers that have nothing else.
        QCOMPARE(board.firstEntryPadShortcut(playlistOf(firstRow(2))), int(Qt::Key_F3));
        // These queries look at the pads themselves. The first pad has no key, so the key found
        // above is F3 from the second, and one looping pad among the entries is enough for true.
        QVERIFY(board.anyEntryPadLoops(playlistOf(firstRow(2))));
        QVERIFY(!board.anyEntryPadLoops(playlistOf({QPoint(0, 0)})));
    }

    // A new file on a member and an emptied member: the playlist plays what the pads hold.
    void playsWhatItsPadsHoldNow()
    {
        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(3))});
        // The change comes after setPlaylists, so the path in the playlist's entry must follow the
        // pad without the list being set again.
        QVERIFY(loadFile(board.padAt(0, 0), QStringLiteral("New1")));
        board.padAt(0, 1)->clearMedia();
        QCOMPARE(board.playlists().at(0).entries.at(0).filePath, board.padAt(0, 0)->filePath());

        RequestLog requestLog(&board);
        board.startPlaylist(1, board.padAt(0, 2));
        // E3 is dealt to deck B in place of the emptied second entry, which stays in the playlist
        // and is passed over when it starts.
        QCOMPARE(requestLog.lines(), (QStringList{"fade 0", "start New1", "B E3"}));
        QVERIFY(lastPlayLogLine().contains(QStringLiteral("[Warning]")));
        QVERIFY(lastPlayLogLine().contains(QStringLiteral("Playlist 1: entry 2 skipped, its pad is empty")));

        // A playlist whose pads are all empty does not start.
        for (int column = 0; column < 3; ++column)
            board.padAt(0, column)->clearMedia();
        QSignalSpy started(&board, &SoundBoard::playlistContentRequested);
        const qulonglong session = board.sessionId();
        board.startPlaylist(1, board.padAt(0, 0));
        QCOMPARE(started.count(), 0);
        // The refused start leaves the running session as it was, with the same id.
        QCOMPARE(board.sessionId(), session);
    }

    // Each entry is told on air once it is there and off air when the next takes over.
    void announcesEachEntryOnAir_data()
    {
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QStringList>("air");

        QTest::newRow("all play") << QStringList{}
                                  << QStringList{"on E1", "off E1", "on E2", "off E2", "on E3", "off E3"};
        // An entry refused by its deck was never on air, so it gets neither an on nor an off line.
        QTest::newRow("second refused") << QStringList{"E2"} << QStringList{"on E1", "off E1", "on E3", "off E3"};
    }

    void announcesEachEntryOnAir()
    {
        QFETCH(QStringList, broken);
        QFETCH(QStringList, air);

        SoundBoard board;
        makeBoard(board);
        board.setPlaylists({playlistOf(firstRow(3))});
        RequestLog requestLog(&board);
        DeckPair decks(&board, broken);
        board.startPlaylist(1, board.padAt(0, 0));
        decks.run();
        QCOMPARE(requestLog.air(), air);
    }

    void totalDuration_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<qint64>>("entryDurations");
        QTest::addColumn<int>("crossfadeMs");
        QTest::addColumn<qint64>("expected"); // -1: twice the first pad's duration less one crossfade

        QTest::newRow("two clips, 2 s crossfade")
            << QStringList{TestMedia::Clip10s, TestMedia::Clip10s} << QList<qint64>{0, 0} << 2000 << qint64(-1);
        // A picture has no length of its own and this entry gives none, so 5000 ms are counted.
        // There is no second entry, hence no crossfade to take off.
        QTest::newRow("one picture, unknown time")
            << QStringList{TestMedia::StillPng} << QList<qint64>{0} << 2000 << qint64(5000);
        QTest::newRow("picture with its own time")
            << QStringList{TestMedia::StillPng} << QList<qint64>{7250} << 0 << qint64(7250);
        // The two pictures make 1000 + 1000 ms, and one crossfade of 2000 ms between them leaves
        // 0.
        QTest::newRow("never below zero")
            << QStringList{TestMedia::StillPng, TestMedia::StillJpeg} << QList<qint64>{1000, 1000} << 2000
            << qint64(0);
    }

    void totalDuration()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<qint64>, entryDurations);
        QFETCH(int, crossfadeMs);
        QFETCH(qint64, expected);
        for (const QString &file : files)
            QVERIFY2(TestMedia::exists(file), qPrintable(TestMedia::path(file)));

        SoundBoard board;
        makeBoard(board);
        BoardPlaylist playlist = playlistOf(firstRow(files.size()), crossfadeMs);
        for (int i = 0; i < files.size(); ++i) {
            board.padAt(0, i)->setMedia(TestMedia::path(files.at(i)));
            playlist.entries[i].filePath = TestMedia::path(files.at(i));
            playlist.entries[i].durationMs = entryDurations.at(i);
        }
        for (int i = 0; i < files.size(); ++i) {
            pad *p = board.padAt(0, i);
            // The files are all handed out before the first wait, so they can load side by side.
            // Pictures are let through by their kind, since waiting for a duration above 0 might
            // never end for them.
            QTRY_VERIFY_WITH_TIMEOUT(p->isImage() || p->durationMs() > 0, AnswerTimeoutMs);
        }
        board.setPlaylists({playlist});
        if (expected < 0) {
            // The generated clip lasts 10 s to within a frame of sound.
            QVERIFY(qAbs(board.padAt(0, 0)->durationMs() - 10000) < 50);
            // The expected total is built from the measured length, so a few milliseconds more or
            // less in the clip do not matter. At exactly 10000 ms it is 20000 - 2000 = 18000.
            expected = 2 * board.padAt(0, 0)->durationMs() - crossfadeMs;
        }
        QCOMPARE(board.playlistTotalDurationMs(board.padAt(0, 0)), expected);
        QCOMPARE(board.playlistTotalDurationMs(board.padAt(1, 0)), qint64(0));
    }

    // Trimmed pads count what they play, and their entries are requested
    // with their cue.
    void trimmedEntriesCountAndCarryTheirPart()
    {
        QVERIFY2(TestMedia::exists(TestMedia::Clip10s), qPrintable(TestMedia::path(TestMedia::Clip10s)));
        SoundBoard board;
        makeBoard(board);
        BoardPlaylist playlist = playlistOf(firstRow(2), 500);
        // The first cue plays from 1000 to 4000 ms, which is 3000 ms. The second sets only an in
        // point and so plays from 2000 ms to the end of its file.
        PadCueSettings cues[2];
        cues[0].inMs = 1000;
        cues[0].outMs = 4000;
        cues[0].gainTenthsDb = -60;
        cues[1].inMs = 2000;
        for (int i = 0; i < 2; ++i) {
            pad *p = board.padAt(0, i);
            p->setMedia(TestMedia::path(TestMedia::Clip10s));
            QTRY_VERIFY_WITH_TIMEOUT(p->fileDurationMs() > 0, AnswerTimeoutMs);
            // The cue is set after setMedia, because a new file returns the pad's cue to its
            // default.
            p->setCueSettings(cues[i]);
            playlist.entries[i].filePath = p->filePath();
        }
        board.setPlaylists({playlist});
        const qint64 file = board.padAt(0, 0)->fileDurationMs();
        // For a file of exactly 10000 ms this is 3000 + 8000 - 500 = 10500. The crossfade is taken
        // off once, for the one join between two entries.
        QCOMPARE(board.playlistTotalDurationMs(board.padAt(0, 0)), 3000 + (file - 2000) - 500);

        // The cues are gathered from two signals, because the first entry is asked for by the
        // opening request and the second by the one for deck B.
        QList<PadCueSettings> requested;
        connect(&board, &SoundBoard::playlistContentRequested, this,
                [&requested](pad *, qulonglong, const QString &, qlonglong, const PadCueSettings &p_cue) {
                    requested << p_cue;
                });
        connect(&board, &SoundBoard::playlistDeckBContentRequested, this,
                [&requested](pad *, qulonglong, const QString &, qlonglong, const PadCueSettings &p_cue) {
                    requested << p_cue;
                });
        board.startPlaylist(1, board.padAt(0, 0));
        // No event loop runs between the start and this check, so both requests were sent within
        // startPlaylist.
        QCOMPARE(requested.size(), 2);
        QVERIFY(requested.at(0) == cues[0]);
        QVERIFY(requested.at(1) == cues[1]);
    }
};

OTVP_TEST_MAIN(TestPlaylistEngine)
#include "tst_playlistengine.moc"
