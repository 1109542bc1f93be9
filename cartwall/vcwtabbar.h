#pragma once

#include <QPoint>
#include <QTabBar>

// Tab bar of the board selector: tab 0 is a "+" button, board tabs are filled
// in their colour with a settings icon, and board tabs can be dragged to a new
// place unless the tab swap lock is set.
class VCWTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit VCWTabBar(QWidget *parent = nullptr);

    void setTabSwapLocked(bool locked);
    bool isTabSwapLocked() const;

    // Settings icon of a board tab, in bar coordinates (null for tab 0 or out of range).
    QRect settingsIconRect(int index) const;

signals:
    void addBoardRequested();
    void tabSettingsClicked(int index, QPoint position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    int dropTargetFor(int x) const;
    void paintBoardTab(QPainter &painter, int index) const;

    int m_dragIndex = -1;
    QPoint m_pressPos;
    bool m_tabSwapLocked = false;
};
