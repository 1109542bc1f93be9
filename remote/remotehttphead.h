#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QUrl>

// One HTTP/1.1 request head, read strictly. Qt's HTTP server is lenient: it
// takes a bare line feed for a line end and the first of two equal fields.
// A head that two readers could read differently is refused here, so what
// the gate checks is exactly what the server acts on.
class RemoteHttpHead
{
    Q_DECLARE_TR_FUNCTIONS(RemoteHttpHead)

public:
    QByteArray method;
    QUrl url;
    // Field names in lower case; each field at most once.
    QHash<QByteArray, QByteArray> fields;
    qint64 contentLength = 0;

    // Where a lenient reader sees the head end (the first empty line, with
    // CRLF or bare LF line ends): the offset just past it, or -1.
    static qsizetype endIn(const QByteArray &p_buffer);
    // The first thing in p_bytes (a head, complete or not) a strict reader
    // refuses at once: a bare LF or CR, a control character. Empty when none.
    static QString wireFault(const QByteArray &p_bytes);
    // Parses one complete head (up to and including the blank line).
    static bool parse(const QByteArray &p_text, RemoteHttpHead &p_head, QString &p_error);

private:
    static bool parseRequestLine(const QByteArray &p_line, RemoteHttpHead &p_head);
    static QString addField(const QByteArray &p_line, RemoteHttpHead &p_head);
};
