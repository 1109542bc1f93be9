/*
 * Stores cue settings as XML attributes and reads them back. Writing leaves out an empty title,
 * zero numbers and the Hold end action; reading starts from a default PadCueSettings, turns
 * missing or malformed numbers into 0 and passes the result through bounded() before returning it.
 */
#include "project/projectcueattributes.h"

#include <QDebug>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

namespace {

// Shared by write and read: changing a name here makes the attribute in existing files go unread.
const QString TitleName = QStringLiteral("Title");
const QString InName = QStringLiteral("In");
const QString OutName = QStringLiteral("Out");
const QString FadeInName = QStringLiteral("FadeIn");
const QString FadeOutName = QStringLiteral("FadeOut");
const QString GainName = QStringLiteral("Gain");
const QString EndActionName = QStringLiteral("EndAction");

// Zero can be left out because number() returns 0 for a missing attribute.
void writeNumber(QXmlStreamWriter &p_xml, const QString &p_name, qint64 p_value)
{
    if (p_value != 0)
        p_xml.writeAttribute(p_name, QString::number(p_value));
}

// Base-10 integer; anything else (or nothing) is 0, as for every number of the file.
qint64 number(const QXmlStreamAttributes &p_attributes, const QString &p_name)
{
    bool ok = false;
    const qint64 value = p_attributes.value(p_name).toLongLong(&ok, 10);
    return ok ? value : 0;
}

// A value that fits 64 bits but not an int becomes 0 instead of wrapping: 3000000000 is above
// 2147483647, so it gives 0, not -1294967296.
int smallNumber(const QXmlStreamAttributes &p_attributes, const QString &p_name)
{
    const qint64 value = number(p_attributes, p_name);
    return value < INT_MIN || value > INT_MAX ? 0 : int(value);
}

} // namespace

// Call it after the element's start tag is written and before any text or child, while the writer
// still accepts attributes.
void ProjectCueAttributes::write(QXmlStreamWriter &p_xml, const PadCueSettings &p_cue)
{
    if (!p_cue.title.isEmpty())
        p_xml.writeAttribute(TitleName, p_cue.title);
    writeNumber(p_xml, InName, p_cue.inMs);
    writeNumber(p_xml, OutName, p_cue.outMs);
    writeNumber(p_xml, FadeInName, p_cue.fadeInMs);
    writeNumber(p_xml, FadeOutName, p_cue.fadeOutMs);
    writeNumber(p_xml, GainName, p_cue.gainTenthsDb);
    if (p_cue.endAction != PadCueSettings::EndAction::Hold)
        p_xml.writeAttribute(EndActionName, PadCueSettings::endActionText(p_cue.endAction));
}

PadCueSettings ProjectCueAttributes::read(const QXmlStreamAttributes &p_attributes)
{
    PadCueSettings cue;
    cue.title = p_attributes.value(TitleName).toString();
    cue.inMs = number(p_attributes, InName);
    cue.outMs = number(p_attributes, OutName);
    cue.fadeInMs = smallNumber(p_attributes, FadeInName);
    cue.fadeOutMs = smallNumber(p_attributes, FadeOutName);
    cue.gainTenthsDb = smallNumber(p_attributes, GainName);
    // Tested first so that a file without the attribute keeps the default end action and logs
    // nothing.
    if (p_attributes.hasAttribute(EndActionName)) {
        bool known = false;
        cue.endAction = PadCueSettings::endActionFromText(p_attributes.value(EndActionName).toString(), &known);
        if (!known)
            qDebug() << "[PROJECT FILE] unknown end action, holding:" << p_attributes.value(EndActionName);
    }
    // Done last, once all fields are read; the comparison serves only the log line.
    const PadCueSettings bounded = cue.bounded();
    if (bounded != cue)
        qDebug() << "[PROJECT FILE] cue settings out of range, bounded";
    return bounded;
}
