#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

// What the remote and MIDI tests share: free ports, the end of an HTTP
// response, and the play log read without its time stamps.
namespace RemoteWire {

// A port nobody listens on right now.
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A head and as much body as its Content-Length says.
inline bool isCompleteResponse(const QByteArray &p_received)
{
    const qsizetype headEnd = p_received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const qsizetype length = p_received.indexOf("Content-Length: ");
    const int bodySize = length < 0 ? 0 : p_received.mid(length + 16).split('\r').value(0).toInt();
    return p_received.size() >= headEnd + 4 + bodySize;
}

// Addresses and times differ between two windows; the words must not.
inline QString normalised(QString p_line)
{
    static const QRegularExpression address(QStringLiteral("0x[0-9a-fA-F]+"));
    static const QRegularExpression number(QStringLiteral("\\d+"));
    return p_line.replace(address, QStringLiteral("@")).replace(number, QStringLiteral("N"));
}

inline QString playLogPath(const QString &p_dataFolder)
{
    return p_dataFolder + QStringLiteral("/OrinexTaliverCoVideoPlayer.log");
}

inline qint64 playLogSize(const QString &p_dataFolder)
{
    return QFileInfo(playLogPath(p_dataFolder)).size();
}

// The lines after p_offset, without their time stamps, normalised.
inline QStringList playLogSince(const QString &p_dataFolder, qint64 p_offset)
{
    QFile file(playLogPath(p_dataFolder));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(p_offset))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << normalised(line.section(QLatin1Char('\t'), 1));
    return lines;
}

} // namespace RemoteWire
