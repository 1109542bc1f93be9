/*
 * Lets the user enter a picture size in pixels and shows its ratio in lowest terms. A change in
 * either spin box runs updateAspect, which reads both values, rewrites the label and only then
 * emits changed, so a listener already finds the new text in aspectText. Separately, an event
 * filter turns mouse presses into interacted.
 */
#include "output/customdisplaysetup.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <numeric>

namespace {

constexpr int MaximumSize = 16384;

} // namespace

CustomDisplaySetup::CustomDisplaySetup(QWidget *p_parent)
    : QWidget(p_parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    m_horizontal = new QSpinBox(this);
    m_horizontal->setRange(1, MaximumSize);
    m_horizontal->setValue(1920);
    m_vertical = new QSpinBox(this);
    m_vertical->setRange(1, MaximumSize);
    m_vertical->setValue(1080);
    // Written out because updateAspect is connected only after the start values are set; it has to
    // agree with 1920 x 1080.
    m_aspect = new QLabel(tr("16:9"), this);
    grid->addWidget(new QLabel(tr("Horizontal size"), this), 0, 0);
    grid->addWidget(m_horizontal, 0, 1);
    grid->addWidget(new QLabel(tr("pixels"), this), 0, 2);
    grid->addWidget(new QLabel(tr("Vertical size"), this), 1, 0);
    grid->addWidget(m_vertical, 1, 1);
    grid->addWidget(new QLabel(tr("pixels"), this), 1, 2);
    grid->addWidget(new QLabel(tr("Aspect ratio"), this), 2, 0);
    grid->addWidget(m_aspect, 2, 1, 1, 2);
    connect(m_horizontal, qOverload<int>(&QSpinBox::valueChanged), this, &CustomDisplaySetup::updateAspect);
    connect(m_vertical, qOverload<int>(&QSpinBox::valueChanged), this, &CustomDisplaySetup::updateAspect);
    installEventFilter(this);
    // The search is recursive, so it also reaches the line edit inside each spin box. It must come
    // after the last child is created.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

int CustomDisplaySetup::horizontalSize() const
{
    return m_horizontal->value();
}

int CustomDisplaySetup::verticalSize() const
{
    return m_vertical->value();
}

QString CustomDisplaySetup::aspectText() const
{
    return m_aspect->text();
}

bool CustomDisplaySetup::eventFilter(QObject *p_watched, QEvent *p_event)
{
    if (p_event->type() == QEvent::MouseButtonPress)
        emit interacted();
    return QWidget::eventFilter(p_watched, p_event);
}

void CustomDisplaySetup::updateAspect()
{
    const int width = horizontalSize();
    const int height = verticalSize();
    if (width > 0 && height > 0) {
        // For 1280 x 1024 the divisor is 256, which gives 5:4.
        const int divisor = std::gcd(width, height);
        m_aspect->setText(QStringLiteral("%1:%2").arg(width / divisor).arg(height / divisor));
    } else {
        m_aspect->setText(QStringLiteral("—"));
    }
    qDebug() << "BROADCAST CUSTOM DISPLAY:" << width << "x" << height << m_aspect->text();
    emit changed();
}
