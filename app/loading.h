#pragma once

#include <QWidget>

class QPainter;
class QTimer;

// Translucent busy overlay over the main window's central widget: a dark veil,
// a ring of six rotating dots and a short text. Requests are counted, so
// overlapping users keep it up until the last one has finished; media
// requests show it only after a short delay, and it lingers briefly after the
// last request so quick successions do not flicker.
class Loading : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationIntervalMs = 40;
    static constexpr int kShowDelayMs = 250;
    static constexpr int kHideDelayMs = 500;

    explicit Loading(QWidget *parent = nullptr);

    // Shows at once (project loading).
    void startLoading();
    // Shows after the show delay unless released first (media loading).
    void requestLoading();
    // Releases one request.
    void finishLoading();

    int requestCount() const { return m_requestCount; }
    bool isLoadingVisible() const { return m_visible; }
    int angle() const { return m_angle; }

public slots:
    void animate();
    void hideLoading();

protected:
    void paintEvent(QPaintEvent *p_event) override;

private:
    void showDelayed();
    void paintDots(QPainter &p_painter, qreal p_unit, qreal p_dot);
    void paintText(QPainter &p_painter, qreal p_unit, qreal p_dot);

    int m_requestCount = 0;
    bool m_visible = false;
    int m_angle = 0;
    QTimer *m_animationTimer = nullptr;
    QTimer *m_showDelayTimer = nullptr;
    QTimer *m_hideDelayTimer = nullptr;
};
