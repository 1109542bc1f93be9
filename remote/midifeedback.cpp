#include "remote/midifeedback.h"

namespace {

// Velocities by state: empty, loaded, cued, on air, ended, emergency.
constexpr int kOnOff[] = {0, 0, 127, 127, 0, 127};
// Palette: off, dim white, yellow, red, dim blue, flashing-red slot.
constexpr int kPalette[] = {0, 1, 13, 5, 47, 72};
// Bits 0-1 red, 4-5 green, 12 keeps other buffers: off, green low, amber,
// red full, amber low, red full.
constexpr int kThreeColour[] = {12, 28, 63, 15, 29, 15};

} // namespace

int MidiFeedback::velocity(Profile p_profile, State p_state)
{
    switch (p_profile) {
    case PaletteGrid: return kPalette[p_state];
    case ThreeColourGrid: return kThreeColour[p_state];
    case OnOff: break;
    }
    return kOnOff[p_state];
}

QString MidiFeedback::profileWord(Profile p_profile)
{
    switch (p_profile) {
    case PaletteGrid: return QStringLiteral("palette");
    case ThreeColourGrid: return QStringLiteral("three-colour");
    case OnOff: break;
    }
    return QStringLiteral("on-off");
}

MidiFeedback::Profile MidiFeedback::profileFromWord(const QString &p_word)
{
    if (p_word == QLatin1String("palette"))
        return PaletteGrid;
    if (p_word == QLatin1String("three-colour"))
        return ThreeColourGrid;
    return OnOff;
}

QString MidiFeedback::profileName(Profile p_profile)
{
    switch (p_profile) {
    case PaletteGrid: return tr("Colour grid (palette velocities)");
    case ThreeColourGrid: return tr("Red/amber/green grid");
    case OnOff: break;
    }
    return tr("Plain on/off");
}

QStringList MidiFeedback::profileWords()
{
    return {profileWord(OnOff), profileWord(PaletteGrid), profileWord(ThreeColourGrid)};
}

QString MidiFeedback::stateWord(State p_state)
{
    static const char *const words[] = {"empty", "loaded", "cued", "on air", "ended", "emergency"};
    return QLatin1String(words[p_state]);
}
