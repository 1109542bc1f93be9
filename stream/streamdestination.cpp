/*
 * Checks, describes, opens and stores the places the program is sent to. problem() tests the
 * fields that the destination's kind uses; openUrl() and formatName() turn the same fields into
 * what FFmpeg needs and do not test them again, so problem() has to be empty first. urlForLog()
 * and describe() build the text for people, with no passphrase or stream key field in it. load()
 * and save() carry the list through one QSettings array, where enums are plain integers:
 * reordering an enum changes what saved settings mean.
 */
#include "stream/streamdestination.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrl>
#include <QUuid>

namespace {
const char *const GroupKey = "Stream/destinations";

QString tr(const char *p_text)
{
    return QCoreApplication::translate("StreamDestination", p_text);
}

QString hostPort(const QString &p_host, int p_port)
{
    // Colons inside the host mean an IPv6 literal; brackets keep them apart from the port's colon,
    // so a::b with 9000 gives [a::b]:9000. The host has to come without brackets.
    const QString host = p_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + p_host + QLatin1Char(']') : p_host;
    return host + QLatin1Char(':') + QString::number(p_port);
}
} // namespace

QString StreamDestination::kindName(Kind p_kind)
{
    switch (p_kind) {
    case Srt: return QStringLiteral("SRT");
    case Rtmp: return QStringLiteral("RTMP");
    case Udp: return QStringLiteral("UDP");
    case File: return QStringLiteral("File");
    }
    return QString();
}

QString StreamDestination::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

QString StreamDestination::problem() const
{
    switch (kind) {
    case Srt:
        // Only a caller needs a host: for a listener, openUrl() turns an empty one into the
        // address that binds all interfaces.
        if (srtMode == Caller && host.trimmed().isEmpty())
            return tr("An SRT caller needs the address of the listener.");
        if (port < 1 || port > 65535)
            return tr("The port must be between 1 and 65535.");
        if (latencyMs < 20 || latencyMs > 8000)
            return tr("The SRT latency must be between 20 and 8000 ms.");
        // Empty means no encryption and passes; a set passphrase of 9 characters fails, one of 10
        // passes.
        if (!passphrase.isEmpty() && (passphrase.size() < 10 || passphrase.size() > 79))
            return tr("An SRT passphrase has 10 to 79 characters.");
        return QString();
    case Udp:
        if (host.trimmed().isEmpty())
            return tr("UDP needs a destination address.");
        if (port < 1 || port > 65535)
            return tr("The port must be between 1 and 65535.");
        return QString();
    case Rtmp: {
        const QUrl parsed(url.trimmed());
        const QString scheme = parsed.scheme().toLower();
        // A URL can parse and carry the right scheme yet name no server, so the host is tested
        // separately.
        if (!parsed.isValid() || (scheme != QLatin1String("rtmp") && scheme != QLatin1String("rtmps"))
            || parsed.host().isEmpty())
            return tr("The server URL must start with rtmp:// or rtmps:// and name a server.");
        return QString();
    }
    case File:
        // QDir takes an empty path for the working directory, which exists, so the empty text has
        // to be caught first.
        if (folder.trimmed().isEmpty() || !QDir(folder).exists())
            return tr("The recording folder does not exist.");
        if (namePattern.trimmed().isEmpty() || namePattern.contains(QLatin1Char('/')))
            return tr("The file name pattern must be a plain name.");
        return QString();
    }
    return tr("Unknown destination kind.");
}

QString StreamDestination::urlForLog() const
{
    switch (kind) {
    case Srt:
        return QStringLiteral("srt://") + hostPort(host, port)
            + (srtMode == Listener ? QStringLiteral(" (listener)") : QStringLiteral(" (caller)"))
            + (passphrase.isEmpty() ? QString() : QStringLiteral(" encrypted"));
    case Udp:
        return QStringLiteral("udp://") + hostPort(host, port);
    case Rtmp:
        // The user part and the query can carry credentials, so both are dropped; the placeholder
        // shows only that a key is set.
        return QUrl(url.trimmed()).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
            + (streamKey.isEmpty() ? QString() : QStringLiteral("/<key>"));
    case File:
        return QDir(folder).filePath(namePattern);
    }
    return QString();
}

QString StreamDestination::describe() const
{
    return kindName(kind) + QLatin1Char(' ') + urlForLog();
}

QString StreamDestination::filePath(const QDateTime &p_now) const
{
    // The default pattern at 07:05:03 on 9 March 2024 gives program_2024-03-09_07-05-03.mp4. The
    // time uses dashes because Windows allows no colon in file names. To get the path that
    // openUrl() returned, pass the same p_now.
    QString name = namePattern;
    name.replace(QLatin1String("%date%"), p_now.toString(QStringLiteral("yyyy-MM-dd")));
    name.replace(QLatin1String("%time%"), p_now.toString(QStringLiteral("HH-mm-ss")));
    const QString suffix = container == Mp4H264 ? QStringLiteral(".mp4") : QStringLiteral(".mov");
    return QDir(folder).filePath(name + suffix);
}

QByteArray StreamDestination::formatName() const
{
    switch (kind) {
    case Srt:
    case Udp: return "mpegts";
    case Rtmp: return "flv";
    // Both MOV containers share one muxer; usesProRes() tells them apart.
    case File: return container == Mp4H264 ? "mp4" : "mov";
    }
    return QByteArray();
}

QString StreamDestination::openUrl(const QDateTime &p_now, QList<QPair<QByteArray, QByteArray>> *p_options) const
{
    switch (kind) {
    case Srt:
        // p_options must not be null; pairs are added after those already there. A latency of 120
        // ms goes out as 120000.
        p_options->append(qMakePair(QByteArray("mode"), QByteArray(srtMode == Listener ? "listener" : "caller")));
        // FFmpeg takes the SRT latency in microseconds.
        p_options->append(qMakePair(QByteArray("latency"), QByteArray::number(qint64(latencyMs) * 1000)));
        p_options->append(qMakePair(QByteArray("pkt_size"), QByteArray("1316")));
        if (!passphrase.isEmpty())
            p_options->append(qMakePair(QByteArray("passphrase"), passphrase.toUtf8()));
        return QStringLiteral("srt://")
            + hostPort(srtMode == Listener && host.isEmpty() ? QStringLiteral("0.0.0.0") : host, port);
    case Udp:
        p_options->append(qMakePair(QByteArray("pkt_size"), QByteArray("1316")));
        return QStringLiteral("udp://") + hostPort(host, port);
    case Rtmp: {
        QString full = url.trimmed();
        // The key becomes the last part of the path, and a slash is added only where none is: app
        // and app/ both give app/key. The returned URL therefore contains the key.
        if (!streamKey.isEmpty())
            full += (full.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + streamKey;
        return full;
    }
    case File:
        return filePath(p_now);
    }
    return QString();
}

QList<StreamDestination> StreamDestinations::load(QSettings &p_settings)
{
    QList<StreamDestination> loaded;
    const int count = p_settings.beginReadArray(QLatin1String(GroupKey));
    for (int each = 0; each < count; ++each) {
        p_settings.setArrayIndex(each);
        StreamDestination d;
        d.id = p_settings.value("id").toString();
        // An entry stored without an id gets a new one at each load until the list is saved.
        if (d.id.isEmpty())
            d.id = StreamDestination::newId();
        d.name = p_settings.value("name").toString();
        // Clamped before the cast so that the switches above meet a known kind: a stored 7 becomes
        // File, and text that is no number reads as 0, Srt.
        d.kind = StreamDestination::Kind(qBound(0, p_settings.value("kind").toInt(), int(StreamDestination::File)));
        // Passing the field itself as the fallback keeps the struct's default when the key is
        // absent.
        d.host = p_settings.value("host", d.host).toString();
        d.port = p_settings.value("port", d.port).toInt();
        d.srtMode = p_settings.value("srtMode").toInt() == 1 ? StreamDestination::Listener : StreamDestination::Caller;
        d.latencyMs = p_settings.value("latencyMs", d.latencyMs).toInt();
        d.passphrase = p_settings.value("passphrase").toString();
        d.url = p_settings.value("url").toString();
        d.streamKey = p_settings.value("streamKey").toString();
        d.folder = p_settings.value("folder").toString();
        d.namePattern = p_settings.value("namePattern", d.namePattern).toString();
        d.container = StreamDestination::Container(
            qBound(0, p_settings.value("container").toInt(), int(StreamDestination::MovProRes)));
        // A stored 50 becomes 200. The default applies only to a missing key; unreadable text
        // reads as 0 and also ends at 200.
        d.videoBitrateKbps = qBound(200, p_settings.value("videoBitrateKbps", d.videoBitrateKbps).toInt(), 100000);
        loaded.append(d);
    }
    p_settings.endArray();
    qDebug() << "STREAM: destinations loaded =" << loaded.size();
    return loaded;
}

void StreamDestinations::save(QSettings &p_settings, const QList<StreamDestination> &p_destinations)
{
    // Without this, saving two entries over three would leave the third, with its secrets, in the
    // file.
    p_settings.remove(QLatin1String(GroupKey));
    p_settings.beginWriteArray(QLatin1String(GroupKey), int(p_destinations.size()));
    for (int each = 0; each < p_destinations.size(); ++each) {
        const StreamDestination &d = p_destinations.at(each);
        p_settings.setArrayIndex(each);
        p_settings.setValue("id", d.id);
        p_settings.setValue("name", d.name);
        p_settings.setValue("kind", int(d.kind));
        p_settings.setValue("host", d.host);
        p_settings.setValue("port", d.port);
        p_settings.setValue("srtMode", int(d.srtMode));
        p_settings.setValue("latencyMs", d.latencyMs);
        p_settings.setValue("passphrase", d.passphrase);
        p_settings.setValue("url", d.url);
        p_settings.setValue("streamKey", d.streamKey);
        p_settings.setValue("folder", d.folder);
        p_settings.setValue("namePattern", d.namePattern);
        p_settings.setValue("container", int(d.container));
        p_settings.setValue("videoBitrateKbps", d.videoBitrateKbps);
    }
    p_settings.endArray();
    // Written out now so that the file exists when its permissions are set below. Settings kept
    // elsewhere, such as in the registry, fail the exists() test and are left alone.
    p_settings.sync();
    // The file holds secrets: only its owner reads it.
    if (QFile::exists(p_settings.fileName()))
        QFile::setPermissions(p_settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qDebug() << "STREAM: destinations saved =" << p_destinations.size();
}
