/*
 * Stacks the program monitor, the preview monitor and the emergency panel in one column and hands
 * the program's audio readings to the meters. The level control is built here as well but sits
 * inside the program monitor's title row.
 */
#include "monitorboard.h"

#include "addon.h"
#include "pgmmonitor.h"
#include "programlevelcontrol.h"
#include "prwmonitor.h"
#include "vumeter.h"

#include <QFrame>
#include <QVBoxLayout>

MonitorBoard::MonitorBoard(QWidget *p_parent)
    : QWidget(p_parent)
{
    setObjectName(QStringLiteral("MonitorBoard"));
    setMinimumSize(0, 0);
    setMaximumWidth(MaximumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_pgmMonitor = new PGMMonitor(this);
    m_programLevel = new ProgramLevelControl(this);
    m_prwMonitor = new PRWMonitor(this);
    m_addon = new Addon(this);
    // The level control is left out, as it is not a row of the column. The policy set here
    // replaces the one each widget chose in its own constructor, including the horizontal stretch
    // of the emergency panel.
    const QList<QWidget *> children{m_pgmMonitor, m_prwMonitor, m_addon};
    for (QWidget *child : children) {
        child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        child->setMinimumWidth(0);
    }
    layout->addWidget(m_pgmMonitor);
    // In the title row, so the column is no taller for it.
    m_pgmMonitor->addToTitleRow(m_programLevel);
    addSeparator();
    layout->addWidget(m_prwMonitor);
    addSeparator();
    layout->addWidget(m_addon);
    // Takes the spare height, so the rows stay together at the top.
    layout->addStretch(1);
}

// Appends at the end of the column, so the place of the call among the addWidget() calls decides
// where the line appears. The layout must exist already.
void MonitorBoard::addSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMinimumHeight(2);
    line->setMaximumHeight(20);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    static_cast<QVBoxLayout *>(layout())->addWidget(line);
}

void MonitorBoard::setProgramAudioLevels(float p_leftDb, float p_rightDb)
{
    if (m_pgmMonitor && m_pgmMonitor->vumeter())
        m_pgmMonitor->vumeter()->setLevels(p_leftDb, p_rightDb);
    m_programLevel->setLevels(p_leftDb, p_rightDb);
}

void MonitorBoard::setProgramAudioPeaks(float p_leftDb, float p_rightDb)
{
    // Peaks go to the monitor's meter alone; the level control gets levels and clip states.
    if (m_pgmMonitor && m_pgmMonitor->vumeter())
        m_pgmMonitor->vumeter()->setPeaks(p_leftDb, p_rightDb);
}

void MonitorBoard::setProgramAudioClip(bool p_leftClip, bool p_rightClip)
{
    if (m_pgmMonitor && m_pgmMonitor->vumeter())
        m_pgmMonitor->vumeter()->setClip(p_leftClip, p_rightClip);
    m_programLevel->setClip(p_leftClip, p_rightClip);
}
