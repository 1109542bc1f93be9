/*
 * Derives playing times, gain and the deck's PlayRange from a pad's stored settings. An out point
 * of 0 or less means the end of the file throughout, and a file length of 0 or less means unknown.
 */
#include "playout/padcuesettings.h"

#include <QtMath>

qint64 PadCueSettings::effectiveOutMs(qint64 p_fileMs) const
{
    if (outMs <= 0)
        return p_fileMs;
    // An out point of 8000 in a 5000 ms file gives 5000; with the length unknown it stays 8000.
    return p_fileMs > 0 ? qMin(outMs, p_fileMs) : outMs;
}

qint64 PadCueSettings::playedDurationMs(qint64 p_fileMs) const
{
    if (p_fileMs <= 0 && outMs <= 0)
        return p_fileMs;
    // In 2000 and out 8000 in a 5000 ms file play 3000 ms; an in point past the end gives 0.
    return qMax<qint64>(0, effectiveOutMs(p_fileMs) - inMs);
}

double PadCueSettings::linearGain() const
{
    // Amplitude, not power: -60 tenths are -6 dB, a factor of about 0.5.
    return qPow(10.0, gainDb() / 20.0);
}

PadCueSettings PadCueSettings::bounded() const
{
    PadCueSettings result = *this;
    result.inMs = qMax<qint64>(0, inMs);
    result.outMs = qMax<qint64>(0, outMs);
    // Compared after both were raised to 0; in 4000 with out 3000 then plays to the end.
    if (result.outMs > 0 && result.outMs <= result.inMs)
        result.outMs = 0;
    result.fadeInMs = qBound(0, fadeInMs, MaxFadeMs);
    result.fadeOutMs = qBound(0, fadeOutMs, MaxFadeMs);
    result.gainTenthsDb = qBound(MinGainTenthsDb, gainTenthsDb, MaxGainTenthsDb);
    return result;
}

QString PadCueSettings::endActionText(EndAction p_action)
{
    return p_action == EndAction::Black ? QStringLiteral("Black") : QStringLiteral("Hold");
}

PadCueSettings::EndAction PadCueSettings::endActionFromText(const QString &p_text, bool *p_ok)
{
    const bool black = p_text == QLatin1String("Black");
    if (p_ok)
        *p_ok = black || p_text == QLatin1String("Hold");
    // Unknown text yields Hold, so only p_ok tells it from a real "Hold".
    return black ? EndAction::Black : EndAction::Hold;
}

bool PadCueSettings::operator==(const PadCueSettings &p_other) const
{
    // isDefault() relies on this comparison, so a new field has to be added here too.
    return title == p_other.title && inMs == p_other.inMs && outMs == p_other.outMs
        && fadeInMs == p_other.fadeInMs && fadeOutMs == p_other.fadeOutMs
        && gainTenthsDb == p_other.gainTenthsDb && endAction == p_other.endAction;
}

PlayRange PadCueSettings::playRange() const
{
    PlayRange range;
    range.inMs = qMax<qint64>(0, inMs);
    range.outMs = outMs > range.inMs ? outMs : 0;
    range.fadeInMs = qMax(0, fadeInMs);
    range.fadeOutMs = qMax(0, fadeOutMs);
    range.blackAtEnd = endAction == EndAction::Black;
    return range;
}
