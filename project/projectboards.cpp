/*
 * Copies the boards of a selector into a ProjectDocument and builds them again from one. Capturing
 * only reads: it walks boards, then grid cells, then playlists. Applying removes the boards that
 * are there, then adds and fills the document's boards one at a time. Within a board the pads are
 * filled before the playlists, because some playlists take their key and loop from their pads.
 */
#include "project/projectboards.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"

#include <QDebug>

// Fills the name and the boards only; the output fields keep their defaults.
ProjectDocument ProjectBoards::capture(const BoardSelector &p_selector, const QString &p_name)
{
    ProjectDocument document;
    document.name = p_name;
    for (int i = 0; i < p_selector.boardCount(); ++i) {
        // A slot without a board is skipped, so captureBoard can use its pointer unchecked and
        // later boards move up in the document.
        if (p_selector.boardAt(i))
            document.boards.append(captureBoard(p_selector, i));
    }
    return document;
}

ProjectBoard ProjectBoards::captureBoard(const BoardSelector &p_selector, int p_index)
{
    const SoundBoard *board = p_selector.boardAt(p_index);
    ProjectBoard result;
    result.name = p_selector.boardName(p_index);
    result.rows = board->rowCount();
    result.columns = board->columnCount();
    result.color = p_selector.boardTabColor(p_index);
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            const pad *p = board->padAt(r, c);
            if (!p)
                continue;
            // A pad without media is stored too, so its colour, key and loop are kept.
            ProjectButton button;
            button.row = r;
            button.column = c;
            button.filePath = p->filePath();
            button.color = p->color();
            button.shortcutKey = p->shortcutKey();
            button.loop = p->isLoopEnabled();
            button.cue = p->cueSettings();
            result.buttons.append(button);
        }
    }
    result.playlists = board->playlists();
    captureEntryCues(*board, result.playlists);
    return result;
}

// An entry keeps the cue of the pad it was taken from while that pad still holds its file.
void ProjectBoards::captureEntryCues(const SoundBoard &p_board, QList<BoardPlaylist> &p_playlists)
{
    for (BoardPlaylist &playlist : p_playlists) {
        for (PlaylistEntry &entry : playlist.entries) {
            const pad *p = p_board.padAt(entry.row, entry.column);
            if (p && p->filePath() == entry.filePath)
                entry.cue = p->cueSettings();
        }
    }
}

void ProjectBoards::apply(const ProjectDocument &p_document, BoardSelector &p_selector,
                          const BoardPreparation &p_prepare)
{
    qDebug() << "[PROJECT] replacing" << p_selector.boardCount() << "boards with" << p_document.boards.size();
    p_selector.removeAllBoards();
    // The last board's colour, because that board is the one shown once all are added.
    if (!p_document.boards.isEmpty())
        p_selector.preparePaneBorder(p_document.boards.last().color);
    for (const ProjectBoard &board : p_document.boards)
        applyBoard(board, p_selector, p_prepare);
    // As each board was shown when it was added: the last one is current.
    p_selector.showBoard(p_selector.boardCount() - 1);
}

void ProjectBoards::applyBoard(const ProjectBoard &p_board, BoardSelector &p_selector,
                               const BoardPreparation &p_prepare)
{
    SoundBoard *board = p_selector.appendBoard(p_board.name, p_board.color);
    // The default argument is an empty std::function, which would throw if called.
    if (p_prepare)
        p_prepare(board);
    // Has to come before the padAt calls: a button whose cell does not exist yet would be dropped.
    board->ensureGridSize(p_board.rows, p_board.columns);
    for (const ProjectButton &button : p_board.buttons) {
        pad *p = board->padAt(button.row, button.column);
        if (!p) {
            qDebug() << "[PROJECT] button outside the grid ignored:" << button.row + 1 << button.column + 1;
            continue;
        }
        // An empty path, an invalid colour and Qt::Key_unknown mean that nothing was stored, so
        // those setters are skipped; loop and cue are set in any case.
        if (!button.filePath.isEmpty())
            p->setMedia(button.filePath);
        if (button.color.isValid())
            p->setColor(button.color);
        if (button.shortcutKey != Qt::Key_unknown)
            p->setShortcutKey(button.shortcutKey);
        p->setLoopEnabled(button.loop);
        p->setCueSettings(button.cue);
    }
    // A copy, since the document is const. The lookups below read the pads, so they must follow
    // the loop that sets the pads' keys and loops.
    QList<BoardPlaylist> playlists = p_board.playlists;
    for (int index : p_board.playlistsWithoutSettings) {
        if (index < 0 || index >= playlists.size())
            continue;
        playlists[index].shortcutKey = board->firstEntryPadShortcut(playlists.at(index));
        playlists[index].loop = board->anyEntryPadLoops(playlists.at(index));
        qDebug() << "[PROJECT] playlist" << index + 1 << "takes key and loop from its pads:"
                 << playlists.at(index).shortcutKey << playlists.at(index).loop;
    }
    board->setPlaylists(playlists);
}
