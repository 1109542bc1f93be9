#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QTimer;

// The program's level on the desk, small enough for the PGM monitor's title
// row: a fader for the gain of the whole program sound (-40 dB to +12 dB in
// tenths), its reading in dB, and under the fader a meter of its own (left
// and right strips) fed with the levels of what goes out, after that gain.
class ProgramLevelControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MinTenthsDb = -400;
    static constexpr int MaxTenthsDb = 120;
    static constexpr float FloorDb = -60.0f;
    // No reading for this long is silence: the strips drop.
    static constexpr int SilenceAfterMs = 300;

    explicit ProgramLevelControl(QWidget *p_parent = nullptr);

    int gainTenthsDb() const;
    // Moves the fader without telling gainChanged (a stored level at start).
    void setGainTenthsDb(int p_tenthsDb);
    static float linearGain(int p_tenthsDb);
    static QString readoutText(int p_tenthsDb);

    // The meter's feed: the program's levels and clips, in dB.
    void setLevels(float p_leftDb, float p_rightDb);
    void setClip(bool p_leftClip, bool p_rightClip);
    // What the meter shows, in dB (FloorDb when silent).
    float levelDb(int p_side) const { return m_levelDb[p_side == 0 ? 0 : 1]; }

signals:
    // The operator moved the fader (or reset it).
    void gainChanged(int p_tenthsDb);

protected:
    // A double click on the reading sets unity again.
    bool eventFilter(QObject *p_watched, QEvent *p_event) override;
    void paintEvent(QPaintEvent *p_event) override;

private:
    void showReadout();
    void fallSilent();

    QSlider *m_fader = nullptr;
    QLabel *m_readout = nullptr;
    QTimer *m_silence = nullptr;
    float m_levelDb[2] = {FloorDb, FloorDb};
    bool m_clip[2] = {false, false};
};
