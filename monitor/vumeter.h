#pragma once

#include <QWidget>

#include <functional>

class QPainter;
class QTimer;

// Narrow stereo level meter: two bars from -70 dB to 0 dB with a peak-hold
// line per side, ticks every 10 dB, a clip lamp and L/R captions. It measures
// nothing itself; its feeder reports levels, peaks and clips in dB, and hold
// and release advance only when new values arrive, or, for a meter set to
// fall when silent, on its own while none arrive.
class Vumeter : public QWidget
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; replaceable so hold times can be
    // stepped without waiting.
    using Clock = std::function<qint64()>;

    static constexpr float FloorDb = -70.0f;
    static constexpr float CeilingDb = 0.0f;
    static constexpr qint64 PeakHoldMs = 1000;
    static constexpr float PeakReleaseDbPerSecond = 20.0f;
    static constexpr qint64 ClipHoldMs = 500;
    // Longer than any gap between two readings of a source that sounds.
    static constexpr qint64 SilenceAfterMs = 300;

    explicit Vumeter(QWidget *p_parent = nullptr);

    void setLevels(float p_leftDb, float p_rightDb);
    // Takes effect on screen with the next setLevels() or setClip().
    void setPeaks(float p_leftDb, float p_rightDb);
    void setClip(bool p_leftClip, bool p_rightClip);
    void reset();

    void setClock(Clock p_clock);
    // No reading for SilenceAfterMs counts as silence: the bars drop to the
    // floor, the peak lines fall after their hold and the clip lamp goes out.
    void setFallsWhenSilent(bool p_enabled);

protected:
    void paintEvent(QPaintEvent *p_event) override;

private:
    struct Side
    {
        float level = FloorDb;
        float peak = FloorDb;
        // The peak the line was last raised to, at peakRaisedAt.
        float heldPeak = FloorDb;
        bool clip = false;
        // Clock readings of the last peak raise and clip report; -1 is unset.
        qint64 peakRaisedAt = -1;
        qint64 clipReportedAt = -1;
    };

    void holdPeak(Side &p_side, float p_db, qint64 p_now) const;
    void noteReading();
    void onSilenceTick();
    bool atRest() const;
    void holdClip(Side &p_side, bool p_clip, qint64 p_now) const;
    static float clampDb(float p_db);
    // Rows of a bar of p_barHeight filled at p_db, truncated toward zero.
    static int barFill(int p_barHeight, float p_db);
    static int scaleY(int p_height, int p_barHeight, float p_db);
    static void paintBar(QPainter &p_painter, const QRect &p_bar, float p_db);
    static void paintTicks(QPainter &p_painter, int p_height, int p_barHeight, int p_barWidth);
    static void paintCaptions(QPainter &p_painter, int p_height, int p_barWidth);

    Side m_left;
    Side m_right;
    Clock m_clock;
    QTimer *m_silenceTimer = nullptr;
    qint64 m_lastReadingAt = 0;
};
