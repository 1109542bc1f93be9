/*
 * Turns the announcements of UniversalComponents into play-log lines of the form event | source
 * word | media. Each connection feeds one helper, which looks up the word and writes the line. A
 * playlist's starts and ends are logged entry by entry, its stop once as a whole.
 */
#include "playloglistener.h"

#include "log/playlog.h"
#include "cartwall/universalcomponents.h"

QString playLogSourceWord(int p_label)
{
    switch (p_label) {
    case SinglePad:
        return QStringLiteral("Single Pad");
    case Playlist:
        return QStringLiteral("Playlist");
    case Emergency:
        return QStringLiteral("Emergency");
    case Colorbars:
        return QStringLiteral("Colorbars");
    default:
        return QString();
    }
}

namespace {
void logAnnouncement(const char *p_event, UniversalSourceLabel p_label, const QString &p_mediaId)
{
    // The three-argument arg() fills all places in one pass, so a media id that contains %1 or %2
    // is written as it is.
    logInfo(QStringLiteral("%1 | %2 | %3")
                .arg(QLatin1String(p_event), playLogSourceWord(int(p_label)), p_mediaId));
}
} // namespace

// Call once per object: a second call connects the lambdas again and doubles every line.
void installPlayLogListener(UniversalComponents *p_components)
{
    if (!p_components)
        return;

    // A playlist is logged per entry as each goes on air, never under its first entry.
    QObject::connect(p_components, &UniversalComponents::playing, p_components,
                     [](pad *, const QString &p_mediaId, UniversalSourceLabel p_label) {
                         if (p_label != Playlist)
                             logAnnouncement("PLAYING", p_label, p_mediaId);
                     });
    QObject::connect(p_components, &UniversalComponents::entryPlaying, p_components,
                     [](pad *, const QString &p_path) { logAnnouncement("PLAYING", Playlist, p_path); });
    QObject::connect(p_components, &UniversalComponents::entryEnded, p_components,
                     [](pad *, const QString &p_path) { logAnnouncement("ENDED", Playlist, p_path); });
    // Playlists are not filtered out here, since no other connection logs their stop.
    QObject::connect(p_components, &UniversalComponents::stopped, p_components,
                     [](pad *, const QString &p_mediaId, UniversalSourceLabel p_label) {
                         logAnnouncement("STOPPED", p_label, p_mediaId);
                     });
    QObject::connect(p_components, &UniversalComponents::ended, p_components,
                     [](pad *, const QString &p_mediaId, UniversalSourceLabel p_label) {
                         if (p_label != Playlist)
                             logAnnouncement("ENDED", p_label, p_mediaId);
                     });
}
