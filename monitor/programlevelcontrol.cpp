#include "programlevelcontrol.h"

#include "vumeter.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

ProgramLevelControl::ProgramLevelControl(QWidget *p_parent)
    : QWidget(p_parent)
{
    setObjectName(QStringLiteral("ProgramLevelControl"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *title = new QLabel(tr("PGM LEVEL"), this);
    m_fader = new QSlider(Qt::Horizontal, this);
    m_fader->setObjectName(QStringLiteral("programLevelFader"));
    m_fader->setRange(MinTenthsDb, MaxTenthsDb);
    m_fader->setSingleStep(5);
    m_fader->setPageStep(30);
    m_fader->setValue(0);
    m_fader->setToolTip(tr("Level of the program sound; double-click the reading for 0 dB"));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("programLevelReadout"));
    m_readout->setMinimumWidth(m_readout->fontMetrics().horizontalAdvance(QStringLiteral("-40.0 dB")) + 4);
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_readout->installEventFilter(this);
    m_meter = new Vumeter(this);
    m_meter->setObjectName(QStringLiteral("programLevelMeter"));
    m_meter->setFallsWhenSilent(true);
    m_meter->setFixedSize(30, 60);
    layout->addWidget(title);
    layout->addWidget(m_fader, 1);
    layout->addWidget(m_readout);
    layout->addWidget(m_meter);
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
    const QSignalBlocker blocker(m_fader);
    m_fader->setValue(qBound(MinTenthsDb, p_tenthsDb, MaxTenthsDb));
    showReadout();
}

float ProgramLevelControl::linearGain(int p_tenthsDb)
{
    return float(std::pow(10.0, p_tenthsDb / 200.0));
}

QString ProgramLevelControl::readoutText(int p_tenthsDb)
{
    return tr("%1 dB").arg(QString::asprintf("%+.1f", p_tenthsDb / 10.0));
}

bool ProgramLevelControl::eventFilter(QObject *p_watched, QEvent *p_event)
{
    if (p_watched == m_readout && p_event->type() == QEvent::MouseButtonDblClick) {
        m_fader->setValue(0);
        return true;
    }
    return QWidget::eventFilter(p_watched, p_event);
}

void ProgramLevelControl::showReadout()
{
    m_readout->setText(readoutText(m_fader->value()));
}
