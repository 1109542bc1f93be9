#pragma once

#include "playout/padcuesettings.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// A pad's properties: title, in and out point (typed as timecodes), fades,
// gain and the end action. The loop choice is the pad's own loop switch.
class PadPropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    enum EndChoice { HoldLastFrame = 0, GoToBlack = 1, Loop = 2 };

    // p_fileDurationMs bounds the points (0: unknown); p_frameRate reads the
    // frame part of a timecode.
    PadPropertiesDialog(const PadCueSettings &p_settings, bool p_loop, qint64 p_fileDurationMs,
                        double p_frameRate, QWidget *p_parent = nullptr);

    // The settings as entered; valid only when isValid().
    PadCueSettings settings() const;
    bool loopChosen() const;
    // Both timecodes read and the out point after the in point.
    bool isValid() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }

    // Sets a point from the position the preview plays at.
    void markIn(qint64 p_ms);
    void markOut(qint64 p_ms);

    // Where the preview stands in p_path (ms of the picture it shows), or -1
    // when it does not show that file. Set by the window that owns the
    // preview; without it the Mark buttons are disabled.
    using PreviewPosition = std::function<qint64(const QString &p_path)>;
    static void setPreviewPosition(PreviewPosition p_position);
    // The file whose preview the Mark buttons read (the pad's).
    void setMarkedFile(const QString &p_path);

    void accept() override;

private:
    void buildForm();
    QWidget *pointRow(QLineEdit *p_edit, const char *p_buttonName, const QString &p_text, bool p_in);
    void markFromPreview(bool p_in);
    void validate();

    PadCueSettings m_initial;
    qint64 m_fileDurationMs = 0;
    double m_frameRate = 25.0;
    QString m_problem;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_in = nullptr;
    QLineEdit *m_out = nullptr;
    QSpinBox *m_fadeIn = nullptr;
    QSpinBox *m_fadeOut = nullptr;
    QDoubleSpinBox *m_gain = nullptr;
    QComboBox *m_end = nullptr;
    QLabel *m_duration = nullptr;
    QLabel *m_message = nullptr;
    QString m_markedFile;
};
