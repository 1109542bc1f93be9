/*
 * Reads the cartwall, the monitors, some labels and the stream recorder through m_links and copies
 * them into a fresh JSON snapshot on each state() call, caching nothing. A missing link turns its
 * part into an empty list, empty text, zero or -1, so the top-level keys stay the same. The pad
 * that owns program is looked up for both the board list, where it marks the pad on air, and the
 * program section, which describes it. As widget text is read, this belongs on the GUI thread.
 */
#include "remotestatebuilder.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "cartwall/universalcomponents.h"
#include "stream/programrecorder.h"

#include <QFileInfo>
#include <QKeySequence>

RemoteStateBuilder::RemoteStateBuilder(const RemoteLinks &p_links)
    : m_links(p_links)
{
}

QJsonObject RemoteStateBuilder::state() const
{
    return {{QStringLiteral("boards"), boards()},
            {QStringLiteral("program"), program()},
            {QStringLiteral("countdown"), countdown()},
            {QStringLiteral("streams"), streams()},
            {QStringLiteral("clock"), clock()}};
}

QJsonArray RemoteStateBuilder::boards() const
{
    QJsonArray list;
    if (!m_links.boards)
        return list;
    // Asked once for the whole list, so every pad is compared with the same owner.
    const pad *owner = m_links.programSource ? m_links.programSource() : nullptr;
    for (int i = 0; i < m_links.boards->boardCount(); ++i)
        list.append(board(i, m_links.boards->boardAt(i), owner));
    return list;
}

// Neither p_board nor m_links.boards is tested here: boards() has checked the selector, and
// boardAt() must give a board for each index below boardCount().
QJsonObject RemoteStateBuilder::board(int p_index, const SoundBoard *p_board, const pad *p_owner) const
{
    QJsonArray pads;
    for (int row = 0; row < p_board->rowCount(); ++row) {
        for (int column = 0; column < p_board->columnCount(); ++column) {
            // Cells without a pad are left out, so a reader has to go by the row and column in
            // each entry, not by its position in the array.
            if (const pad *cell = p_board->padAt(row, column))
                pads.append(padEntry(p_board, cell, row, column, p_owner));
        }
    }
    return {{QStringLiteral("index"), p_index},
            {QStringLiteral("name"), m_links.boards->boardName(p_index)},
            {QStringLiteral("color"), p_board->boardColor().name()},
            {QStringLiteral("current"), m_links.boards->currentBoard() == p_board},
            {QStringLiteral("rows"), p_board->rowCount()},
            {QStringLiteral("columns"), p_board->columnCount()},
            {QStringLiteral("pads"), pads}};
}

QJsonObject RemoteStateBuilder::padEntry(const SoundBoard *p_board, const pad *p_pad, int p_row, int p_column,
                                         const pad *p_owner) const
{
    const int shortcut = p_pad->shortcutKey();
    // Both Qt::Key_unknown and 0 mean no shortcut and give empty text. PortableText keeps the key
    // names the same whatever the platform or language.
    const QString shortcutText = shortcut == Qt::Key_unknown || shortcut == 0
                                     ? QString()
                                     : QKeySequence(shortcut).toString(QKeySequence::PortableText);
    QJsonArray playlists;
    // A number of zero or less means the pad is in no playlist, so the array holds one number or
    // none.
    if (const int number = p_board->playlistNumberOf(p_pad); number > 0)
        playlists.append(number);
    // The duration is cast to double, JSON's number type, which holds whole milliseconds exactly
    // up to 2^53. An image reports 0 instead of its pad's duration. With no owner, onAir is false
    // for every pad, since p_pad is never null here.
    return {{QStringLiteral("row"), p_row},
            {QStringLiteral("column"), p_column},
            {QStringLiteral("title"), p_pad->hasMedia() ? QFileInfo(p_pad->filePath()).fileName() : QString()},
            {QStringLiteral("type"), typeWord(p_pad)},
            {QStringLiteral("durationMs"), double(p_pad->isImage() ? 0 : p_pad->durationMs())},
            {QStringLiteral("shortcut"), shortcutText},
            {QStringLiteral("color"), p_pad->color().name()},
            {QStringLiteral("playlists"), playlists},
            {QStringLiteral("onAir"), p_owner == p_pad}};
}

QString RemoteStateBuilder::typeWord(const pad *p_pad)
{
    // The order of the tests matters: an empty pad is sorted out before its media is asked about,
    // images come before the media type, and whatever remains is called video.
    if (!p_pad->hasMedia())
        return QStringLiteral("empty");
    if (p_pad->isImage())
        return QStringLiteral("image");
    if (p_pad->mediaType() == pad::Audio)
        return QStringLiteral("audio");
    return QStringLiteral("video");
}

QJsonObject RemoteStateBuilder::program() const
{
    const pad *owner = m_links.programSource ? m_links.programSource() : nullptr;
    const PGMMonitor *monitor = m_links.monitors ? m_links.monitors->pgmMonitor() : nullptr;
    const qint64 position = monitor ? monitor->position() : 0;
    const qint64 duration = monitor ? monitor->duration() : 0;
    const SoundBoard *board = owner ? owner->ownerBoard() : nullptr;
    // A value of -1 stands for no cell and stays when there is no owner or the owner has no board.
    int row = -1;
    int column = -1;
    if (board)
        board->cellOf(owner, &row, &column);
    // The remaining time stops at zero: a position of 5200 in a duration of 5000 gives 0, not
    // -200. The board index can be -1 even with an owner, when its board is not in the selector.
    return {{QStringLiteral("owner"), ownerWord(owner)},
            {QStringLiteral("board"), owner ? boardIndexOf(board) : -1},
            {QStringLiteral("row"), row},
            {QStringLiteral("column"), column},
            {QStringLiteral("label"), owner ? QFileInfo(owner->filePath()).fileName() : QString()},
            {QStringLiteral("positionMs"), double(position)},
            {QStringLiteral("durationMs"), double(duration)},
            {QStringLiteral("remainingMs"), double(qMax<qint64>(0, duration - position))},
            {QStringLiteral("state"), stateWord()}};
}

// Hidden pads of the board stand for the emergency content and the bars.
QString RemoteStateBuilder::ownerWord(const pad *p_owner) const
{
    if (!p_owner)
        return QStringLiteral("none");
    const SoundBoard *board = p_owner->ownerBoard();
    const Addon *emergency = m_links.monitors ? m_links.monitors->addon() : nullptr;
    // The special pads are tested before the playlist and the plain pad, so the first match
    // decides. Either the add-on's emergency pad or the board's own fallback pad counts as
    // emergency.
    if ((emergency && emergency->emergencyPad() == p_owner) || (board && board->fallbackPad() == p_owner))
        return QStringLiteral("emergency");
    if (board && board->colorBarsPad() == p_owner)
        return QStringLiteral("colorbars");
    const UniversalComponents *program = m_links.program;
    // Two signs count: the program names this pad as its source under the Playlist label, or the
    // board has a playlist number for it. A numbered pad is therefore reported as playlist even
    // when the label says otherwise.
    if ((program && program->source == p_owner && program->label == Playlist)
        || (board && board->playlistNumberOf(p_owner) > 0))
        return QStringLiteral("playlist");
    return QStringLiteral("pad");
}

int RemoteStateBuilder::boardIndexOf(const SoundBoard *p_board) const
{
    if (!m_links.boards || !p_board)
        return -1;
    // Boards are matched by pointer, and the index is the same one that boards() writes, so a
    // client can look the owner up in that list.
    for (int i = 0; i < m_links.boards->boardCount(); ++i) {
        if (m_links.boards->boardAt(i) == p_board)
            return i;
    }
    return -1;
}

QString RemoteStateBuilder::stateWord() const
{
    const PGMMonitor *monitor = m_links.monitors ? m_links.monitors->pgmMonitor() : nullptr;
    // The label is found by its object name among all the monitor's descendants. If that name
    // changed, the state would silently become empty text; otherwise the words on display are
    // passed on as they are.
    const QLabel *status = monitor ? monitor->findChild<QLabel *>(QStringLiteral("statusLabel")) : nullptr;
    return status ? status->text() : QString();
}

QJsonObject RemoteStateBuilder::countdown() const
{
    // Both values are the texts on display, not numbers, so a client gets the same formatting as
    // the screen.
    return {{QStringLiteral("title"), m_links.countdownTitle ? m_links.countdownTitle->text() : QString()},
            {QStringLiteral("value"), m_links.countdownValue ? m_links.countdownValue->text() : QString()}};
}

QString RemoteStateBuilder::clock() const
{
    return m_links.clock ? m_links.clock->text() : QString();
}

QJsonArray RemoteStateBuilder::streams() const
{
    QJsonArray list;
    if (!m_links.recorder)
        return list;
    for (const StreamDestination &each : m_links.recorder->destinations()) {
        // State, elapsed time, bitrate, dropped frames and message come from this one snapshot and
        // belong together, while the running flag is a separate query to the recorder.
        const DestinationStatus::Snapshot status = m_links.recorder->status(each.id);
        list.append(QJsonObject{{QStringLiteral("id"), each.id},
                                {QStringLiteral("name"), each.name},
                                {QStringLiteral("kind"), StreamDestination::kindName(each.kind)},
                                {QStringLiteral("running"), m_links.recorder->isRunning(each.id)},
                                {QStringLiteral("state"), DestinationStatus::stateName(status.state)},
                                {QStringLiteral("elapsedMs"), double(status.elapsedMs)},
                                {QStringLiteral("bitrateKbps"), status.bitrateKbps},
                                {QStringLiteral("droppedFrames"), double(status.droppedFrames)},
                                {QStringLiteral("message"), status.message}});
    }
    return list;
}
