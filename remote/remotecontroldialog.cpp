/*
 * Lets the operator edit the remote control's settings and checks them while they are typed. The
 * widgets hold the only working copy: showSettings() fills them, settings() reads them back, and
 * each edit runs refreshVerdict(), which sets the message and enables or disables OK. OK then
 * passes the settings to the apply step, if there is one, and the dialog closes only when that
 * step returns no problem.
 */
#include "remotecontroldialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range keeps out port 0 and lets settings() narrow the value to quint16 without loss.
QSpinBox *portBox(QWidget *p_parent, const char *p_name)
{
    auto *box = new QSpinBox(p_parent);
    box->setObjectName(QLatin1String(p_name));
    box->setRange(1, 65535);
    return box;
}

} // namespace

// The form must exist before it is filled. The verdict is refreshed explicitly at the end because
// Qt's change signals stay silent when a value equals what the widget already holds.
RemoteControlDialog::RemoteControlDialog(const RemoteSettings &p_settings, QWidget *p_parent)
    : QDialog(p_parent)
{
    setWindowTitle(tr("Remote Control"));
    buildForm();
    showSettings(p_settings);
    refreshVerdict();
}

void RemoteControlDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(tr("Accept remote commands (OSC, HTTP and WebSocket)"), this);
    m_enabled->setObjectName(QStringLiteral("remoteEnabled"));
    layout->addWidget(m_enabled);

    auto *form = new QFormLayout;
    m_httpPort = portBox(this, "remoteHttpPort");
    m_oscPort = portBox(this, "remoteOscPort");
    m_addresses = new QLineEdit(this);
    m_addresses->setObjectName(QStringLiteral("remoteAddresses"));
    m_addresses->setToolTip(tr("IP addresses of the interfaces to listen on, separated by commas. "
                               "127.0.0.1 accepts this computer only; 0.0.0.0 accepts every interface."));
    auto *tokenRow = new QHBoxLayout;
    m_token = new QLineEdit(this);
    m_token->setObjectName(QStringLiteral("remoteToken"));
    m_token->setEchoMode(QLineEdit::Password);
    m_showToken = new QCheckBox(tr("Show"), this);
    auto *generate = new QPushButton(tr("Generate"), this);
    generate->setObjectName(QStringLiteral("remoteGenerateToken"));
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(m_showToken);
    tokenRow->addWidget(generate);
    form->addRow(tr("HTTP and WebSocket port"), m_httpPort);
    form->addRow(tr("OSC port (UDP)"), m_oscPort);
    form->addRow(tr("Listen on"), m_addresses);
    form->addRow(tr("Token"), tokenRow);
    layout->addLayout(form);

    auto *rule = new QLabel(tr("A remote command puts pictures on air. Listening beyond this computer "
                               "needs a token; the desk lock blocks remote commands too."),
                            this);
    rule->setWordWrap(true);
    layout->addWidget(rule);
    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("remoteVerdict"));
    m_verdict->setWordWrap(true);
    m_verdict->setStyleSheet(QStringLiteral("QLabel {color: #ff6060;}"));
    layout->addWidget(m_verdict);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);

    // Connected last, because refreshVerdict() reads every field and the OK button. OK leads to
    // applyAndAccept() and not straight to accept(), so a failed start can keep the dialog open.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RemoteControlDialog::applyAndAccept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(generate, &QPushButton::clicked, this, &RemoteControlDialog::generateToken);
    connect(m_showToken, &QCheckBox::toggled, this, [this](bool p_show) {
        m_token->setEchoMode(p_show ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_enabled, &QCheckBox::toggled, this, &RemoteControlDialog::refreshVerdict);
    for (QSpinBox *box : {m_httpPort, m_oscPort})
        connect(box, &QSpinBox::valueChanged, this, &RemoteControlDialog::refreshVerdict);
    for (QLineEdit *edit : {m_addresses, m_token})
        connect(edit, &QLineEdit::textChanged, this, &RemoteControlDialog::refreshVerdict);
}

// Each setter that changes a value triggers refreshVerdict() on a half-filled form; those verdicts
// are replaced as the remaining fields arrive.
void RemoteControlDialog::showSettings(const RemoteSettings &p_settings)
{
    m_enabled->setChecked(p_settings.enabled);
    m_httpPort->setValue(p_settings.httpPort);
    m_oscPort->setValue(p_settings.oscPort);
    m_addresses->setText(p_settings.listenAddresses.join(QStringLiteral(", ")));
    m_token->setText(QString::fromUtf8(p_settings.token));
}

RemoteSettings RemoteControlDialog::settings() const
{
    // Starts from the defaults, not from the settings given to the constructor, so a setting
    // without a widget here would come back as its default.
    RemoteSettings edited;
    edited.enabled = m_enabled->isChecked();
    edited.httpPort = quint16(m_httpPort->value());
    edited.oscPort = quint16(m_oscPort->value());
    // The loop appends, so default addresses would otherwise stay in the list.
    edited.listenAddresses.clear();
    // Stray commas and blanks are dropped: "a, ,b," gives a and b. Whether each entry is an
    // address is left to startRefusal().
    for (const QString &part : m_addresses->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            edited.listenAddresses.append(part.trimmed());
    }
    // Blanks around a pasted token are removed, so a token cannot begin or end with white space.
    edited.token = m_token->text().trimmed().toUtf8();
    return edited;
}

// Disabled settings may hold anything; enabled ones must be able to start.
void RemoteControlDialog::refreshVerdict()
{
    // Overwrites whatever the label held, so a message from showProblem() or a failed start lasts
    // until the next edit.
    const RemoteSettings edited = settings();
    const QString refusal = edited.enabled ? edited.startRefusal() : QString();
    m_verdict->setText(refusal);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(refusal.isEmpty());
}

// Call it after construction, which sets the label itself. OK is left as it is, so the same
// settings can be tried again, for instance once a port is free.
void RemoteControlDialog::showProblem(const QString &p_problem)
{
    if (p_problem.isEmpty())
        return;
    m_verdict->setText(tr("Remote control is not running: %1").arg(p_problem));
}

void RemoteControlDialog::applyAndAccept()
{
    // An empty std::function must not be called; without an apply step OK simply accepts.
    const QString problem = m_apply ? m_apply(settings()) : QString();
    if (problem.isEmpty()) {
        accept();
        return;
    }
    qDebug().noquote() << "REMOTE DIALOG: kept open, the remote control did not start:" << problem;
    m_verdict->setText(tr("Remote control did not start: %1").arg(problem));
}

void RemoteControlDialog::generateToken()
{
    // Setting the text emits textChanged, so the verdict follows at once. The token takes effect
    // only through OK, and the log line leaves its value out.
    m_token->setText(QString::fromLatin1(RemoteSettings::generateToken()));
    qDebug() << "REMOTE DIALOG: new token generated";
}
