/*
 * Finds and parses the head of an HTTP request, strictly. endIn() tells where the head ends in a
 * buffer; parse() takes the text up to and including the blank line, checks its raw bytes with
 * wireFault(), then reads the request line and each header field. The first fault ends the parse
 * with a message, and p_head may then be partly filled.
 */
#include "remote/remotehttphead.h"

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

bool isTokenChar(char p_c)
{
    return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(p_c);
}

bool isToken(const QByteArray &p_text)
{
    return !p_text.isEmpty() && std::all_of(p_text.begin(), p_text.end(), isTokenChar);
}

bool isDigits(const QByteArray &p_text)
{
    // At most 15 digits always fit a 64-bit integer, so toLongLong() in parse() cannot overflow.
    // Signs and blanks are refused too.
    return !p_text.isEmpty() && p_text.size() <= 15
           && std::all_of(p_text.begin(), p_text.end(), [](char p_c) { return p_c >= '0' && p_c <= '9'; });
}

// Optional white space around a field value: spaces and tabs only.
QByteArray stripBlanks(const QByteArray &p_text)
{
    qsizetype begin = 0;
    qsizetype end = p_text.size();
    while (begin < end && (p_text.at(begin) == ' ' || p_text.at(begin) == '\t'))
        ++begin;
    while (end > begin && (p_text.at(end - 1) == ' ' || p_text.at(end - 1) == '\t'))
        --end;
    return p_text.mid(begin, end - begin);
}

} // namespace

// Returns the offset just past the blank line, or -1 while it has not arrived: "A\r\n\r\n" gives
// 5. Bare line feeds also end a head, so that wireFault() can refuse it instead of the reader
// waiting for more.
qsizetype RemoteHttpHead::endIn(const QByteArray &p_buffer)
{
    for (qsizetype i = p_buffer.indexOf('\n'); i >= 0; i = p_buffer.indexOf('\n', i + 1)) {
        if (p_buffer.mid(i + 1, 1) == "\n")
            return i + 2;
        if (p_buffer.mid(i + 1, 2) == kLineEnd)
            return i + 3;
    }
    return -1;
}

QString RemoteHttpHead::wireFault(const QByteArray &p_bytes)
{
    for (qsizetype i = 0; i < p_bytes.size(); ++i) {
        const uchar c = uchar(p_bytes.at(i));
        if (c == '\n' && (i == 0 || p_bytes.at(i - 1) != '\r'))
            return tr("a line of the request head ends in a bare line feed");
        // A carriage return as the last byte passes, since its line feed may still be to come.
        if (c == '\r' && i + 1 < p_bytes.size() && p_bytes.at(i + 1) != '\n')
            return tr("a bare carriage return in the request head");
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return tr("a control character in the request head");
    }
    return QString();
}

// Pass a head with no fields: addField() would take leftovers for duplicates.
bool RemoteHttpHead::parse(const QByteArray &p_text, RemoteHttpHead &p_head, QString &p_error)
{
    p_error = wireFault(p_text);
    if (!p_error.isEmpty())
        return false;
    const QByteArray blankLine = kLineEnd + kLineEnd;
    if (!p_text.endsWith(blankLine)) {
        p_error = tr("the request head does not end in an empty line");
        return false;
    }
    // Splitting at the line feed leaves a carriage return on every line but the last, whose ending
    // went with the blank line. So "GET / HTTP/1.1\r" is chopped by one and a final "Host: a" is
    // not.
    const QList<QByteArray> lines = p_text.left(p_text.size() - blankLine.size()).split('\n');
    if (!parseRequestLine(lines.value(0).chopped(lines.size() > 1 ? 1 : 0), p_head)) {
        p_error = tr("malformed request line");
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        p_error = addField(i + 1 < lines.size() ? line.chopped(1) : line, p_head);
        if (!p_error.isEmpty())
            return false;
    }
    if (p_head.fields.contains("content-length")) {
        const QByteArray length = p_head.fields.value("content-length");
        if (!isDigits(length)) {
            p_error = tr("malformed Content-Length");
            return false;
        }
        p_head.contentLength = length.toLongLong();
    }
    return true;
}

// METHOD SP /target SP HTTP/1.x, single spaces, nothing else.
bool RemoteHttpHead::parseRequestLine(const QByteArray &p_line, RemoteHttpHead &p_head)
{
    const QList<QByteArray> parts = p_line.split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/')
        || (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0"))
        return false;
    p_head.method = parts.at(0);
    p_head.url = QUrl::fromEncoded(parts.at(1));
    return p_head.url.isValid();
}

// Returns an empty string on success. Names are stored in lower case, so "Host" and "host" count
// as duplicates; refusing repeats leaves one value per name.
QString RemoteHttpHead::addField(const QByteArray &p_line, RemoteHttpHead &p_head)
{
    if (p_line.startsWith(' ') || p_line.startsWith('\t'))
        return tr("a folded header line");
    const qsizetype colon = p_line.indexOf(':');
    const QByteArray name = p_line.left(colon).toLower();
    // Rejects a missing colon, an empty name and a blank before the colon, as in "Host : a".
    if (colon <= 0 || !isToken(name))
        return tr("malformed header line");
    if (p_head.fields.contains(name))
        return tr("two %1 header fields").arg(QString::fromLatin1(name));
    p_head.fields.insert(name, stripBlanks(p_line.mid(colon + 1)));
    return QString();
}
