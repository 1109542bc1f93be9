/*
 * Splits a log line into timestamp, type and action, then derives its colour tone and whether it
 * is an on-air line. parseLine undoes the escaping before it calls toneOf and isOnAirAction, so
 * both judge the original text. The functions keep no changing state between calls, which lets
 * PlayLogReader parse on its worker thread.
 */
#include "playlogparser.h"

#include "playlog.h"

#include <QStringList>

namespace {
bool containsAny(const QString &p_text, std::initializer_list<const char *> p_words)
{
    for (const char *word : p_words) {
        if (p_text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Lines that share a type word share its text, so a long log keeps one copy.
QString sharedType(const QString &p_type)
{
    // QString shares its data, so returning one of these adds a reference and the freshly parsed
    // copy is freed.
    static const QString info = QStringLiteral("[Info]");
    static const QString warning = QStringLiteral("[Warning]");
    if (p_type == info)
        return info;
    if (p_type == warning)
        return warning;
    return p_type;
}
} // namespace

bool PlayLogParser::parseLine(const QString &p_line, PlayLogEntry *p_entry)
{
    if (p_line.trimmed().isEmpty())
        return false;
    // The fields are views into p_line, so splitting copies no text.
    const QList<QStringView> fields = QStringView(p_line).split(QLatin1Char('\t'));
    if (fields.size() < 3)
        return false;

    // The action runs from the third field to the end of the line, so tabs inside it are kept: for
    // "a<TAB>b<TAB>c<TAB>d" it starts at index 4 and is "c<TAB>d".
    const qsizetype actionStart = fields.at(2).data() - p_line.data();
    // Trimming comes before unescaping, so a line feed at the end of the original text, stored as
    // two characters, is not trimmed away.
    p_entry->timestamp = unescapePlayLogText(fields.at(0).trimmed().toString());
    p_entry->type = sharedType(unescapePlayLogText(fields.at(1).trimmed().toString()));
    p_entry->action = unescapePlayLogText(QStringView(p_line).mid(actionStart).trimmed().toString());
    p_entry->tone = toneOf(p_entry->type, p_entry->action);
    p_entry->onAir = isOnAirAction(p_entry->action);
    return true;
}

PlayLogTone PlayLogParser::toneOf(const QString &p_type, const QString &p_action)
{
    if (p_type.contains(QLatin1String("hover"), Qt::CaseInsensitive) || containsAny(p_action, {"hover"}))
        return PlayLogTone::Hover;
    // The order of the tests matters because "PLAY" is matched anywhere and in any case. "TIME
    // BEFORE BEING PLAYED" and "Finished playing" both contain it, so they have to be tested
    // before the play rule.
    if (containsAny(p_action, {"TIME BEFORE BEING PLAYED"}))
        return PlayLogTone::PreIdentification;
    if (containsAny(p_action, {"STOP", "Stopped"}))
        return PlayLogTone::Stop;
    if (containsAny(p_action, {"Finished playing", "ENDED"}))
        return PlayLogTone::End;
    if (containsAny(p_action, {"Start playing", "PLAY"}))
        return PlayLogTone::Play;
    return PlayLogTone::Plain;
}

QColor PlayLogParser::colourOf(PlayLogTone p_tone)
{
    switch (p_tone) {
    case PlayLogTone::Hover:
        return QColor(0xFF, 0xFF, 0x00);
    case PlayLogTone::PreIdentification:
        return QColor(0xFF, 0xA5, 0x00);
    case PlayLogTone::Stop:
        return QColor(0xFF, 0x55, 0x55);
    case PlayLogTone::End:
        return QColor(0x55, 0x99, 0xFF);
    case PlayLogTone::Play:
        return QColor(0x55, 0xDD, 0x55);
    case PlayLogTone::Plain:
        break;
    }
    return QColor();
}

bool PlayLogParser::isOnAirAction(const QString &p_action)
{
    // The bar is part of the prefix, so Start playing "a" is not an on-air line although it gets
    // the play tone.
    for (const char *prefix : {"PLAYING |", "ENDED |", "STOPPED |"}) {
        if (p_action.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
