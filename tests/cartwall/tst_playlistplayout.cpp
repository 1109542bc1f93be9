/*
 * Plays whole playlists from a board through a crossfader and checks which deck carried each clip
 * and that the run ended exactly once. The board emits content requests, a small routing object
 * turns them into deck loads, and the crossfader's finished signals go back to the board, which
 * moves the session on. The routing has to exist before the playlist starts, because the first
 * request comes out of startPlaylist itself. A message handler gathers log lines about cuts in a
 * static list, which the rows without a crossfade examine at the end.
 */
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "cartwall/universalcomponents.h"
#include "support/boardtestcase.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int PlayTimeoutMs = 60000;

// Static because a message handler is a plain function and gets no user data. Emptied by init(),
// so a row sees only its own cuts.
QStringList s_cutLines;
QtMessageHandler s_previousHandler = nullptr;

// Copies the cut lines aside and hands each message on unchanged, so the handler that was
// installed earlier still prints or judges it.
void recordCuts(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_message)
{
    if (p_message.startsWith(QLatin1String(">>> PLAYLIST CUT")))
        s_cutLines << p_message;
    if (s_previousHandler)
        s_previousHandler(p_type, p_context, p_message);
}

// The program routing between one board and the program player, reduced to
// what a playlist needs: requests of the running session reach the decks,
// the decks' reports reach the board.
class PlaylistRouting : public QObject
{
public:
    PlaylistRouting(SoundBoard *p_board, Crossfader *p_crossfader, UniversalComponents *p_components)
        : m_board(p_board), m_crossfader(p_crossfader), m_components(p_components)
    {
        p_crossfader->setUniversalComponents(p_components);
        connect(p_board, &SoundBoard::playlistTransitionDurationRequested, p_crossfader,
                &Crossfader::setCrossfadeDuration);
        // This request opens a session, so it goes to start(), which accepts a new owner. The two
        // deck requests below serve only the owner that start() has recorded.
        connect(p_board, &SoundBoard::playlistContentRequested, this, &PlaylistRouting::start);
        connect(p_board, &SoundBoard::playlistDeckAContentRequested, this,
                [this](pad *p_source, qulonglong p_id, const QString &p_path, qlonglong p_duration) {
                    // A request left over from an ended or replaced session is dropped here;
                    // loading it would overwrite a deck of the session now running.
                    if (valid(p_source, p_id))
                        m_crossfader->loadDeckA(p_path, p_duration);
                });
        connect(p_board, &SoundBoard::playlistDeckBContentRequested, this,
                [this](pad *p_source, qulonglong p_id, const QString &p_path, qlonglong p_duration) {
                    if (valid(p_source, p_id))
                        m_crossfader->loadDeckB(p_path, p_duration);
                });
        // With m_current null, deck requests fail valid() until the next start().
        connect(p_board, &SoundBoard::playlistEnded, this, [this](pad *p_source) {
            m_components->playlistEnd(p_source);
            m_current = nullptr;
        });
        connect(p_crossfader, &Crossfader::playlistDeckAFinished, p_board, &SoundBoard::handleDeckAFinished);
        connect(p_crossfader, &Crossfader::playlistDeckBFinished, p_board, &SoundBoard::handleDeckBFinished);
        connect(p_crossfader, &Crossfader::playlistTransitionFinished, p_board, &SoundBoard::handleTransitionFinished);
        // The flag names the deck that ended: true for A, false for B.
        connect(p_crossfader, &Crossfader::playbackDeckAFinished, p_board, [p_board] { p_board->checkFinalNaturalEnd(true); });
        connect(p_crossfader, &Crossfader::playbackDeckBFinished, p_board, [p_board] { p_board->checkFinalNaturalEnd(false); });
    }

private:
    // The id is compared as well as the pad, because one pad can start a second session and only
    // the id tells the two apart.
    bool valid(pad *p_source, qulonglong p_id) const
    {
        return p_source == m_current && m_board->isSessionActive() && m_board->sessionOwner() == p_source
               && m_board->sessionId() == p_id;
    }

    void start(pad *p_source, qulonglong p_id, const QString &p_path, qlonglong p_duration)
    {
        // Does not use valid(): m_current is still null or names the previous owner when a new
        // session opens.
        if (!m_board->isSessionActive() || m_board->sessionOwner() != p_source || m_board->sessionId() != p_id)
            return;
        m_crossfader->stop();
        m_components->inputClick(p_source, p_path, Playlist, PlaylistDecks, DeckAB, 0, pad::Unknown);
        m_crossfader->setLoop(false);
        m_crossfader->loadDeckA(p_path, p_duration);
        // Set before play(), so that a deck request raised while playback starts already passes
        // valid().
        m_current = p_source;
        m_crossfader->play();
    }

    SoundBoard *m_board;
    Crossfader *m_crossfader;
    UniversalComponents *m_components;
    pad *m_current = nullptr;
};

} // namespace

class TestPlaylistPlayout : public BoardTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { s_previousHandler = qInstallMessageHandler(recordCuts); }
    void cleanupTestCase() { qInstallMessageHandler(s_previousHandler); }
    void init()
    {
        // This slot hides the base one and QtTest calls only this one, so the base setup has to be
        // called by hand.
        BoardTestCase::init();
        s_cutLines.clear();
    }

    void playsToItsEnd_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("crossfadeMs");
        QTest::addColumn<QStringList>("onAir");

        const QStringList five{TestMedia::Clip2s, TestMedia::SolidRed1s, TestMedia::NoAudio2s,
                               TestMedia::SolidBlue1s, TestMedia::Clip3s};
        // Decks alternate with each transition, starting on A, so the first, third and fifth clips
        // belong to deck A.
        const QStringList fiveOnAir{QStringLiteral("A:") + TestMedia::Clip2s, QStringLiteral("B:") + TestMedia::SolidRed1s,
                                    QStringLiteral("A:") + TestMedia::NoAudio2s,
                                    QStringLiteral("B:") + TestMedia::SolidBlue1s,
                                    QStringLiteral("A:") + TestMedia::Clip3s};
        QTest::newRow("five entries, crossfade") << five << 500 << fiveOnAir;
        QTest::newRow("five entries, cut") << five << 0 << fiveOnAir;
        QTest::newRow("one entry") << QStringList{TestMedia::Clip2s} << 500
                                   << QStringList{QStringLiteral("A:") + TestMedia::Clip2s};
        // An unplayable entry takes no turn, so the alternation closes up: with the third entry
        // gone, SolidBlue1s moves from deck B to A and Clip3s from A to B. Each row keeps its own
        // copy of the list, so changing it later leaves earlier rows alone.
        QStringList brokenMiddle = five;
        brokenMiddle[2] = QStringLiteral("missing.mp4");
        const QStringList skipped{QStringLiteral("A:") + TestMedia::Clip2s, QStringLiteral("B:") + TestMedia::SolidRed1s,
                                  QStringLiteral("A:") + TestMedia::SolidBlue1s,
                                  QStringLiteral("B:") + TestMedia::Clip3s};
        QTest::newRow("missing middle entry, crossfade") << brokenMiddle << 500 << skipped;
        brokenMiddle[2] = TestMedia::Empty;
        QTest::newRow("empty middle entry, cut") << brokenMiddle << 0 << skipped;
        brokenMiddle[2] = TestMedia::Text;
        QTest::newRow("text middle entry, crossfade") << brokenMiddle << 500 << skipped;
    }

    void playsToItsEnd()
    {
        QFETCH(QStringList, files);
        QFETCH(int, crossfadeMs);
        QFETCH(QStringList, onAir);

        SoundBoard board;
        board.ensureGridSize(1, files.size());
        BoardPlaylist playlist;
        playlist.crossfadeMs = crossfadeMs;
        // The playlist plays what its pads hold.
        for (int i = 0; i < files.size(); ++i) {
            board.padAt(0, i)->setMedia(TestMedia::path(files.at(i)));
            playlist.entries.append({TestMedia::path(files.at(i)), 0, i, i + 1, 0});
        }
        board.setPlaylists({playlist});

        UniversalComponents components;
        Crossfader crossfader;
        // Declared last and so destroyed first, before the objects its raw pointers refer to.
        PlaylistRouting routing(&board, &crossfader, &components);
        QStringList played;
        const auto recordOnAir = [&] {
            // Read after the transition, so it names the clip that came on air, not the one that
            // left.
            const Crossfader::Deck deck = crossfader.currentDeckIsA() ? Crossfader::DeckA : Crossfader::DeckB;
            played << QStringLiteral("%1:%2").arg(crossfader.currentDeckIsA() ? "A" : "B",
                                                  QFileInfo(crossfader.playerHost(deck)->source().toLocalFile()).fileName());
        };
        connect(&crossfader, &Crossfader::playlistTransitionFinished, this, recordOnAir);
        QSignalSpy ended(&board, &SoundBoard::playlistEnded);
        QSignalSpy programEnded(&components, &UniversalComponents::ended);
        QSignalSpy stopped(&components, &UniversalComponents::stopped);

        board.startPlaylist(1, board.padAt(0, 0));
        // No transition leads into the first clip, so it is recorded by hand. For a single entry
        // this is the whole list.
        recordOnAir();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, PlayTimeoutMs);
        QCOMPARE(played, onAir);
        // Reaching the end counts as one natural end of the program and not as a stop.
        QCOMPARE(programEnded.count(), 1);
        QCOMPARE(stopped.count(), 0);
        if (crossfadeMs == 0) {
            for (const QString &line : std::as_const(s_cutLines))
                QVERIFY2(!line.contains(QLatin1String("end report")), qPrintable(line));
        }
        // Runs while the board, components and routing are still alive to receive whatever it
        // reports.
        crossfader.clean();
    }
};

OTVP_TEST_MAIN(TestPlaylistPlayout)
#include "tst_playlistplayout.moc"
