#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

class QDateTime;
class QSettings;

// One place the program goes to: a network stream or a recording to a file.
// Secrets (passphrase, stream key) are kept here and in the settings, never
// in a log line: describe() and urlForLog() leave them out.
struct StreamDestination
{
    enum Kind { Srt, Rtmp, Udp, File };
    enum SrtMode { Caller, Listener };
    enum Container { Mp4H264, MovH264, MovProRes };

    QString id;      // stable across saves, for the desk and the remote
    QString name;    // shown on the desk
    Kind kind = Srt;
    // SRT and UDP: host (listener: address to bind, empty for all) and port.
    QString host = QStringLiteral("127.0.0.1");
    int port = 9000;
    SrtMode srtMode = Caller;
    int latencyMs = 120;
    QString passphrase;
    // RTMP(S): server URL and stream key.
    QString url;
    QString streamKey;
    // File: folder, name pattern (%date%, %time%) and container.
    QString folder;
    QString namePattern = QStringLiteral("program_%date%_%time%");
    Container container = Mp4H264;
    int videoBitrateKbps = 6000;

    bool isNetwork() const { return kind != File; }
    // Empty when usable, otherwise what is wrong, for the operator.
    QString problem() const;
    // The address without secrets, and the kind, for logs and the desk.
    QString urlForLog() const;
    QString describe() const;
    // The FFmpeg URL to open, secrets in p_options only ("key=value" pairs).
    QString openUrl(const QDateTime &p_now, QList<QPair<QByteArray, QByteArray>> *p_options) const;
    // The file a recording started at p_now goes to.
    QString filePath(const QDateTime &p_now) const;
    // The muxer for this destination: "mpegts", "flv", "mp4" or "mov".
    QByteArray formatName() const;
    bool usesProRes() const { return kind == File && container == MovProRes; }

    static QString kindName(Kind p_kind);
    static QString newId();
};

// The destinations in the user settings, in the desk's order. The settings
// file stays readable by its owner only: the secrets are kept as the other
// settings are, in the user's configuration folder.
class StreamDestinations
{
public:
    static QList<StreamDestination> load(QSettings &p_settings);
    static void save(QSettings &p_settings, const QList<StreamDestination> &p_destinations);
};

Q_DECLARE_METATYPE(StreamDestination)
