#include "programrouting.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"

#include <QDebug>

namespace {

// Streaming a QObject pointer to qDebug prints its class and object name; as a plain void pointer
// only the address appears, and null needs no special case.
const void *addressOf(const QObject *p_object)
{
    return static_cast<const void *>(p_object);
}

// State words of the PGM monitor.
const QString PlayingStatus = QStringLiteral("PLAYING");
const QString StoppedStatus = QStringLiteral("STOPPED");
// The colour bars left on the screen with nothing on air.
const QString StandbyStatus = QStringLiteral("STANDBY");

} // namespace

// Both arguments are bound as references, so every change made here is seen by their owner, and
// the two variables have to outlive this object.
ProgramRouting::ProgramRouting(QPointer<pad> &p_currentPGMSource, bool &p_playlistLoopRestart,
                               QObject *p_parent)
    : QObject(p_parent)
    , m_currentPGMSource(p_currentPGMSource)
    , m_playlistLoopRestart(p_playlistLoopRestart)
{
}

void ProgramRouting::setCrossfader(Crossfader *p_crossfader)
{
    m_crossfader = p_crossfader;
}

void ProgramRouting::setBoardSelector(BoardSelector *p_boardSelector)
{
    m_boardSelector = p_boardSelector;
}

void ProgramRouting::setUniversalComponents(UniversalComponents *p_universalComponents)
{
    m_universalComponents = p_universalComponents;
    if (p_universalComponents)
        connect(p_universalComponents, &UniversalComponents::ended, this,
                [this](pad *p_source) { noteEnded(p_source); });
}

void ProgramRouting::setEmergencyPad(pad *p_pad)
{
    m_emergencyPad = p_pad;
}

bool ProgramRouting::ownerIsPlaying() const
{
    // The colour bars are the standby picture: nothing of the show plays.
    return m_currentPGMSource && !m_ownerEnded && !isColorBarsPad(m_currentPGMSource);
}

void ProgramRouting::noteEnded(pad *p_source)
{
    if (!p_source || p_source != m_currentPGMSource)
        return;
    qDebug() << ">>> PGM OWNER ENDED:" << addressOf(p_source);
    m_ownerEnded = true;
}

void ProgramRouting::setMonitorBoard(QObject *p_monitorBoard)
{
    m_monitorBoard = p_monitorBoard;
}

void ProgramRouting::handleSinglePlayRequest(pad *p_source, const QString &p_path)
{
    if (!m_crossfader || !p_source)
        return;

    qDebug() << ">>> UNIVERSAL PLAY REQUEST:" << "source =" << addressOf(p_source) << "path =" << p_path;
    if (p_source == m_currentPGMSource) {
        // Content that has ended plays again from its start.
        if (m_ownerEnded) {
            qDebug() << ">>> PGM OWNER FIRED AFTER ITS END: played again from the start";
            takeProgramAsSinglePad(p_source, p_path);
            return;
        }
        // The panic button is never a toggle: a second press keeps the
        // emergency content on air. Another pad takes it off.
        if (p_source == m_emergencyPad) {
            qDebug() << ">>> EMERGENCY ALREADY ON AIR: kept";
            return;
        }
        // The owner asked again: the request is a toggle.
        if (m_boardSelector)
            m_boardSelector->cancelPlaylistSessions(nullptr);
        p_source->markPlaybackStopped();
        stopProgram();
        return;
    }
    takeProgramAsSinglePad(p_source, p_path);
}

void ProgramRouting::takeProgramAsSinglePad(pad *p_source, const QString &p_path)
{
    if (m_boardSelector)
        m_boardSelector->cancelPlaylistSessions(nullptr);
    qDebug() << "[PLAY] Handler reached";
    qDebug() << "[PLAY] Current source is null =" << m_currentPGMSource.isNull();
    qDebug() << "[PLAY] Current source address =" << addressOf(m_currentPGMSource.data());

    releasePreviousOwner();
    m_crossfader->clean();
    loadDeckWithCue(false, p_path, p_source->durationMs(), p_source->cueSettings());
    m_currentPGMSource = p_source;
    m_ownerEnded = false;
    connect(p_source, &pad::loopEnabledChanged, this, &ProgramRouting::handlePadLoopEnabledChanged,
            Qt::UniqueConnection);
    m_crossfader->setLoop(p_source->isLoopEnabled());
    p_source->setUniversalComponents(m_universalComponents);

    const bool still = p_source->isImage();
    // The colour bars are the standby picture, logged as such and never counted as a play.
    const UniversalSourceLabel label = isColorBarsPad(p_source) ? Colorbars : SinglePad;
    if (m_universalComponents)
        m_universalComponents->inputClick(p_source, p_path, label, SingleDeck, DeckAOnly,
                                          still ? 0 : p_source->durationMs(),
                                          still ? pad::Image : pad::Unknown);
    followOwner(p_source);
    p_source->markPlaybackStarted();
    m_crossfader->play();
}

// The previous owner learns it is off air before its decks are emptied; one
// that has ended was announced then and is not stopped a second time.
void ProgramRouting::releasePreviousOwner()
{
    if (!m_currentPGMSource)
        return;
    m_currentPGMSource->markPlaybackStopped();
    if (m_universalComponents && !m_ownerEnded)
        m_universalComponents->inputStop();
}

// The PGM monitor shows the owner's state words.
void ProgramRouting::followOwner(pad *p_source)
{
    // Qt can recognise a duplicate connection only for member functions, which is why the two
    // announcements are slots and not lambdas. Without the unique flag a pad played three times
    // would announce each change three times.
    connect(p_source, &pad::playbackStarted, this, &ProgramRouting::announceOwnerPlaying,
            Qt::UniqueConnection);
    connect(p_source, &pad::playbackStopped, this, &ProgramRouting::announceOwnerStopped,
            Qt::UniqueConnection);
}

void ProgramRouting::announceOwnerPlaying()
{
    emit pgmStatusRequested(PlayingStatus);
}

void ProgramRouting::announceOwnerStopped()
{
    emit pgmStatusRequested(StoppedStatus);
}

// Stops the decks and announces the stop; nobody owns the program afterwards.
void ProgramRouting::stopProgram()
{
    m_crossfader->stop();
    // Off air means off the screen: a stopped deck keeps its last picture on
    // the output, so the decks are emptied and the output turns black. The
    // colour bars are the standby picture and stay up when they are stopped.
    const bool standby = isColorBarsPad(m_currentPGMSource);
    if (standby) {
        qDebug() << ">>> MAINWINDOW: COLORBARS OFF AIR, kept as standby picture";
    } else {
        qDebug() << ">>> MAINWINDOW: PROGRAM OFF AIR, output cleared";
        m_crossfader->clean();
    }
    if (m_universalComponents)
        m_universalComponents->inputStop();
    m_currentPGMSource = nullptr;
    m_ownerEnded = false;
    // The bars stay on the screen: the desk must not call them stopped.
    if (standby)
        emit pgmStatusRequested(StandbyStatus);
}

// Compares with the bars of the pad's own board, not of the board currently selected, so switching
// boards while the bars are on air does not change the answer. Null, or a pad without a board,
// gives false.
bool ProgramRouting::isColorBarsPad(const pad *p_pad) const
{
    const SoundBoard *board = p_pad ? p_pad->ownerBoard() : nullptr;
    return board && board->colorBarsPad() == p_pad;
}

// Expects a non-null pad. The owner alone is not enough: if a pad's playlist was restarted, a
// request still carrying the earlier session id comes from the same pad but fails on the id.
bool ProgramRouting::hasCurrentSession(const pad *p_source, qulonglong p_sessionId) const
{
    const SoundBoard *board = p_source->ownerBoard();
    return board && board->isSessionActive() && board->sessionOwner() == p_source
           && board->sessionId() == p_sessionId;
}

void ProgramRouting::handlePgmPlaylistRequest(pad *p_source, qulonglong p_sessionId,
                                              const QString &p_path, qlonglong p_duration,
                                              const PadCueSettings &p_cue)
{
    if (!m_crossfader || !p_source)
        return;
    if (!hasCurrentSession(p_source, p_sessionId)) {
        qDebug() << ">>> PGM PLAYLIST REQUEST IGNORED:" << "invalid session" << "source ="
                 << addressOf(p_source) << "sessionId =" << p_sessionId;
        return;
    }
    qDebug() << ">>> PGM PLAYLIST REQUEST:" << "source =" << addressOf(p_source) << "current ="
             << addressOf(m_currentPGMSource.data()) << "sessionId =" << p_sessionId << "path =" << p_path;

    const bool ownsProgram = p_source == m_currentPGMSource;
    const bool restart = m_playlistLoopRestart && ownsProgram;
    m_playlistLoopRestart = false;
    if (ownsProgram && !restart) {
        if (m_boardSelector)
            m_boardSelector->cancelPlaylistSessions(nullptr);
        stopProgram();
        return;
    }

    if (m_boardSelector)
        m_boardSelector->cancelPlaylistSessions(p_source);
    m_crossfader->stop();
    // A loop restart keeps its owner on air: no stop in between. A pad taken
    // off air stops its running clock as it does when another pad takes over.
    if (!restart)
        releasePreviousOwner();
    p_source->setUniversalComponents(m_universalComponents);
    if (m_universalComponents)
        m_universalComponents->inputClick(p_source, p_path, Playlist, PlaylistDecks, DeckAB, 0,
                                          pad::Unknown);
    m_crossfader->setLoop(false);
    loadDeckWithCue(false, p_path, p_duration, p_cue);
    m_currentPGMSource = p_source;
    m_ownerEnded = false;
    m_crossfader->play();
}

// Only the owner's running session may fill a deck; anything else is left over
// from a cancelled session or another board.
void ProgramRouting::preloadPlaylistDeck(bool p_deckB, pad *p_source, qulonglong p_sessionId,
                                         const QString &p_path, qlonglong p_duration,
                                         const PadCueSettings &p_cue)
{
    if (!m_crossfader || !p_source)
        return;
    const QLatin1String deck(p_deckB ? "B" : "A");
    if (p_source != m_currentPGMSource || !hasCurrentSession(p_source, p_sessionId)) {
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST DECK %1 CONTENT IGNORED:").arg(deck)
                           << "invalid session" << "source =" << addressOf(p_source)
                           << "sessionId =" << p_sessionId;
        return;
    }
    qDebug().noquote() << QStringLiteral(">>> PLAYLIST CROSSFADE DECK %1 CONTENT:").arg(deck)
                       << "sessionId =" << p_sessionId << p_path << "duration =" << p_duration;
    loadDeckWithCue(p_deckB, p_path, p_duration, p_cue);
}

// The range is taken by the load; the gain follows it, as every load starts at unity.
void ProgramRouting::loadDeckWithCue(bool p_deckB, const QString &p_path, qlonglong p_duration,
                                     const PadCueSettings &p_cue)
{
    const Crossfader::Deck deck = p_deckB ? Crossfader::DeckB : Crossfader::DeckA;
    m_crossfader->setNextPlayRange(deck, p_cue.playRange());
    if (p_deckB)
        m_crossfader->loadDeckB(p_path, p_duration);
    else
        m_crossfader->loadDeckA(p_path, p_duration);
    if (p_cue.gainTenthsDb != 0)
        m_crossfader->setDeckCueGain(deck, float(p_cue.linearGain()));
}

void ProgramRouting::handlePlaylistDeckAContent(pad *p_source, qulonglong p_sessionId,
                                                const QString &p_path, qlonglong p_duration,
                                                const PadCueSettings &p_cue)
{
    preloadPlaylistDeck(false, p_source, p_sessionId, p_path, p_duration, p_cue);
}

void ProgramRouting::handlePlaylistDeckBContent(pad *p_source, qulonglong p_sessionId,
                                                const QString &p_path, qlonglong p_duration,
                                                const PadCueSettings &p_cue)
{
    preloadPlaylistDeck(true, p_source, p_sessionId, p_path, p_duration, p_cue);
}

// Either starts the list again or releases the program. On a restart the owner stays recorded and
// neither the components nor the monitor hear of an end, so the loop looks continuous to them.
void ProgramRouting::handlePlaylistEnded(pad *p_source)
{
    if (!p_source)
        return;

    SoundBoard *board = p_source->ownerBoard();
    // Number 0 stands for a pad without a board or a list; testing it first also keeps the null
    // board from being used in the same condition.
    const int number = board ? board->playlistNumberOf(p_source) : 0;
    if (number > 0 && board->playlistLoopOf(p_source)) {
        qDebug() << ">>> PLAYLIST LOOP RESTART:" << "source =" << addressOf(p_source) << "playlist =" << number;
        // Comes back through handlePgmPlaylistRequest, which keeps the owner.
        m_playlistLoopRestart = true;
        board->startPlaylist(number, p_source);
        return;
    }

    if (m_universalComponents)
        m_universalComponents->playlistEnd(p_source);
    emit pgmPlaylistEnded();
    // An end can arrive after another pad has taken over; the record is then left alone, so the
    // new owner keeps the program.
    if (p_source == m_currentPGMSource) {
        qDebug() << ">>> PLAYLIST PGM OWNER RELEASED AFTER ENDED:" << addressOf(p_source);
        m_currentPGMSource = nullptr;
    }
}

// Walks from monitor to selector to board to pad and gives up with a warning at the first one that
// is absent. The bars then play as an ordinary pad, so asking again while they own the program
// takes them off air.
void ProgramRouting::handleColorBarsRequest()
{
    qDebug() << "PGM COLORBARS REQUEST: signal received";
    qDebug() << "PGM COLORBARS REQUEST:" << "monitorBoard =" << addressOf(m_monitorBoard.data())
             << "boardSelector =" << addressOf(m_boardSelector.data());
    if (!m_monitorBoard) {
        qWarning() << "PGM COLORBARS: monitorBoard unavailable";
        return;
    }
    if (!m_boardSelector) {
        qWarning() << "PGM COLORBARS: boardSelector unavailable";
        return;
    }

    SoundBoard *board = m_boardSelector->currentBoard();
    qDebug() << "PGM COLORBARS REQUEST:" << "current SoundBoard =" << addressOf(board);
    if (!board) {
        qWarning() << "PGM COLORBARS: no current SoundBoard";
        return;
    }
    pad *bars = board->colorBarsPad();
    const QString path = bars ? bars->filePath() : QString();
    qDebug() << "PGM COLORBARS PAD:" << addressOf(bars) << "source =" << path;
    if (!bars) {
        qWarning() << "PGM COLORBARS: virtual pad unavailable";
        return;
    }
    qDebug() << ">>> MAINWINDOW: SHOW COLORBARS" << "pad =" << addressOf(bars) << "source =" << path;
    // Arrives at handleSinglePlayRequest through the board, like a click; a pad
    // without media asks for nothing.
    bars->playToDeckA();
}

void ProgramRouting::handlePadLoopEnabledChanged(pad *p_source, bool p_enabled)
{
    // Pads stay connected after losing the program, so a loop switch on one that is off air has to
    // be filtered out here, or it would change the looping of whatever is playing.
    if (!p_source || p_source != m_currentPGMSource || !m_crossfader)
        return;
    const SoundBoard *board = p_source->ownerBoard();
    // A playlist's loop restarts the list; it never reaches the decks this way.
    if (board && board->playlistNumberOf(p_source) > 0)
        return;
    qDebug() << ">>> PGM LOOP SWITCH:" << "source =" << addressOf(p_source) << "enabled =" << p_enabled;
    m_crossfader->setLoop(p_enabled);
}
