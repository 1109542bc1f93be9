/*
 * Starts ffprobe and ffmpeg as child processes and turns what they print into values a test can
 * compare: stream properties, frame colours, or whether a decode succeeded. These calls share one
 * blocking helper that hands back standard output, which is then parsed as JSON or cut into raw
 * pixels. The port functions work apart from that, by briefly binding sockets on the loopback.
 * Nothing is kept between calls.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

// What FFmpeg's own tools see in a stream or a file.
namespace StreamProbe {

// The defaults double as "not found": an empty codec name means the file has no stream of that
// kind or could not be probed.
struct Streams
{
    QString videoCodec;
    int width = 0;
    int height = 0;
    // Kept as the fraction ffprobe prints, such as 25/1.
    QString frameRate;
    double videoStart = 0.0;
    QString audioCodec;
    int sampleRate = 0;
    double audioStart = 0.0;
    // Stays negative when the container reports no duration, which keeps that case apart from a
    // length of zero.
    double duration = -1.0;
};

inline bool toolsExist()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// Blocks the calling thread for up to two minutes. The two output channels stay separate, so error
// messages never mix with the JSON or pixel data returned.
inline QByteArray run(const QString &p_program, const QStringList &p_arguments, int *p_exitCode = nullptr,
                      QByteArray *p_errors = nullptr)
{
    QProcess process;
    process.start(p_program, p_arguments);
    process.waitForFinished(120000);
    // A crashed process has no meaningful exit code, so -1 stands in for it.
    if (p_exitCode)
        *p_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (p_errors)
        *p_errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

inline Streams probe(const QString &p_path)
{
    const QByteArray json = run(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
                                                "start_time:format=duration"),
                                 QStringLiteral("-of"), QStringLiteral("json"), p_path});
    // Output that is not JSON gives an empty object here, so the loop finds no streams and the
    // defaults are returned.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Streams found;
    // With several streams of one kind, the last one wins.
    for (const QJsonValue &each : root.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = each.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() == QLatin1String("video")) {
            found.videoCodec = stream.value(QLatin1String("codec_name")).toString();
            found.width = stream.value(QLatin1String("width")).toInt();
            found.height = stream.value(QLatin1String("height")).toInt();
            found.frameRate = stream.value(QLatin1String("r_frame_rate")).toString();
            found.videoStart = stream.value(QLatin1String("start_time")).toString().toDouble();
        } else if (stream.value(QLatin1String("codec_type")).toString() == QLatin1String("audio")) {
            found.audioCodec = stream.value(QLatin1String("codec_name")).toString();
            found.sampleRate = stream.value(QLatin1String("sample_rate")).toString().toInt();
            found.audioStart = stream.value(QLatin1String("start_time")).toString().toDouble();
        }
    }
    const QString duration = root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString();
    if (!duration.isEmpty())
        found.duration = duration.toDouble();
    return found;
}

// The colour at the middle of each decoded picture, in order.
inline QList<QColor> frameColours(const QString &p_path)
{
    // Scaling to 4x4 makes every picture the same small size, whatever the source resolution, and
    // blends neighbouring pixels.
    const QByteArray raw = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), p_path,
                                QStringLiteral("-an"), QStringLiteral("-vf"), QStringLiteral("scale=4:4"),
                                QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("rgb24"), QStringLiteral("-")});
    QList<QColor> colours;
    const int frameBytes = 4 * 4 * 3;
    // A trailing partial picture is dropped: 100 bytes give two colours, at 0 and 48, and the last
    // 4 bytes are ignored.
    for (int at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        // Row 1, column 1 of the 4x4 picture: pixel 5, so 15 bytes in.
        const auto *p = reinterpret_cast<const unsigned char *>(raw.constData()) + at + (1 * 4 + 1) * 3;
        colours.append(QColor(p[0], p[1], p[2]));
    }
    return colours;
}

// Decodes the whole file; true when FFmpeg reads it without an error.
inline bool plays(const QString &p_path, QByteArray *p_errors)
{
    int exitCode = -1;
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), p_path, QStringLiteral("-f"),
         QStringLiteral("null"), QStringLiteral("-")},
        &exitCode, p_errors);
    return exitCode == 0;
}

// The limit is inclusive and applies to each channel alone: with the default, an expected 255
// accepts 215 but not 214.
inline bool near(const QColor &p_colour, const QColor &p_expected, int p_fuzz = 40)
{
    return std::abs(p_colour.red() - p_expected.red()) <= p_fuzz
        && std::abs(p_colour.green() - p_expected.green()) <= p_fuzz
        && std::abs(p_colour.blue() - p_expected.blue()) <= p_fuzz;
}

// A UDP port nobody holds now.
inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// The system picks the port, and the server closes on return, so the number is not reserved: bind
// it soon.
inline quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// True once someone holds p_port on the loopback.
inline bool udpPortTaken(quint16 p_port)
{
    QUdpSocket socket;
    return !socket.bind(QHostAddress::LocalHost, p_port);
}

} // namespace StreamProbe
