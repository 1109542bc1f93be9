#pragma once

#include "project/projectdocument.h"

#include <functional>

class BoardSelector;
class SoundBoard;

// Moves a project between the board selector and its plain document form.
class ProjectBoards
{
public:
    // Runs on every board right after it was added, before its content.
    using BoardPreparation = std::function<void(SoundBoard *)>;

    static ProjectDocument capture(const BoardSelector &p_selector, const QString &p_name);
    // Replaces every board with the document's boards. Media that is missing
    // leaves its pad in the missing state; the rest still loads.
    static void apply(const ProjectDocument &p_document, BoardSelector &p_selector,
                      const BoardPreparation &p_prepare = {});

private:
    static ProjectBoard captureBoard(const BoardSelector &p_selector, int p_index);
    static void captureEntryCues(const SoundBoard &p_board, QList<BoardPlaylist> &p_playlists);
    static void applyBoard(const ProjectBoard &p_board, BoardSelector &p_selector,
                           const BoardPreparation &p_prepare);
};
