/*
 * Maps a display text to an adaptation mode and works out where the picture lies in the output.
 * The selector's list and modeOf() call the same tr() functions, so they agree within one
 * language. renderRect() takes its size from renderSize() and only adds the centring.
 */
#include "playout/outputadaptation.h"

#include <cmath>

namespace {

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double p_value)
{
    return int(std::round(p_value));
}

} // namespace

QString OutputAdaptation::directIoText()
{
    return tr("Direct I/O — no sizing or framing");
}

QString OutputAdaptation::fitToOutputText()
{
    return tr("Fit to Output");
}

QString OutputAdaptation::adaptHorizontallyText()
{
    return tr("Adapt horizontally");
}

QString OutputAdaptation::adaptVerticallyText()
{
    return tr("Adapt vertically");
}

QStringList OutputAdaptation::offeredTexts()
{
    return {directIoText(), fitToOutputText(), adaptHorizontallyText(), adaptVerticallyText()};
}

OutputAdaptation::Mode OutputAdaptation::modeOf(const QString &p_text)
{
    // The older names are stored in projects as they were written.
    if (p_text == directIoText() || p_text == QLatin1String("I/O Equal"))
        return DirectIo;
    if (p_text == fitToOutputText())
        return FitToOutput;
    if (p_text == adaptHorizontallyText() || p_text == QLatin1String("Extend horizontally"))
        return AdaptHorizontally;
    if (p_text == adaptVerticallyText() || p_text == QLatin1String("Extend vertically"))
        return AdaptVertically;
    return Unknown;
}

QSize OutputAdaptation::renderSize(Mode p_mode, const QSize &p_input, const QSize &p_output)
{
    // QSize::isEmpty() is true as soon as one side is zero or negative, so the divisions by iw and
    // ih below never meet a zero.
    if (p_input.isEmpty() || p_output.isEmpty())
        return QSize();
    const double iw = p_input.width(), ih = p_input.height();
    const double ow = p_output.width(), oh = p_output.height();
    switch (p_mode) {
    case DirectIo:
        return p_input;
    case FitToOutput:
        return p_output;
    case AdaptHorizontally:
        // The width fills the output and the height keeps the picture's shape: 1440x1080 on
        // 1920x1080 gives 1920 * 1080 / 1440 = 1440 rows.
        return QSize(p_output.width(), roundHalfAway(ow * ih / iw));
    case AdaptVertically:
        return QSize(roundHalfAway(oh * iw / ih), p_output.height());
    case Unknown:
        break;
    }
    return QSize();
}

QRectF OutputAdaptation::renderRect(Mode p_mode, const QSize &p_input, const QSize &p_output)
{
    const QSize render = renderSize(p_mode, p_input, p_output);
    // Also catches a very flat picture whose computed side rounded to 0.
    if (render.isEmpty())
        return QRectF();
    // Negative offsets are the crop: 1440 rows on a 1080-row output give y0 = -180.
    const double x0 = (double(p_output.width()) - render.width()) / 2.0;
    const double y0 = (double(p_output.height()) - render.height()) / 2.0;
    return QRectF(x0, y0, render.width(), render.height());
}
