#pragma once

#include <QWidget>

class Addon;
class PGMMonitor;
class ProgramLevelControl;
class PRWMonitor;

// The main window's right-hand column: the PGM monitor with the program's
// level control in its title row, the preview monitor and the emergency
// panel, top to bottom. It passes the program's audio levels on to both their meters.
class MonitorBoard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaximumWidth = 420;

    explicit MonitorBoard(QWidget *p_parent = nullptr);

    PGMMonitor *pgmMonitor() const { return m_pgmMonitor; }
    PRWMonitor *prwMonitor() const { return m_prwMonitor; }
    ProgramLevelControl *programLevel() const { return m_programLevel; }
    Addon *addon() const { return m_addon; }

    void setProgramAudioLevels(float p_leftDb, float p_rightDb);
    void setProgramAudioPeaks(float p_leftDb, float p_rightDb);
    void setProgramAudioClip(bool p_leftClip, bool p_rightClip);

private:
    void addSeparator();

    PGMMonitor *m_pgmMonitor = nullptr;
    PRWMonitor *m_prwMonitor = nullptr;
    ProgramLevelControl *m_programLevel = nullptr;
    Addon *m_addon = nullptr;
};
