#pragma once

#include <QPoint>
#include <QTabWidget>

class VCWTabBar;

// Tab widget of the board selector with a VCWTabBar whose signals it passes on.
class VCWTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit VCWTabWidget(QWidget *parent = nullptr);

    VCWTabBar *vcwTabBar() const;

signals:
    void tabSettingsClicked(int index, QPoint position);
    void tabMoved(int from, int to);

private:
    VCWTabBar *m_tabBar = nullptr;
};
