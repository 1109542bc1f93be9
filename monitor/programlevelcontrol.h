#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class Vumeter;

// The program's level on the desk: a fader for the gain of the whole
// program sound (-40 dB to +12 dB in tenths), its reading in dB, and a meter
// of its own fed with the levels of what goes out, after that gain.
class ProgramLevelControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MinTenthsDb = -400;
    static constexpr int MaxTenthsDb = 120;

    explicit ProgramLevelControl(QWidget *p_parent = nullptr);

    int gainTenthsDb() const;
    // Moves the fader without telling gainChanged (a stored level at start).
    void setGainTenthsDb(int p_tenthsDb);
    static float linearGain(int p_tenthsDb);
    static QString readoutText(int p_tenthsDb);

    Vumeter *meter() const { return m_meter; }

signals:
    // The operator moved the fader (or reset it).
    void gainChanged(int p_tenthsDb);

protected:
    // A double click on the reading sets unity again.
    bool eventFilter(QObject *p_watched, QEvent *p_event) override;

private:
    void showReadout();

    QSlider *m_fader = nullptr;
    QLabel *m_readout = nullptr;
    Vumeter *m_meter = nullptr;
};
