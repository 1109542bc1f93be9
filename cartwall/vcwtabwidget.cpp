/*
 * Installs its own tab bar and relays that bar's settings clicks and tab moves as signals of the
 * widget itself.
 */
#include "cartwall/vcwtabwidget.h"

#include "cartwall/vcwtabbar.h"

VCWTabWidget::VCWTabWidget(QWidget *parent)
    : QTabWidget(parent)
    , m_tabBar(new VCWTabBar(this))
{
    setTabBar(m_tabBar);
    connect(m_tabBar, &VCWTabBar::tabSettingsClicked, this, &VCWTabWidget::tabSettingsClicked);
    connect(m_tabBar, &QTabBar::tabMoved, this, &VCWTabWidget::tabMoved);
}

VCWTabBar *VCWTabWidget::vcwTabBar() const
{
    return m_tabBar;
}
