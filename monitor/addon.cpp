/*
 * Builds the emergency button, keeps its text fitted to its size and fires the assigned pad when
 * it is clicked. Each resize measures the text again, starting from the size the font had at
 * first. The pad is set from outside and may vanish at any time, so a click checks it and its
 * board before playing.
 */
#include "addon.h"

#include "cartwall/pad.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <QVBoxLayout>

namespace {

// Used both in the style sheet and in fitEmergencyText(), so the measured width matches the
// padding that is drawn.
constexpr int EmergencyTextPadding = 12;
constexpr qreal SmallestTextPointSize = 6.0;

const QString EmergencyButtonStyle =
    QStringLiteral("QPushButton {background-color: #7a0000;color: white;border: 1px solid #ff3333;border-radius: 4px;"
                   "font-weight: bold;padding: 0px %1px;}"
                   "QPushButton:hover {background-color: #a00000;}"
                   "QPushButton:pressed {background-color: #500000;}")
        .arg(EmergencyTextPadding);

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
    m_emergencyStopButton->setMinimumHeight(48);
    m_emergencyStopButton->setStyleSheet(EmergencyButtonStyle);
    // The line break matters: fitEmergencyText() splits the text there and measures each line, so
    // a translation may have more or fewer lines.
    m_emergencyStopButton->setText(tr("EMERGENCY STOP\nCut to Emergency Content"));
    layout->addWidget(m_emergencyStopButton);
    connect(m_emergencyStopButton, &QPushButton::clicked, this, &Addon::onEmergencyClicked);
}

void Addon::resizeEvent(QResizeEvent *p_event)
{
    QWidget::resizeEvent(p_event);
    fitEmergencyText();
}

// The panic button is read at a glance: its whole text at the largest size
// its width allows, never cut.
void Addon::fitEmergencyText()
{
    QFont font = m_emergencyStopButton->font();
    // The first size is remembered as the upper limit. Starting from the current font instead
    // would let the text shrink but never grow back when the panel widens.
    if (m_textPointSize <= 0.0)
        m_textPointSize = font.pointSizeF();
    // A font set in pixels has no point size to scale.
    if (m_textPointSize <= 0.0)
        return;
    // Takes off the padding and the 1 px border on both sides: a button 300 wide leaves 300 - 24 -
    // 2 = 274 for the text.
    const int available = m_emergencyStopButton->width() - 2 * EmergencyTextPadding - 2;
    const QStringList lines = m_emergencyStopButton->text().split(QLatin1Char('\n'));
    qreal size = m_textPointSize;
    // Goes down in half points until the widest line and the height of all lines fit. From 9 pt it
    // tries 9, 8.5, 8 and so on to 6.5; if none fits, the loop ends with 6 pt, which is used
    // without measuring.
    for (; size > SmallestTextPointSize; size -= 0.5) {
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(lines.cbegin(), lines.cend(),
                                      [&](const QString &p_line) { return metrics.horizontalAdvance(p_line) <= available; });
        if (fits && int(lines.size()) * metrics.height() <= m_emergencyStopButton->height() - 2)
            break;
    }
    // Leaves the font alone when the size is unchanged, so ordinary resizes do not cause another
    // style and layout pass.
    if (qFuzzyCompare(m_emergencyStopButton->font().pointSizeF(), size))
        return;
    font.setPointSizeF(size);
    m_emergencyStopButton->setFont(font);
    qDebug() << "ADDON: emergency text at" << size << "pt for a width of" << m_emergencyStopButton->width();
}

void Addon::setEmergencyPad(pad *p_pad)
{
    // Null is allowed and leaves the button without effect.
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
    // A pad without a board is not played; the click is only logged.
    if (!m_emergencyPad->ownerBoard()) {
        qDebug() << ">>> EMERGENCY ABORT: no SoundBoard";
        return;
    }
    qDebug() << ">>> EMERGENCY → UNIVERSAL PLAY";
    m_emergencyPad->playToDeckA();
}
