// Playlist side of SoundBoard: membership queries and the playback engine.
#include "cartwall/soundboard.h"

#include "cartwall/pad.h"

#include <QDebug>

pad *SoundBoard::resolveEntry(const PlaylistEntry &entry) const
{
    return padAt(entry.row, entry.column);
}

const QList<BoardPlaylist> &SoundBoard::playlists() const
{
    return m_playlists;
}

void SoundBoard::setPlaylists(const QList<BoardPlaylist> &playlists)
{
    m_playlists = playlists;
    qDebug() << "[GLOW] PLAYLISTS LOADED" << "count =" << m_playlists.size();
    syncPadsWithPlaylists();
}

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
    const int number = playlistNumberOf(p);
    return number > 0 && m_playlists.at(number - 1).loop;
}

int SoundBoard::playlistShortcutOf(const pad *p) const
{
    const int number = playlistNumberOf(p);
    return number > 0 ? m_playlists.at(number - 1).shortcutKey : int(Qt::Key_unknown);
}

qint64 SoundBoard::playlistTotalDurationMs(const pad *) const
{
    qDebug() << "SOUNDBOARD: playlistTotalDurationMs not available yet";
    return 0;
}

void SoundBoard::startPlaylist(int number, pad *owner)
{
    qDebug() << "SOUNDBOARD: startPlaylist not available yet" << "playlist =" << number << "owner =" << owner;
}

void SoundBoard::cancelPlaylistSession(pad *keep)
{
    qDebug() << "SOUNDBOARD: cancelPlaylistSession not available yet" << "keep =" << keep;
}

void SoundBoard::handleDeckAFinished()
{
    qDebug() << "SOUNDBOARD: handleDeckAFinished not available yet";
}

void SoundBoard::handleDeckBFinished()
{
    qDebug() << "SOUNDBOARD: handleDeckBFinished not available yet";
}

void SoundBoard::checkFinalNaturalEnd(bool deckA)
{
    qDebug() << "SOUNDBOARD: checkFinalNaturalEnd not available yet" << "deckA =" << deckA;
}

void SoundBoard::handleTransitionFinished()
{
    qDebug() << "SOUNDBOARD: handleTransitionFinished not available yet";
}

bool SoundBoard::isSessionActive() const
{
    return m_sessionActive;
}

pad *SoundBoard::sessionOwner() const
{
    return m_sessionOwner;
}

qulonglong SoundBoard::sessionId() const
{
    return m_sessionId;
}

void SoundBoard::setPlaylistGlow(pad *p, bool on)
{
    qDebug() << "SOUNDBOARD: setPlaylistGlow not available yet" << p << on;
}

void SoundBoard::setPlaylistLoopForPad(pad *p, bool value)
{
    qDebug() << "SOUNDBOARD: setPlaylistLoopForPad not available yet" << p << value;
}

void SoundBoard::setPlaylistShortcutForPad(pad *p, int key)
{
    qDebug() << "SOUNDBOARD: setPlaylistShortcutForPad not available yet" << p << key;
}

void SoundBoard::removePadFromPlaylists(pad *p)
{
    qDebug() << "SOUNDBOARD: removePadFromPlaylists not available yet" << p;
}

void SoundBoard::followPadSwap(pad *a, pad *b)
{
    qDebug() << "SOUNDBOARD: followPadSwap not available yet" << a << b;
}

void SoundBoard::syncPadsWithPlaylists()
{
    qDebug() << "SOUNDBOARD: syncPadsWithPlaylists not available yet";
}
