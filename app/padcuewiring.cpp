/*
 * Builds the pre-roll for hovered pads and ties it to both sides: the crossfader is given the cue
 * object, and the board selector's signals make it load or drop a file.
 */
#include "app/padcuewiring.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "playout/crossfader.h"
#include "playout/padcue.h"

#include <QAudioDevice>
#include <QDebug>
#include <QMediaDevices>

namespace PadCueWiring {

PadCue *create(BoardSelector *p_boards, Crossfader *p_crossfader, QObject *p_parent)
{
    if (!p_boards || !p_crossfader) {
        qDebug() << "PAD CUE: no boards or no program: hovered pads are not pre-rolled";
        return nullptr;
    }
    // The audio output check is made once, at creation; nothing here repeats it when devices
    // change.
    auto *cue = new PadCue(!QMediaDevices::audioOutputs().isEmpty(), p_parent);
    cue->followProgram(p_crossfader);
    p_crossfader->setPadCue(cue);
    // With the cue as context object, Qt ends the connection when it is destroyed, so the captured
    // pointer cannot dangle.
    QObject::connect(p_boards, &BoardSelector::padCueRequested, cue,
                     [cue](pad *p_pad, const QString &p_path) {
                         // Pre-rolled as the pad plays it: from its in point.
                         cue->cue(p_path, p_pad ? p_pad->cueSettings().playRange() : PlayRange());
                     });
    QObject::connect(p_boards, &BoardSelector::padCueDropped, cue, [cue](pad *, const QString &) { cue->drop(); });
    qDebug() << "PAD CUE: hovered pads are pre-rolled on a spare engine deck";
    return cue;
}

} // namespace PadCueWiring
