#pragma once

#include "app/remotesettings.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The remote control's settings, edited by the operator. OK stays disabled
// while the settings could not start (an unsafe address without a token, an
// address that does not parse, equal ports).
class RemoteControlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RemoteControlDialog(const RemoteSettings &p_settings, QWidget *p_parent = nullptr);

    RemoteSettings settings() const;

private:
    void buildForm();
    void showSettings(const RemoteSettings &p_settings);
    void refreshVerdict();
    void generateToken();

    QCheckBox *m_enabled = nullptr;
    QSpinBox *m_httpPort = nullptr;
    QSpinBox *m_oscPort = nullptr;
    QLineEdit *m_addresses = nullptr;
    QLineEdit *m_token = nullptr;
    QCheckBox *m_showToken = nullptr;
    QLabel *m_verdict = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
