// Playlist side of SoundBoard: membership queries and the playback engine.
#include "cartwall/soundboard.h"

#include "cartwall/pad.h"
#include "log/playlog.h"
#include "media/mediaprobe.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Stands for any entry whose length is not known (pictures without a set time).
constexpr qint64 DefaultEntryMs = 5000;

const char *deckName(bool p_deckA)
{
    return p_deckA ? "A" : "B";
}

} // namespace

// An entry names a grid cell, not a pad, so its member is whichever pad padAt() gives for that
// cell now. The result can be null, and callers have to allow for that.
pad *SoundBoard::resolveEntry(const PlaylistEntry &entry) const
{
    return padAt(entry.row, entry.column);
}

const QList<BoardPlaylist> &SoundBoard::playlists() const
{
    return m_playlists;
}

// ---------------------------------------------------------------------------
// Adoption and membership

// Each playlist brings its own loop and key, and they stay with it wherever it
// moves in the list; the pads keep their own keys.
void SoundBoard::setPlaylists(const QList<BoardPlaylist> &playlists)
{
    // A running session plays from its own queue copies, so a new list leaves the pass in progress
    // alone. A looping session reads the new list by its number when the next pass is dealt.
    m_playlists = playlists;
    logPlaylists();
    syncPadsWithPlaylists();
}

// Looks at the keys of the pads themselves, not at the playlist's own key. The first member in
// entry order with a key wins; Qt::Key_unknown means none has one.
int SoundBoard::firstEntryPadShortcut(const BoardPlaylist &playlist) const
{
    for (const pad *member : entryPads(playlist)) {
        if (member->shortcutKey() != Qt::Key_unknown)
            return member->shortcutKey();
    }
    return Qt::Key_unknown;
}

// Asks the pads for their own loop flags; the playlist's loop flag plays no part here.
bool SoundBoard::anyEntryPadLoops(const BoardPlaylist &playlist) const
{
    // entryPads() returns a fresh list on each call, so it is held here to give both iterators the
    // same container.
    const QList<pad *> members = entryPads(playlist);
    return std::any_of(members.cbegin(), members.cend(), [](const pad *p) { return p->isLoopEnabled(); });
}

void SoundBoard::logPlaylists() const
{
    qDebug() << "[GLOW] PLAYLISTS LOADED" << "count =" << m_playlists.size();
    for (int i = 0; i < m_playlists.size(); ++i) {
        qDebug() << "[GLOW] PLAYLIST" << i + 1 << "entries =" << m_playlists.at(i).entries.size();
        for (const PlaylistEntry &entry : m_playlists.at(i).entries) {
            pad *p = resolveEntry(entry);
            qDebug() << "[GLOW] MEMBER" << "position =" << entry.position << "row =" << entry.row
                     << "column =" << entry.column << "pad =" << p << "path =" << (p ? p->filePath() : QString());
        }
    }
}

// Entry pads in entry order, each once; cells outside the grid give none.
QList<pad *> SoundBoard::entryPads(const BoardPlaylist &playlist) const
{
    QList<pad *> pads;
    for (const PlaylistEntry &entry : playlist.entries) {
        pad *p = resolveEntry(entry);
        if (p && !pads.contains(p))
            pads.append(p);
    }
    return pads;
}

// The pointer leads into m_playlists, so it must not be kept across a call that replaces the list.
// Null means that p belongs to no playlist.
const BoardPlaylist *SoundBoard::playlistOf(const pad *p) const
{
    const int number = playlistNumberOf(p);
    return number > 0 ? &m_playlists.at(number - 1) : nullptr;
}

// Numbers count from 1, and 0 stands for no playlist. A pad in several playlists belongs to the
// lowest: one listed in playlists 2 and 3 gives 2, and the loop, key and glow lookups follow that
// answer.
int SoundBoard::playlistNumberOf(const pad *p) const
{
    if (!p)
        return 0;
    for (int i = 0; i < m_playlists.size(); ++i) {
        for (const PlaylistEntry &entry : m_playlists.at(i).entries) {
            if (resolveEntry(entry) == p)
                return i + 1;
        }
    }
    return 0;
}

// Gives the position stored in the entry, not its index. A pad listed more than once gets the
// position of the first match, taken in playlist order and then in entry order.
int SoundBoard::playlistPositionOf(const pad *p) const
{
    if (!p)
        return 0;
    for (const BoardPlaylist &playlist : m_playlists) {
        for (const PlaylistEntry &entry : playlist.entries) {
            if (resolveEntry(entry) == p)
                return entry.position;
        }
    }
    return 0;
}

bool SoundBoard::playlistLoopOf(const pad *p) const
{
    const BoardPlaylist *playlist = playlistOf(p);
    return playlist && playlist->loop;
}

int SoundBoard::playlistShortcutOf(const pad *p) const
{
    const BoardPlaylist *playlist = playlistOf(p);
    return playlist ? playlist->shortcutKey : int(Qt::Key_unknown);
}

// A pad that is not a picture gives its current length; a picture or a missing pad falls back on
// the time stored in the entry. Zero or less counts as unknown and becomes DefaultEntryMs.
qint64 SoundBoard::entryDurationMs(const PlaylistEntry &entry) const
{
    const pad *p = resolveEntry(entry);
    const qint64 duration = (p && !p->isImage()) ? p->durationMs() : entry.durationMs;
    return duration > 0 ? duration : DefaultEntryMs;
}

qint64 SoundBoard::playlistTotalDurationMs(const pad *p) const
{
    const BoardPlaylist *playlist = playlistOf(p);
    if (!playlist)
        return 0;
    qint64 total = 0;
    for (const PlaylistEntry &entry : playlist->entries)
        total += entryDurationMs(entry);
    // Each join overlaps two entries by the crossfade, so n entries lose n - 1 crossfades. Entries
    // of 10000, 8000 and 5000 ms with a 1000 ms crossfade give 23000 - 2 * 1000 = 21000 ms.
    const qint64 joins = playlist->entries.size() - 1;
    if (joins > 0)
        total -= joins * playlist->crossfadeMs;
    // Crossfades longer than the entries themselves would push the sum below zero.
    return std::max<qint64>(0, total);
}

// ---------------------------------------------------------------------------
// Sessions

void SoundBoard::startPlaylist(int number, pad *owner)
{
    // number counts from 1, as playlistNumberOf() gives it. A request that fails here, or finds
    // nothing playable below, returns before the state of a session already running is touched.
    if (!owner || number < 1 || number > m_playlists.size() || m_playlists.at(number - 1).entries.isEmpty())
        return;
    const BoardPlaylist &playlist = m_playlists.at(number - 1);
    const QList<PlaylistEntry> entries = playableEntries(number);
    if (entries.isEmpty()) {
        qWarning() << ">>> PLAYLIST NOT STARTED:" << "playlist =" << number << "no entry pad holds media";
        logWarning(tr("Playlist %1 not started: none of its pads holds media").arg(number));
        return;
    }
    // The new id goes out with every content request of this session. It is also compared after
    // the emit below, because a directly connected slot may start or cancel a session before the
    // emit returns.
    ++m_sessionId;
    m_sessionOwner = owner;
    buildQueues(entries);
    m_sessionActive = true;
    m_currentDeckIsA = true;
    m_naturalEndHandled = false;
    m_playlistNumber = number;
    m_indexA = 0;
    m_indexB = 0;
    // A deck that was dealt nothing counts as finished from the start. Without that, a list of one
    // entry could never pass validateEnd(), which waits for both decks.
    m_deckAFinished = m_queueA.isEmpty();
    m_deckBFinished = m_queueB.isEmpty();

    emit playlistTransitionDurationRequested(playlist.crossfadeMs);
    const qulonglong session = m_sessionId;
    // Taken as a copy, since slots run by the emits below may change or clear the queue. Queue A
    // has at least one entry here, because entries is not empty and dealing starts on A.
    const PlaylistEntry first = m_queueA.first();
    qDebug() << ">>> PLAYLIST START A:" << "owner =" << owner << "path =" << first.filePath << resolveEntry(first);
    // Forgets the path of an earlier session, so that announceOnAir() does not report its end
    // under the new owner.
    m_onAirPath.clear();
    emit playlistContentRequested(owner, session, first.filePath, first.durationMs, first.cue);
    // A deck that refused the first entry reported itself free meanwhile.
    if (m_sessionId == session && m_currentDeckIsA && m_indexA == 0)
        announceOnAir(entryOnDeck(true));
    // The first request may already have superseded or ended this session.
    if (m_sessionId != session)
        return;
    // A looping list of one entry: its next pass waits on deck B.
    if (m_queueB.isEmpty())
        dealNextPass(false);
    // Queue B is still empty for a single entry that does not loop. An index past 0 means deck B
    // has already moved on during the first request, so its first entry must not be asked for
    // again.
    if (m_queueB.isEmpty() || m_indexB != 0)
        return;
    const PlaylistEntry second = m_queueB.first();
    qDebug() << ">>> PLAYLIST PRELOAD B:" << "path =" << second.filePath << resolveEntry(second);
    emit playlistDeckBContentRequested(owner, session, second.filePath, second.durationMs, second.cue);
}

// The entries as their pads hold them now; an entry whose pad is gone or
// empty is left out with a line in the play log.
QList<PlaylistEntry> SoundBoard::playableEntries(int number) const
{
    QList<PlaylistEntry> playable;
    // The loop variable is a copy on purpose: path, cue and length are refreshed for this pass
    // only, and the stored playlist stays as it is.
    for (PlaylistEntry entry : m_playlists.at(number - 1).entries) {
        const pad *p = resolveEntry(entry);
        if (!p || p->filePath().isEmpty()) {
            qWarning() << ">>> PLAYLIST ENTRY SKIPPED:" << "position =" << entry.position << "path =" << entry.filePath
                       << "reason =" << (p ? "pad empty" : "cell outside the grid");
            logWarning(tr("Playlist %1: entry %2 skipped, its pad is empty").arg(number).arg(entry.position));
            continue;
        }
        // A stat, as the pad makes one: a file gone since it was loaded never goes on air.
        if (MediaProbe::fileKind(p->filePath()) == MediaInfo::Missing) {
            qWarning() << ">>> PLAYLIST ENTRY SKIPPED:" << "position =" << entry.position << "path =" << p->filePath()
                       << "reason = file missing";
            logWarning(tr("Playlist %1: entry %2 skipped, its file is missing (%3)")
                           .arg(number)
                           .arg(entry.position)
                           .arg(QFileInfo(p->filePath()).fileName()));
            continue;
        }
        entry.filePath = p->filePath();
        // The pad's settings as they are now, trimmed length included.
        entry.cue = p->cueSettings();
        // Pictures, and pads that do not know their length, keep the time stored in the entry.
        if (!p->isImage() && p->durationMs() > 0)
            entry.durationMs = p->durationMs();
        playable.append(entry);
    }
    return playable;
}

// Deals the entries in turn, so neighbours in the list sit on different decks and the next one can
// be preloaded while the current one plays. Five entries give A = 1, 3, 5 and B = 2, 4.
void SoundBoard::buildQueues(const QList<PlaylistEntry> &entries)
{
    m_queueA.clear();
    m_queueB.clear();
    for (int i = 0; i < entries.size(); ++i)
        (i % 2 == 0 ? m_queueA : m_queueB).append(entries.at(i));
    qDebug() << ">>> PLAYLIST QUEUES:";
    qDebug() << "    Queue A:" << m_queueA.size() << "entries";
    for (int i = 0; i < m_queueA.size(); ++i)
        qDebug() << "      A[" << i << "] playlist position =" << m_queueA.at(i).position
                 << "path =" << m_queueA.at(i).filePath;
    qDebug() << "    Queue B:" << m_queueB.size() << "entries";
    for (int i = 0; i < m_queueB.size(); ++i)
        qDebug() << "      B[" << i << "] playlist position =" << m_queueB.at(i).position
                 << "path =" << m_queueB.at(i).filePath;
    qDebug() << ">>> PLAYLIST QUEUE A SIZE:" << m_queueA.size();
    qDebug() << ">>> PLAYLIST QUEUE B SIZE:" << m_queueB.size();
}

// Ends the session silently: neither playlistEntryEnded nor playlistEnded is emitted. Passing the
// session's owner as keep leaves it running; a null keep cancels whatever is active.
void SoundBoard::cancelPlaylistSession(pad *keep)
{
    if (!m_sessionActive || (keep && keep == m_sessionOwner))
        return;
    qDebug() << ">>> CANCEL PLAYLIST SESSION:" << "owner =" << m_sessionOwner << "playlist =" << m_playlistNumber;
    // Moving the id on lets a startPlaylist() that is still inside its first request see that its
    // session is over.
    ++m_sessionId;
    m_sessionActive = false;
    m_naturalEndHandled = false;
    m_onAirPath.clear();
    m_playlistNumber = 0;
    m_sessionOwner = nullptr;
    m_queueA.clear();
    m_queueB.clear();
    m_indexA = 0;
    m_indexB = 0;
    m_currentDeckIsA = true;
}

// Has to run before handleTransitionFinished() when deck A has played out, because
// m_currentDeckIsA must still name A. With A = 1, 3 and B = 2, the end of entry 1 moves A to index
// 1 and preloads 3; the transition then puts B on air.
void SoundBoard::handleDeckAFinished()
{
    if (!m_sessionActive)
        return;
    qDebug() << ">>> PLAYLIST HANDLE DECK A FINISHED";
    // A deck reported free while the other one is on air, or while its entry
    // is being requested, has dropped that entry: it could not be played.
    if (m_currentDeckIsA && m_requestingDeck != 0) {
        m_deckAFinished = false;
        // The entry played normally, so the deck just steps to its next one. requestEntry() raises
        // the finished flag again if there is none.
        ++m_indexA;
    } else {
        skipBrokenEntry(true);
    }
    requestEntry(true);
}

void SoundBoard::handleDeckBFinished()
{
    if (!m_sessionActive)
        return;
    qDebug() << ">>> PLAYLIST HANDLE DECK B FINISHED";
    // Mirror of deck A: 1 in m_requestingDeck means that deck B's entry is being requested at this
    // moment, so a report now is a refusal and not a normal end.
    if (!m_currentDeckIsA && m_requestingDeck != 1) {
        m_deckBFinished = false;
        ++m_indexB;
    } else {
        skipBrokenEntry(false);
    }
    requestEntry(false);
}

// Asks for the deck's entry at its index, or marks the deck finished.
void SoundBoard::requestEntry(bool deckA)
{
    const QList<PlaylistEntry> &queue = deckA ? m_queueA : m_queueB;
    const int index = deckA ? m_indexA : m_indexB;
    if (index < queue.size()) {
        const PlaylistEntry &entry = queue.at(index);
        qDebug() << (deckA ? ">>> PLAYLIST PRELOAD A:" : ">>> PLAYLIST PRELOAD B:") << "index =" << index
                 << "path =" << entry.filePath << "duration =" << entry.durationMs;
        // Copied because a slot may refuse the entry before the emit returns; skipBrokenEntry()
        // then erases from this queue and the reference would dangle.
        const PlaylistEntry requested = entry;
        // Marks the deck for the length of the emit, so that a report arriving inside it is taken
        // as a refusal. Such a refusal requests the next entry from within, hence the saved value
        // is put back instead of a fixed one.
        const int previous = std::exchange(m_requestingDeck, deckA ? 0 : 1);
        if (deckA)
            emit playlistDeckAContentRequested(m_sessionOwner, m_sessionId, requested.filePath, requested.durationMs,
                                               requested.cue);
        else
            emit playlistDeckBContentRequested(m_sessionOwner, m_sessionId, requested.filePath, requested.durationMs,
                                               requested.cue);
        m_requestingDeck = previous;
        return;
    }
    // A successful deal sets this deck's index to 0 and gives it at least the first entry, so the
    // repeated call finds something to request.
    if (dealNextPass(deckA)) {
        requestEntry(deckA);
        return;
    }
    (deckA ? m_deckAFinished : m_deckBFinished) = true;
    qDebug() << (deckA ? ">>> PLAYLIST DECK A EMPTY:" : ">>> PLAYLIST DECK B EMPTY:") << "index =" << index
             << "size =" << queue.size() << "finished =" << 1;
    // The other deck may have been used up already, in which case this was the last thing the end
    // was waiting for.
    validateEnd();
}

// The free deck's entry is dropped. The entries still to come are dealt
// again, starting on the free deck, so the decks keep alternating in list order.
void SoundBoard::skipBrokenEntry(bool deckA)
{
    QList<PlaylistEntry> &freeQueue = deckA ? m_queueA : m_queueB;
    QList<PlaylistEntry> &airQueue = deckA ? m_queueB : m_queueA;
    const int freeIndex = deckA ? m_indexA : m_indexB;
    const int airIndex = deckA ? m_indexB : m_indexA;
    // The deck holds no entry, so there is nothing to drop or to deal again.
    if (freeIndex >= freeQueue.size())
        return;
    const PlaylistEntry broken = freeQueue.at(freeIndex);
    qWarning() << ">>> PLAYLIST ENTRY SKIPPED:" << "deck =" << deckName(deckA) << "position =" << broken.position
               << "path =" << broken.filePath;
    logWarning(tr("Playlist %1: entry %2 skipped, it cannot be played (%3)")
                   .arg(m_playlistNumber)
                   .arg(broken.position)
                   .arg(QFileInfo(broken.filePath).fileName()));

    QList<PlaylistEntry> rest;
    // Starts at 1 to pass over the broken entry and the one on air. The air deck goes first, since
    // its next entry follows the broken one in the list. With A = 1, 3, 5 on air at 1 and B = 2,
    // 4, 6 refusing 2, rest becomes 3, 4, 5, 6.
    for (int step = 1; airIndex + step < airQueue.size() || freeIndex + step < freeQueue.size(); ++step) {
        if (airIndex + step < airQueue.size())
            rest.append(airQueue.at(airIndex + step));
        if (freeIndex + step < freeQueue.size())
            rest.append(freeQueue.at(freeIndex + step));
    }
    // The free deck's index stays put and now points at the first entry dealt below, which the
    // caller requests next.
    freeQueue.erase(freeQueue.begin() + freeIndex, freeQueue.end());
    // The entry on air is kept. The clamp covers an air queue that is used up, where airIndex + 1
    // would lie past the end.
    airQueue.erase(airQueue.begin() + std::min<int>(airIndex + 1, airQueue.size()), airQueue.end());
    // In the example above this gives B = 3, 5 and A = 1, 4, 6, so entry 3 follows 1 and the decks
    // alternate again.
    for (int i = 0; i < rest.size(); ++i)
        (i % 2 == 0 ? freeQueue : airQueue).append(rest.at(i));
    (deckA ? m_deckAFinished : m_deckBFinished) = false;
}

// A looping playlist whose last entry is on air: its next pass is dealt
// behind it, starting on the free deck, so the first entry is preloaded
// there and the wrap is a join like any other, timed by the program. What
// has played is dropped, so the queues never grow.
bool SoundBoard::dealNextPass(bool freeDeckA)
{
    // The loop flag is read from the playlist at each wrap, so a change made during play counts
    // from the next deal. The number is checked again because the list may have been replaced by a
    // shorter one.
    if (!m_sessionActive || m_playlistNumber < 1 || m_playlistNumber > m_playlists.size()
        || !m_playlists.at(m_playlistNumber - 1).loop)
        return false;
    QList<PlaylistEntry> &freeQueue = freeDeckA ? m_queueA : m_queueB;
    QList<PlaylistEntry> &airQueue = freeDeckA ? m_queueB : m_queueA;
    int &freeIndex = freeDeckA ? m_indexA : m_indexB;
    int &airIndex = freeDeckA ? m_indexB : m_indexA;
    // Both conditions are needed: the free deck has nothing left and the air deck has nothing
    // after its current entry. Dealing earlier would discard entries that have not played.
    if (freeIndex < freeQueue.size() || airIndex < airQueue.size() - 1)
        return false;
    // The pads are read afresh for every pass, so new files and settings come in at the wrap. If
    // nothing is playable any more, the queues stay untouched and the session runs to its normal
    // end.
    const QList<PlaylistEntry> entries = playableEntries(m_playlistNumber);
    if (entries.isEmpty())
        return false;
    freeQueue.clear();
    freeIndex = 0;
    // Drops what the air deck has played and leaves its current entry at index 0. With A = 1, 3 at
    // index 1 and B used up, A shrinks to 3; dealing 1, 2, 3 then gives B = 1, 3 and A = 3, 2.
    airQueue.erase(airQueue.begin(), airQueue.begin() + std::min<int>(airIndex, airQueue.size()));
    airIndex = 0;
    for (int i = 0; i < entries.size(); ++i)
        (i % 2 == 0 ? freeQueue : airQueue).append(entries.at(i));
    (freeDeckA ? m_deckAFinished : m_deckBFinished) = false;
    qDebug() << ">>> PLAYLIST LOOP: next pass dealt" << "playlist =" << m_playlistNumber
             << "first entry on deck" << deckName(freeDeckA) << "entries =" << entries.size();
    return true;
}

// Handles the last entry running out with no transition to follow. Reports from the deck that is
// not on air, or from one with entries still queued, are ignored.
void SoundBoard::checkFinalNaturalEnd(bool deckA)
{
    if (!m_sessionActive || m_naturalEndHandled || m_currentDeckIsA != deckA)
        return;
    const QList<PlaylistEntry> &queue = deckA ? m_queueA : m_queueB;
    int &index = deckA ? m_indexA : m_indexB;
    if (queue.isEmpty() || index < queue.size() - 1)
        return;
    qDebug() << ">>> PLAYLIST FINAL NATURAL END" << "deck =" << deckName(deckA) << "index =" << index
             << "queue size =" << queue.size();
    // validateEnd() judges a deck by its index as well as its flag, so the index must go past the
    // last entry too.
    index = queue.size();
    (deckA ? m_deckAFinished : m_deckBFinished) = true;
    // Must come before validateEnd(): once the natural end is marked, announceOnAir() stays silent
    // and the last entry's end would never be reported.
    announceOnAir(nullptr);
    validateEnd();
}

void SoundBoard::handleTransitionFinished()
{
    if (!m_sessionActive)
        return;
    // The deck that was faded in becomes the current one. From here on, a report from the other
    // deck is treated as a preload that failed.
    m_currentDeckIsA = !m_currentDeckIsA;
    if (m_currentDeckIsA)
        qDebug() << ">>> PLAYLIST DECK SWITCH:" << "current = A" << "free = B";
    else
        qDebug() << ">>> PLAYLIST DECK SWITCH:" << "current = B" << "free = A";
    announceOnAir(entryOnDeck(m_currentDeckIsA));
}

// The entry a deck holds, null when its queue is used up.
const PlaylistEntry *SoundBoard::entryOnDeck(bool deckA) const
{
    const QList<PlaylistEntry> &queue = deckA ? m_queueA : m_queueB;
    const int index = deckA ? m_indexA : m_indexB;
    return index >= 0 && index < queue.size() ? &queue.at(index) : nullptr;
}

// The entry on air ends where the next one (or none) takes the air.
void SoundBoard::announceOnAir(const PlaylistEntry *entry)
{
    if (m_naturalEndHandled)
        return;
    if (!m_onAirPath.isEmpty()) {
        qDebug() << ">>> PLAYLIST ENTRY ENDED:" << "playlist =" << m_playlistNumber << "path =" << m_onAirPath;
        // The exchange empties m_onAirPath before any slot runs, so a nested call cannot report
        // the same end twice.
        emit playlistEntryEnded(m_sessionOwner, std::exchange(m_onAirPath, QString()));
    }
    if (!entry)
        return;
    m_onAirPath = entry->filePath;
    qDebug() << ">>> PLAYLIST ENTRY ON AIR:" << "playlist =" << m_playlistNumber << "position =" << entry->position
             << "path =" << m_onAirPath;
    emit playlistEntryOnAir(m_sessionOwner, m_onAirPath);
}

// Called each time a deck runs dry; the list ends only when both are. With A = 1 and B = 2, the
// end of entry 1 finishes A but B is still at index 0, so nothing happens until
// checkFinalNaturalEnd() finishes B.
void SoundBoard::validateEnd()
{
    if (!m_sessionActive || m_naturalEndHandled)
        return;
    const bool exhaustedA = m_indexA >= m_queueA.size();
    const bool exhaustedB = m_indexB >= m_queueB.size();
    qDebug() << ">>> PLAYLIST END VALIDATION:" << "queue A exhausted =" << exhaustedA
             << "queue B exhausted =" << exhaustedB << "deck A finished =" << m_deckAFinished
             << "deck B finished =" << m_deckBFinished;
    if (!exhaustedA || !exhaustedB || !m_deckAFinished || !m_deckBFinished || !m_sessionOwner)
        return;
    // Set before the signal, so a slot that leads back here cannot end the list a second time.
    m_naturalEndHandled = true;
    qDebug() << ">>> PLAYLIST NATURAL END CONFIRMED:" << "owner =" << m_sessionOwner << "session =" << m_sessionId;
    setPlaylistGlow(m_sessionOwner, false);
    emit playlistEnded(m_sessionOwner);
}

// A natural end leaves this true; cancelPlaylistSession() is what clears it.
bool SoundBoard::isSessionActive() const
{
    return m_sessionActive;
}

pad *SoundBoard::sessionOwner() const
{
    return m_sessionOwner;
}

// Grows on every start and every cancel, so a request carrying a different id belongs to a session
// that is over.
qulonglong SoundBoard::sessionId() const
{
    return m_sessionId;
}

// ---------------------------------------------------------------------------
// Pads in step with the playlists

void SoundBoard::setPlaylistGlow(pad *p, bool on)
{
    // p may be any member: the whole playlist lights up or goes dark with it. A pad outside every
    // playlist is left alone.
    const BoardPlaylist *playlist = playlistOf(p);
    if (!playlist)
        return;
    const QList<pad *> members = entryPads(*playlist);
    if (!on) {
        qDebug() << "[GLOW] PLAYLIST GLOW OFF" << "members =" << members.size();
        for (pad *member : members) {
            member->setGlowActive(false);
            member->setUsePlaylistGlowColor(false);
            member->update();
        }
        return;
    }
    // The leader is the entry with the lowest position, wherever it stands in the list. There is
    // always one, because playlistOf() found p among these entries.
    const auto first = std::min_element(playlist->entries.cbegin(), playlist->entries.cend(),
                                        [](const PlaylistEntry &a, const PlaylistEntry &b) {
                                            return a.position < b.position;
                                        });
    pad *leader = resolveEntry(*first);
    qDebug() << "[GLOW] PLAYLIST GLOW ON" << "leader =" << leader << "members =" << members.size();
    if (!leader)
        return;
    const QColor color = leader->color();
    for (pad *member : members) {
        member->setUsePlaylistGlowColor(true);
        member->setPlaylistGlowColor(color);
        member->setGlowActive(true);
    }
}

void SoundBoard::setPlaylistLoopForPad(pad *p, bool value)
{
    const int number = playlistNumberOf(p);
    if (number == 0)
        return;
    qDebug() << "[GLOW] PLAYLIST LOOP" << "playlist =" << number << "loop =" << value;
    // Written through the index because playlistOf() hands out a const pointer. A pass that has
    // already been dealt to the decks still plays when the loop is switched off.
    m_playlists[number - 1].loop = value;
    syncPadsWithPlaylists();
}

// Changes the key of the playlist as a whole, whichever member p is; the pads' own keys are not
// touched.
void SoundBoard::setPlaylistShortcutForPad(pad *p, int key)
{
    const int number = playlistNumberOf(p);
    if (number == 0)
        return;
    qDebug() << "[GLOW] PLAYLIST SHORTCUT" << "playlist =" << number << "key =" << key;
    m_playlists[number - 1].shortcutKey = key;
    syncPadsWithPlaylists();
}

void SoundBoard::removePadFromPlaylists(pad *p)
{
    if (!p)
        return;
    int removed = 0;
    for (BoardPlaylist &playlist : m_playlists) {
        // Takes out every entry that resolves to p, repeats included. A playlist left without
        // entries stays in the list, so the numbers of the others do not shift.
        removed += int(playlist.entries.removeIf([this, p](const PlaylistEntry &e) { return resolveEntry(e) == p; }));
        // Closes the gap: after entry 2 of 3 is removed, the old entry 3 becomes position 2.
        for (int i = 0; i < playlist.entries.size(); ++i)
            playlist.entries[i].position = i + 1;
    }
    qDebug() << "[GLOW] PAD REMOVED FROM PLAYLISTS" << p << "entries =" << removed;
    syncPadsWithPlaylists();
}

// Entries name what their pad holds, so the designer and the project file
// show the new file; an emptied pad keeps its entry's last file.
void SoundBoard::followPadContent(pad *p)
{
    if (!p || p->filePath().isEmpty())
        return;
    for (BoardPlaylist &playlist : m_playlists) {
        for (PlaylistEntry &entry : playlist.entries) {
            // Only the stored playlist is updated. A queue already dealt keeps the old path, and
            // the new file is picked up at the next start or loop pass.
            if (resolveEntry(entry) == p && entry.filePath != p->filePath()) {
                qDebug() << "[GLOW] PLAYLIST ENTRY FOLLOWS ITS PAD" << "position =" << entry.position << entry.filePath
                         << "->" << p->filePath();
                entry.filePath = p->filePath();
            }
        }
    }
}

void SoundBoard::followPadSwap(pad *a, pad *b)
{
    // Both cells are read before any entry is changed, and the swap is given up if either pad has
    // none.
    int rowA = 0, columnA = 0, rowB = 0, columnB = 0;
    if (!a || !b || !cellOf(a, &rowA, &columnA) || !cellOf(b, &rowB, &columnB))
        return;
    for (BoardPlaylist &playlist : m_playlists) {
        for (PlaylistEntry &entry : playlist.entries) {
            // Resolved once per entry, with else-if below, so an entry just moved to the other
            // cell is not moved back. With a at 0,1 and b at 2,3, an entry for 0,1 becomes 2,3;
            // its position in the list stays.
            pad *p = resolveEntry(entry);
            if (p == a) {
                entry.row = rowB;
                entry.column = columnB;
            } else if (p == b) {
                entry.row = rowA;
                entry.column = columnA;
            }
        }
    }
    qDebug() << "[GLOW] PLAYLISTS FOLLOW SWAP" << a << "->" << rowB << columnB << b << "->" << rowA << columnA;
    syncPadsWithPlaylists();
}

// Pads are handed their own copy of membership, loop and key, so a change to any of these in
// m_playlists has to be followed by this call. Pads outside all playlists are reset as well, which
// clears what a former member was told.
void SoundBoard::syncPadsWithPlaylists()
{
    for (pad *p : allPads()) {
        const BoardPlaylist *playlist = playlistOf(p);
        p->setPlaylistState(playlist != nullptr, playlist && playlist->loop);
        p->setPlaylistShortcut(playlist ? playlist->shortcutKey : int(Qt::Key_unknown));
        p->refreshPlaylistBadge();
    }
    qDebug() << "[GLOW] PADS SYNCED WITH PLAYLISTS" << "playlists =" << m_playlists.size();
}

// The pad a playlist's key fires: its first member that holds media and
// belongs to it (a pad shared with a lower playlist would start that one).
pad *SoundBoard::playlistPadForShortcut(int key) const
{
    // If several playlists share the key, the lowest number is tried first, and the next one gets
    // its turn when no member there can fire.
    for (int i = 0; i < m_playlists.size(); ++i) {
        if (m_playlists.at(i).shortcutKey != key)
            continue;
        for (pad *member : entryPads(m_playlists.at(i))) {
            if (member->hasMedia() && playlistNumberOf(member) == i + 1)
                return member;
        }
        qDebug() << "[GLOW] PLAYLIST KEY WITHOUT A MEMBER TO FIRE" << "playlist =" << i + 1 << "key =" << key;
    }
    return nullptr;
}
