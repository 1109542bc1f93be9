/*
 * Builds a panel with one styled button and turns its click into playback of a pad handed in from
 * outside. The click handler checks that the pad still exists, then that it has a board, and only
 * then starts it. Each refusal leaves a debug line and changes nothing else, so setEmergencyPad()
 * has to come before the first useful click.
 */
#include "addon.h"

#include "cartwall/pad.h"

#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString EmergencyButtonStyle = QStringLiteral(
    "QPushButton {background-color: #7a0000;color: white;border: 1px solid #ff3333;border-radius: 4px;"
    "font-weight: bold;padding: 0px 12px;}"
    "QPushButton:hover {background-color: #a00000;}"
    "QPushButton:pressed {background-color: #500000;}");

} // namespace

Addon::Addon(QWidget *p_parent)
    : QWidget(p_parent)
{
    setObjectName(QStringLiteral("Addon"));
    setMinimumHeight(60);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    m_emergencyStopButton = new QPushButton(this);
    m_emergencyStopButton->setObjectName(QStringLiteral("emergencyStopButton"));
    QSizePolicy buttonPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonPolicy.setHorizontalStretch(1);
    m_emergencyStopButton->setSizePolicy(buttonPolicy);
    // 48 for the button plus the layout margins of 4 above and below makes 56, which fits the
    // panel's minimum height of 60.
    m_emergencyStopButton->setMinimumHeight(48);
    m_emergencyStopButton->setStyleSheet(EmergencyButtonStyle);
    m_emergencyStopButton->setText(tr("EMERGENCY STOP\nCut to Emergency Content"));
    layout->addWidget(m_emergencyStopButton);
    connect(m_emergencyStopButton, &QPushButton::clicked, this, &Addon::onEmergencyClicked);
}

void Addon::setEmergencyPad(pad *p_pad)
{
    // Passing null disarms the button: the next click stops at its first check.
    m_emergencyPad = p_pad;
    qDebug() << ">>> EMERGENCY PAD SET" << static_cast<const void *>(p_pad);
}

void Addon::onEmergencyClicked()
{
    qDebug() << ">>> EMERGENCY BUTTON CLICKED" << "emergencyPad =" << static_cast<const void *>(m_emergencyPad.data());
    if (!m_emergencyPad) {
        qDebug() << ">>> EMERGENCY ABORT: no emergency pad";
        return;
    }
    qDebug() << ">>> EMERGENCY PAD" << "source =" << m_emergencyPad->filePath()
             << "soundBoard =" << static_cast<const void *>(m_emergencyPad->ownerBoard());
    // A pad can exist without a board; the click then ends before playToDeckA() is reached.
    if (!m_emergencyPad->ownerBoard()) {
        qDebug() << ">>> EMERGENCY ABORT: no SoundBoard";
        return;
    }
    qDebug() << ">>> EMERGENCY → UNIVERSAL PLAY";
    m_emergencyPad->playToDeckA();
}
