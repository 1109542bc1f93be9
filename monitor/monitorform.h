#pragma once

#include <QString>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;
class Vumeter;

// The widgets both monitors share: a title with a settings button, the level
// meter beside a 160 x 90 picture frame, a progress bar and two rows of
// timecodes and state. The monitor fills the picture frame itself.
class MonitorForm
{
public:
    static constexpr int PictureWidth = 160;
    static constexpr int PictureHeight = 90;

    // Builds the form into p_monitor; p_context is the translation context of its texts.
    void setupUi(QWidget *p_monitor, const char *p_context, const QString &p_title,
                 const QString &p_infoFrameStyle);

    // Keeps the picture at 160 x 90 and the meter at the picture's height.
    void fixPictureSize();
    // Shows the three timecode texts in their colours.
    void showTimecodes(const QString &p_duration, const QString &p_in, const QString &p_out);
    // Progress from 0 to 1, clamped and rounded to the bar's 0..1000.
    void setProgress(double p_fraction);
    // The state word in its colour; p_alertWord (the monitor's own warning
    // state) is orange, unknown words grey.
    void setStatus(const QString &p_text, const QString &p_alertWord);
    // "Hide progress bar", toggling the bar and renaming itself.
    QAction *addProgressBarToggle(QMenu *p_menu);
    // The settings button opens p_menu at its bottom-left corner.
    void attachSettingsMenu(QMenu *p_menu);

    // "hh:mm:ss" of whole seconds, hours not wrapped.
    static QString formatTimecode(qint64 p_ms);

    QVBoxLayout *mainLayout = nullptr;
    QHBoxLayout *headerLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *settingsButton = nullptr;
    QHBoxLayout *monitorLayout = nullptr;
    Vumeter *vumeter = nullptr;
    QFrame *videoFrame = nullptr;
    QSlider *progressBar = nullptr;
    QFrame *infoFrame = nullptr;
    QLabel *durationLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *inLabel = nullptr;
    QLabel *outLabel = nullptr;

private:
    void setupHeader(QWidget *p_monitor, const QString &p_title);
    void setupPicture(QWidget *p_monitor);
    void setupProgressBar(QWidget *p_monitor);
    void setupInfo(QWidget *p_monitor, const QString &p_infoFrameStyle);
    QString tr(const char *p_text) const;

    const char *m_context = "";
};
