#pragma once

#include "remote/remotesettings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The remote control's settings, edited by the operator. OK stays disabled
// while the settings could not start (an unsafe address without a token, an
// address that does not parse, equal ports). With an apply step set, OK
// starts the listeners and the dialog stays open, saying why, when they
// cannot start (a port in use).
class RemoteControlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RemoteControlDialog(const RemoteSettings &p_settings, QWidget *p_parent = nullptr);

    RemoteSettings settings() const;

    // Returns why the listeners did not start, or an empty string.
    using Apply = std::function<QString(const RemoteSettings &p_settings)>;
    void setApply(Apply p_apply) { m_apply = std::move(p_apply); }
    // Why the remote control is not running now, shown until the settings change.
    void showProblem(const QString &p_problem);

private:
    void buildForm();
    void showSettings(const RemoteSettings &p_settings);
    void refreshVerdict();
    void generateToken();
    void applyAndAccept();

    QCheckBox *m_enabled = nullptr;
    QSpinBox *m_httpPort = nullptr;
    QSpinBox *m_oscPort = nullptr;
    QLineEdit *m_addresses = nullptr;
    QLineEdit *m_token = nullptr;
    QCheckBox *m_showToken = nullptr;
    QLabel *m_verdict = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    Apply m_apply;
};
