#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The form shared by the small dialogs that edit one path setting: a title,
// a read-only path display, a status line, "Set New..." / "Reset" and
// "OK" / "Cancel".
class PathSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PathSettingDialog(QWidget *parent = nullptr);

protected:
    // Names the form; the buttons are connected by the caller.
    void setupForm(const QString &p_objectName, const QString &p_windowTitle,
                   const QString &p_title, const QString &p_pathEditName);
    void showPath(const QString &p_path, const QString &p_status);

    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_setButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
