/*
 * Joins a fader, whose value is the gain in tenths of a dB, to a two-strip meter painted by hand
 * beneath it. Moving the fader refreshes the reading and emits gainChanged; the gain is announced
 * here, not applied to any sound. The meter is fed separately through setLevels and setClip, and a
 * single-shot timer drops it to the floor when levels stop coming.
 */
#include "programlevelcontrol.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Height of each of the meter's two strips, under the fader.
constexpr int StripHeight = 3;

// A clip is red whatever the level. The limits are exclusive: exactly -6 dB is still yellow and
// exactly -18 dB still green.
QColor stripColour(float p_db, bool p_clip)
{
    if (p_clip || p_db > -6.0f)
        return QColor(0xff, 0x1a, 0x1a);
    if (p_db > -18.0f)
        return QColor(0xff, 0xd0, 0x00);
    return QColor(0x00, 0xd0, 0x40);
}

} // namespace

ProgramLevelControl::ProgramLevelControl(QWidget *p_parent)
    : QWidget(p_parent)
{
    setObjectName(QStringLiteral("ProgramLevelControl"));
    auto *layout = new QHBoxLayout(this);
    // The meter's strips are painted in the bottom margin.
    layout->setContentsMargins(0, 0, 0, 2 * StripHeight + 2);
    layout->setSpacing(4);
    m_fader = new QSlider(Qt::Horizontal, this);
    m_fader->setObjectName(QStringLiteral("programLevelFader"));
    m_fader->setRange(MinTenthsDb, MaxTenthsDb);
    m_fader->setSingleStep(5);
    m_fader->setPageStep(30);
    m_fader->setValue(0);
    m_fader->setMinimumWidth(40);
    m_fader->setToolTip(tr("Program level; double-click the reading for 0 dB"));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("programLevelReadout"));
    QFont small = m_readout->font();
    small.setPointSize(7);
    m_readout->setFont(small);
    // Measured after the small font is set; reserving the longest reading keeps the fader's width
    // steady while the numbers change.
    m_readout->setMinimumWidth(m_readout->fontMetrics().horizontalAdvance(QStringLiteral("-40.0 dB")) + 2);
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_readout->installEventFilter(this);
    layout->addWidget(m_fader, 1);
    layout->addWidget(m_readout);
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    m_silence->setInterval(SilenceAfterMs);
    connect(m_silence, &QTimer::timeout, this, &ProgramLevelControl::fallSilent);
    connect(m_fader, &QSlider::valueChanged, this, [this](int p_value) {
        showReadout();
        qDebug() << "PGM LEVEL:" << readoutText(p_value);
        emit gainChanged(p_value);
    });
    showReadout();
}

int ProgramLevelControl::gainTenthsDb() const
{
    return m_fader->value();
}

void ProgramLevelControl::setGainTenthsDb(int p_tenthsDb)
{
    // The blocker silences the valueChanged handler altogether, so the reading has to be refreshed
    // by hand below.
    const QSignalBlocker blocker(m_fader);
    m_fader->setValue(qBound(MinTenthsDb, p_tenthsDb, MaxTenthsDb));
    showReadout();
}

float ProgramLevelControl::linearGain(int p_tenthsDb)
{
    // Amplitude is 10^(dB/20), and tenths of a dB make that 200: 0 gives 1.0, -60 (-6 dB) about
    // 0.5 and 120 about 4. The fader's lowest value, -400, still gives 0.01, not silence.
    return float(std::pow(10.0, p_tenthsDb / 200.0));
}

QString ProgramLevelControl::readoutText(int p_tenthsDb)
{
    return tr("%1 dB").arg(QString::asprintf("%+.1f", p_tenthsDb / 10.0));
}

void ProgramLevelControl::setLevels(float p_leftDb, float p_rightDb)
{
    // With the floor as first argument, std::max also turns a NaN reading into the floor, as it
    // does minus infinity.
    m_levelDb[0] = std::max(FloorDb, p_leftDb);
    m_levelDb[1] = std::max(FloorDb, p_rightDb);
    // Each reading restarts the countdown, so fallSilent runs only after a full gap without
    // levels. setClip does not restart it.
    m_silence->start();
    update();
}

void ProgramLevelControl::setClip(bool p_leftClip, bool p_rightClip)
{
    m_clip[0] = p_leftClip;
    m_clip[1] = p_rightClip;
    update();
}

void ProgramLevelControl::fallSilent()
{
    m_levelDb[0] = m_levelDb[1] = FloorDb;
    m_clip[0] = m_clip[1] = false;
    update();
}

bool ProgramLevelControl::eventFilter(QObject *p_watched, QEvent *p_event)
{
    if (p_watched == m_readout && p_event->type() == QEvent::MouseButtonDblClick) {
        // Goes through valueChanged on purpose, so unlike setGainTenthsDb this reset is announced,
        // unless the fader is already at 0.
        m_fader->setValue(0);
        return true;
    }
    return QWidget::eventFilter(p_watched, p_event);
}

// Left above right, from the floor to 0 dB across the fader's width.
void ProgramLevelControl::paintEvent(QPaintEvent *p_event)
{
    QWidget::paintEvent(p_event);
    QPainter painter(this);
    const QRect span(m_fader->x(), height() - 2 * StripHeight - 1, m_fader->width(), 2 * StripHeight + 1);
    painter.fillRect(span, QColor(0x15, 0x15, 0x15));
    for (int side = 0; side < 2; ++side) {
        // -30 dB is (-30 + 60) / 60 = 0.5, half the fader's width; levels above 0 dB stay at full
        // width.
        const float fraction = std::clamp((m_levelDb[side] - FloorDb) / -FloorDb, 0.0f, 1.0f);
        const QRect strip(span.x(), span.y() + side * (StripHeight + 1), int(std::lround(fraction * span.width())),
                          StripHeight);
        painter.fillRect(strip, stripColour(m_levelDb[side], m_clip[side]));
    }
}

void ProgramLevelControl::showReadout()
{
    m_readout->setText(readoutText(m_fader->value()));
}
