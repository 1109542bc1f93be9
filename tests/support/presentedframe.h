#pragma once

#include <QColor>
#include <QImage>

class ProgramThread;

// What the program thread last presented into its output window, read back
// from the window on the program thread; a null image when nothing can be read.
QImage presentedFrame(ProgramThread *p_program);
// The centre pixel of that frame, or an invalid colour.
QColor presentedCentre(ProgramThread *p_program);
// Every channel within p_tolerance of p_expected.
bool nearColour(const QColor &p_actual, const QColor &p_expected, int p_tolerance = 12);
