#pragma once

#include <QCoreApplication>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

// The display adaptation between a picture and the output, passed around as
// its display text.
class OutputAdaptation
{
    Q_DECLARE_TR_FUNCTIONS(OutputAdaptation)

public:
    enum Mode { Unknown, DirectIo, FitToOutput, AdaptHorizontally, AdaptVertically };

    static QString directIoText();
    static QString fitToOutputText();
    static QString adaptHorizontallyText();
    static QString adaptVerticallyText();
    // The four offered in the selector, in its order.
    static QStringList offeredTexts();

    // The seven accepted texts; anything else is Unknown.
    static Mode modeOf(const QString &p_text);
    // Size of the picture inside the output; empty for Unknown.
    static QSize renderSize(Mode p_mode, const QSize &p_input, const QSize &p_output);
    // The render size centred in the output (half pixels allowed); larger
    // than the output means cropped symmetrically.
    static QRectF renderRect(Mode p_mode, const QSize &p_input, const QSize &p_output);
};
