#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What a controller's light shows of a pad, and the note velocity that shows
// it on each kind of controller.
class MidiFeedback
{
    Q_DECLARE_TR_FUNCTIONS(MidiFeedback)

public:
    enum State { Empty, Loaded, Cued, OnAir, Ended, Emergency };
    enum Profile {
        // Lit or dark: any controller with one-colour keys.
        OnOff,
        // Grids whose velocity picks one of 128 palette colours.
        PaletteGrid,
        // Grids with red, amber and green keys in two brightnesses.
        ThreeColourGrid
    };

    static int velocity(Profile p_profile, State p_state);
    static QString profileWord(Profile p_profile);
    static Profile profileFromWord(const QString &p_word);
    static QString profileName(Profile p_profile);
    static QStringList profileWords();
    static QString stateWord(State p_state);
};
