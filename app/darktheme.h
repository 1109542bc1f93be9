#pragma once

#include <QPalette>

// The application's dark look: the Fusion style with a dark palette.
class DarkTheme
{
public:
    static void applyDarkTheme();
    static QPalette palette();
};
