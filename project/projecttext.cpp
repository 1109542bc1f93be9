/*
 * Turns text into a form XML 1.0 can store and back again without loss. needsEscape() decides unit
 * by unit, escape() replaces what it reports, and unescape() undoes exactly that replacement. Text
 * with nothing to replace comes back as it was.
 */
#include "project/projecttext.h"

namespace {

constexpr char16_t Introducer = 0xE000;
constexpr int HexDigits = 4;

bool holdableControl(char16_t p_unit)
{
    return p_unit == u'\t' || p_unit == u'\n' || p_unit == u'\r';
}

// The four strict hex digits at p_from as a UTF-16 unit; -1 when there are none.
int hexUnit(const QString &p_text, qsizetype p_from)
{
    if (p_from + HexDigits > p_text.size())
        return -1;
    int unit = 0;
    for (qsizetype i = p_from; i < p_from + HexDigits; ++i) {
        const char16_t c = p_text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return -1;
        // Each digit shifts the earlier ones up: "001B" gives 0, 0, 1 and then 1 * 16 + 11 = 27.
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

bool ProjectText::needsEscape(const QString &p_text, qsizetype p_index)
{
    const char16_t unit = p_text.at(p_index).unicode();
    if (unit == Introducer || unit == 0xFFFE || unit == 0xFFFF)
        return true;
    if (unit < 0x20)
        return !holdableControl(unit);
    // The halves of a proper pair stay as they are; a high half is escaped when no low half
    // follows, also at the end of the text.
    if (QChar::isHighSurrogate(unit))
        return p_index + 1 >= p_text.size() || !p_text.at(p_index + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(unit))
        return p_index == 0 || !p_text.at(p_index - 1).isHighSurrogate();
    return false;
}

QString ProjectText::escape(const QString &p_text)
{
    qsizetype i = 0;
    while (i < p_text.size() && !needsEscape(p_text, i))
        ++i;
    if (i == p_text.size())
        return p_text;
    QString result = p_text.left(i);
    for (; i < p_text.size(); ++i) {
        if (!needsEscape(p_text, i)) {
            result += p_text.at(i);
            continue;
        }
        result += QChar(Introducer);
        // hexUnit() takes exactly four digits and only upper-case letters, hence the zero padding
        // and toUpper().
        result += QStringLiteral("%1").arg(int(p_text.at(i).unicode()), HexDigits, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString ProjectText::unescape(const QString &p_text)
{
    if (!p_text.contains(QChar(Introducer)))
        return p_text;
    QString result;
    result.reserve(p_text.size());
    for (qsizetype i = 0; i < p_text.size(); ++i) {
        const int unit = p_text.at(i).unicode() == Introducer ? hexUnit(p_text, i + 1) : -1;
        if (unit < 0) {
            result += p_text.at(i);
            continue;
        }
        result += QChar(char16_t(unit));
        // Skips the digits just read, and they are not looked at again: U+E000 "E0000007" yields
        // U+E000 and then the plain text "0007".
        i += HexDigits;
    }
    return result;
}
