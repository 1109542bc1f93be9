/*
 * Appends time-stamped lines to the play log, converts texts to and from their one-line form, and
 * turns playback signals into log lines. Everything written here passes through writePlayLog,
 * which opens and closes the file on each call, so no handle or buffered text is kept between
 * events. Announcements take the form "event | source | media id", which PlayStatistics::classify
 * later takes apart, so the words and bars must change in both places together.
 */
#include "playlog.h"

#include "app/datafolder.h"
#include "playout/universalcomponents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {
const char *const PlayLogFileName = "OrinexTaliverCoVideoPlayer.log";

// The character an escape pair "\\x" stands for; null when x makes no escape.
QChar escapedCharacter(QChar p_code)
{
    switch (p_code.unicode()) {
    case 'n':
        return QLatin1Char('\n');
    case 'r':
        return QLatin1Char('\r');
    case '\\':
        return QLatin1Char('\\');
    default:
        return QChar();
    }
}
} // namespace

QString playLogFilePath()
{
    return DataFolder::filePath(QString::fromLatin1(PlayLogFileName));
}

void writePlayLog(const QString &p_type, const QString &p_text)
{
    // mkpath also succeeds when the folder already exists; without it the first line on a new
    // system would have no folder to go into.
    if (!QDir().mkpath(DataFolder::path()))
        return;

    QFile file(playLogFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;

    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&file);
    out << QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
        << '\t' << '[' << escapePlayLogText(p_type) << ']' << '\t' << escapePlayLogText(p_text) << '\n';
}

QString escapePlayLogText(const QString &p_text)
{
    QString escaped;
    escaped.reserve(p_text.size());
    for (const QChar c : p_text) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString unescapePlayLogText(const QString &p_text)
{
    QString text;
    text.reserve(p_text.size());
    // Reading left to right and taking each pair whole keeps an escaped backslash apart from the
    // letter after it: the four characters a\\n become the three characters a\n, not a line feed.
    for (qsizetype i = 0; i < p_text.size(); ++i) {
        const QChar c = p_text.at(i);
        const bool pair = c == QLatin1Char('\\') && i + 1 < p_text.size();
        const QChar meant = pair ? escapedCharacter(p_text.at(i + 1)) : QChar();
        // A lone backslash (written before lines were escaped) stays as it is.
        if (meant.isNull()) {
            text += c;
            continue;
        }
        text += meant;
        ++i;
    }
    return text;
}

void logInfo(const QString &p_text)
{
    writePlayLog(QStringLiteral("Info"), p_text);
}

void logWarning(const QString &p_text)
{
    writePlayLog(QStringLiteral("Warning"), p_text);
}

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
    // An unknown label gives an empty source field; both bars are still written, so the media id
    // stays in third place.
    default:
        return QString();
    }
}

namespace {
void logAnnouncement(const char *p_event, UniversalSourceLabel p_label, const QString &p_mediaId)
{
    // The three values go in with one arg() call, so a media id that itself contains "%1" or "%2"
    // is not substituted again.
    logInfo(QStringLiteral("%1 | %2 | %3")
                .arg(QLatin1String(p_event), playLogSourceWord(int(p_label)), p_mediaId));
}
} // namespace

// Call this once per object: a second call would connect the lambdas again and log each event
// twice. The connections end with p_components, which is both sender and context.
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
    // Stops are logged for playlists too, unlike playing and ended above and below, because no
    // per-entry signal connected here reports a stop.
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
