/*
 * Holds the pointers through which the playlist designer reaches its widgets; they are null until
 * setupUi() has run, and the Qt parents own what they point to.
 */
#pragma once

class PlaylistListWidget;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

// Widgets of the playlist designer (built in code, no .ui file).
struct PlaylistDesignerForm
{
    // Sizes panels[] and ends the loop in setupUi(), so both follow when it changes.
    static constexpr int PanelCount = 3;

    // Stored from index 0, although titles and object names count from 1.
    struct Panel
    {
        QFrame *container = nullptr;
        QPushButton *headerButton = nullptr;   // clear in panel 1, delete in 2 and 3
        QListWidget *availableList = nullptr;
        PlaylistListWidget *playlistList = nullptr;
        QSlider *crossfadeSlider = nullptr;
        QLabel *crossfadeValue = nullptr;
        QLabel *durationValue = nullptr;
    };

    QVBoxLayout *mainLayout = nullptr;
    QLabel *playlistInstruction = nullptr;
    Panel panels[PanelCount];
    QPushButton *addPlaylistButton = nullptr;
    QHBoxLayout *buttonLayout = nullptr;
    QPushButton *buttonOK = nullptr;
    QPushButton *buttonCancel = nullptr;

    void setupUi(QDialog *p_dialog);

private:
    // Needs mainLayout, so setupUi() creates that first.
    void setupPanel(QDialog *p_dialog, int p_number);
};
