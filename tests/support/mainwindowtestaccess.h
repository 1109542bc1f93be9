#pragma once

#include "app/mainwindow.h"

#include <QDateTime>
#include <QList>
#include <QTime>

class pad;
class QTimer;

// The main window's private state that tests set or read directly.
class MainWindowTestAccess
{
public:
    static pad *currentPGMSource(MainWindow &p_window) { return p_window.m_currentPGMSource; }
    static void setCurrentPGMSource(MainWindow &p_window, pad *p_source) { p_window.m_currentPGMSource = p_source; }
    static void forgetProgramSource(MainWindow &p_window) { p_window.m_currentPGMSource = nullptr; }
    static void loadPreset(MainWindow &p_window, const QString &p_name) { p_window.loadPreset(p_name); }
    static void setCountdownTargets(MainWindow &p_window, const QList<QTime> &p_targets)
    {
        p_window.m_countdownTargets = p_targets;
    }
    static void showCountdown(MainWindow &p_window, const QDateTime &p_now) { p_window.showCountdown(p_now); }
    static QTimer *countdownTimer(MainWindow &p_window) { return p_window.m_countdownTimer; }
};
