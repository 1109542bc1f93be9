/*
 * Remembers what was last put on the program and turns clicks, stops and end reports into signals
 * for the rest of the application. inputClick() stores the whole context and emits playing; later
 * reports are compared with that context, so one from an earlier pad or file is dropped. Stopping
 * or ending only raises a flag, and the context stays until the next click. Single pads end
 * through the deck reports or inputEnd(), playlists through playlistEnd(), with mediaId following
 * the entry on air.
 */
#include "universalcomponents.h"

#include <QDebug>

namespace {
// The cast to a plain pointer makes QDebug print just the address.
const void *addressOf(const pad *p_pad)
{
    return static_cast<const void *>(p_pad);
}
} // namespace

UniversalComponents::UniversalComponents(QObject *p_parent)
    : QObject(p_parent)
{
    registerMetaTypes();
}

// Qt needs these types registered by name before they can travel through queued connections.
void UniversalComponents::registerMetaTypes()
{
    qRegisterMetaType<UniversalSourceLabel>("UniversalSourceLabel");
    qRegisterMetaType<UniversalDeckScenario>("UniversalDeckScenario");
    qRegisterMetaType<UniversalDeckRouting>("UniversalDeckRouting");
    qRegisterMetaType<pad::MediaType>("pad::MediaType");
}

void UniversalComponents::inputClick(pad *p_source, const QString &p_mediaId,
                                     UniversalSourceLabel p_label,
                                     UniversalDeckScenario p_scenario,
                                     UniversalDeckRouting p_routing, qlonglong p_duration,
                                     pad::MediaType p_mediaType)
{
    // Emergency content arrives through the single-pad path.
    if (!p_source || (p_label != SinglePad && p_label != Playlist && p_label != Colorbars))
        return;

    // Stays true while playing is being delivered, so inputEnd() can drop an end that a slot
    // reports from inside it. Both report flags are cleared first, which makes the new pad the
    // program owner by the time the slots run.
    padClickActive = true;
    endReported = false;
    stopReported = false;
    source = p_source;
    mediaId = p_mediaId;
    label = p_label;
    scenario = p_scenario;
    routing = p_routing;
    duration = p_duration;
    mediaType = p_mediaType;

    qDebug() << ">>> UNIVERSAL INPUT CLICK" << "source =" << addressOf(source)
             << "mediaId =" << mediaId << "label =" << int(label) << "GPU flow =" << gpuFlow;

    emit playing(source.data(), mediaId, label, scenario, routing, duration, mediaType);
    padClickActive = false;
}

void UniversalComponents::inputStop()
{
    if (!source)
        return;

    qDebug() << ">>> UNIVERSAL INPUT STOP" << "padClickActive =" << padClickActive
             << "GPU flow =" << gpuFlow;
    // Raised before the signal, so slots that ask isProgramOwner() already get false.
    stopReported = true;
    emit stopped(source.data(), mediaId, label);
    padClickActive = false;
}

void UniversalComponents::playlistEnd(pad *p_source)
{
    if (p_source && p_source == source && label == Playlist) {
        // Passes the stored mediaId, which by now is the path of the last entry announced, so the
        // media check in inputEnd() holds.
        inputEnd(p_source, mediaId, Playlist);
        return;
    }
    qDebug() << ">>> UNIVERSAL PLAYLIST END IGNORED: context mismatch";
}

void UniversalComponents::inputEnd(pad *p_source, const QString &p_mediaId,
                                   UniversalSourceLabel p_label)
{
    if (!p_source)
        return;

    const bool sourceMatches = p_source == source;
    const bool mediaMatches = p_mediaId == mediaId;
    const bool labelMatches = p_label == label;
    // All three parts must match, and one click ends here once. The same pad restarted with
    // another file therefore ignores the old file's end.
    if (endReported || !sourceMatches || !mediaMatches || !labelMatches) {
        qDebug() << ">>> UNIVERSAL INPUT END IGNORED" << "already ended =" << endReported
                 << "source matches =" << sourceMatches << "media matches =" << mediaMatches
                 << "label matches =" << labelMatches;
        return;
    }

    qDebug() << ">>> UNIVERSAL INPUT END" << "source =" << addressOf(p_source)
             << "mediaId =" << p_mediaId << "label =" << int(p_label)
             << "padClickActive =" << padClickActive;
    // An end reported while playing() is still being delivered is dropped.
    if (padClickActive)
        return;
    endReported = true;
    emit ended(p_source, p_mediaId, p_label);
}

void UniversalComponents::playlistEntryOnAir(pad *p_source, const QString &p_path)
{
    if (!p_source || p_source != source || label != Playlist)
        return;
    qDebug() << ">>> UNIVERSAL PLAYLIST ENTRY ON AIR" << "source =" << addressOf(source) << "path =" << p_path;
    // Moves the context from entry to entry, so stop and end signals name the file that was really
    // on air.
    mediaId = p_path;
    emit entryPlaying(p_source, p_path);
}

void UniversalComponents::playlistEntryEnded(pad *p_source, const QString &p_path)
{
    if (!p_source || p_source != source || label != Playlist)
        return;
    qDebug() << ">>> UNIVERSAL PLAYLIST ENTRY ENDED" << "source =" << addressOf(source) << "path =" << p_path;
    // mediaId is left on the entry that ended, because playlistEnd() still needs it after the last
    // one.
    emit entryEnded(p_source, p_path);
}

bool UniversalComponents::isPlaylistCrossfadeRouting() const
{
    return label == Playlist && scenario == PlaylistDecks && routing == DeckAB;
}

// A pad owns the program from its click until a stop or an accepted inputEnd(); a click on another
// pad takes ownership over at once.
bool UniversalComponents::isProgramOwner(const pad *p_pad) const
{
    return p_pad && source == p_pad && !stopReported && !endReported;
}

void UniversalComponents::onPlaybackDeckAFinished()
{
    deckFinished(">>> UNIVERSAL INPUT PLAYBACK DECK A FINISHED");
}

void UniversalComponents::onPlaybackDeckBFinished()
{
    deckFinished(">>> UNIVERSAL INPUT PLAYBACK DECK B FINISHED");
}

// Both decks share this path, since the deck that finished makes no difference to the context;
// only the log line tells them apart.
void UniversalComponents::deckFinished(const char *p_logLine)
{
    qDebug() << p_logLine << "mediaType =" << int(mediaType) << "mediaId =" << mediaId
             << "label =" << int(label);

    // Playlists end through playlistEnd(); still pictures never end by themselves.
    if (!source || label == Playlist)
        return;
    if ((label == SinglePad || label == Colorbars) && mediaType == pad::Image)
        return;
    emit ended(source.data(), mediaId, label);
}
