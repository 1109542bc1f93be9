/*
 * Builds the widgets of a monitor into a host widget and offers small setters that turn plain
 * values into coloured texts, a slider position and a menu. setupUi() has to run first, since it
 * creates the widgets and stores the translation context that the rest relies on. The host becomes
 * the parent of the widgets, so this object keeps plain pointers and deletes nothing. The menu
 * helpers connect lambdas that capture widget pointers and not the form.
 */
#include "monitorform.h"

#include "vumeter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The handle is 12px high on a 6px groove; the margin of -3px lets it stand out by 3px above and
// below, as 3 + 6 + 3 = 12.
const QString ProgressBarStyle = QStringLiteral(
    "QSlider::groove:horizontal {height: 6px;background: #222;border-radius: 4px;}"
    "QSlider::sub-page:horizontal {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
    "stop:0 #fdd7d7, stop:1 #b90000);border-radius: 4px;}"
    "QSlider::add-page:horizontal {background: #222;border-radius: 4px;}"
    "QSlider::handle:horizontal {width: 12px;height: 12px;margin: -3px 0;background: #b90000;"
    "border: 1px solid white;border-radius: 6px;}");

QLabel *timecodeLabel(QWidget *p_parent, const char *p_name, int p_pointSize, bool p_bold,
                      Qt::Alignment p_alignment)
{
    auto *label = new QLabel(p_parent);
    label->setObjectName(QLatin1String(p_name));
    QFont font(QStringLiteral("Consolas"), p_pointSize);
    if (p_bold)
        font.setWeight(QFont::Bold);
    label->setFont(font);
    // Callers pass just the horizontal part of the alignment; vertical centring is added here for
    // every label.
    label->setAlignment(p_alignment | Qt::AlignVCenter);
    return label;
}

QSpacerItem *expandingSpacer(int p_width, int p_height)
{
    return new QSpacerItem(p_width, p_height, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

QString MonitorForm::tr(const char *p_text) const
{
    // The form is no QObject with a context of its own, so texts are looked up under the host
    // monitor's context.
    return QCoreApplication::translate(m_context, p_text);
}

void MonitorForm::setupUi(QWidget *p_monitor, const char *p_context, const QString &p_title,
                          const QString &p_infoFrameStyle)
{
    // The pointer is stored, not the text, so the string must outlive the form and the menu lambda
    // that copies the pointer; a literal does. It has to be set before setupInfo(), which already
    // translates texts.
    m_context = p_context;
    p_monitor->setWindowTitle(p_title);
    mainLayout = new QVBoxLayout(p_monitor);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(4);
    mainLayout->setContentsMargins(6, 4, 6, 4);
    // Each helper appends to mainLayout, so the order of these calls is the order on screen from
    // top to bottom.
    setupHeader(p_monitor, p_title);
    setupPicture(p_monitor);
    setupProgressBar(p_monitor);
    setupInfo(p_monitor, p_infoFrameStyle);
}

void MonitorForm::setupHeader(QWidget *p_monitor, const QString &p_title)
{
    // Created without a parent: addLayout() at the end hands it to mainLayout, which then owns it.
    headerLayout = new QHBoxLayout();
    headerLayout->setObjectName(QStringLiteral("headerLayout"));
    titleLabel = new QLabel(p_title, p_monitor);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    settingsButton = new QPushButton(QStringLiteral("\u2699"), p_monitor);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    settingsButton->setFixedSize(28, 28);
    headerLayout->addWidget(titleLabel);
    headerLayout->addItem(expandingSpacer(40, 20));
    headerLayout->addWidget(settingsButton);
    mainLayout->addLayout(headerLayout);
}

void MonitorForm::setupPicture(QWidget *p_monitor)
{
    monitorLayout = new QHBoxLayout();
    monitorLayout->setObjectName(QStringLiteral("monitorLayout"));
    monitorLayout->setSpacing(5);
    vumeter = new Vumeter(p_monitor);
    vumeter->setObjectName(QStringLiteral("vumeter"));
    QSizePolicy meterPolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    meterPolicy.setVerticalStretch(1);
    vumeter->setSizePolicy(meterPolicy);
    vumeter->setMinimumSize(20, 40);
    vumeter->setMaximumSize(30, QWIDGETSIZE_MAX);
    videoFrame = new QFrame(p_monitor);
    videoFrame->setObjectName(QStringLiteral("videoFrame"));
    QSizePolicy framePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    framePolicy.setHorizontalStretch(1);
    videoFrame->setSizePolicy(framePolicy);
    videoFrame->setMinimumSize(PictureWidth, PictureHeight);
    videoFrame->setFrameShape(QFrame::NoFrame);
    videoFrame->setFrameShadow(QFrame::Plain);
    videoFrame->setStyleSheet(QStringLiteral("background-color: #000000;"));
    monitorLayout->addWidget(vumeter);
    monitorLayout->addWidget(videoFrame);
    mainLayout->addLayout(monitorLayout);
}

void MonitorForm::setupProgressBar(QWidget *p_monitor)
{
    progressBar = new QSlider(Qt::Horizontal, p_monitor);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar counts in thousandths; setProgress() scales its fraction to this range, so the two
    // must change together.
    progressBar->setRange(0, 1000);
    progressBar->setValue(0);
    progressBar->setStyleSheet(ProgressBarStyle);
    mainLayout->addWidget(progressBar);
}

void MonitorForm::setupInfo(QWidget *p_monitor, const QString &p_infoFrameStyle)
{
    infoFrame = new QFrame(p_monitor);
    infoFrame->setObjectName(QStringLiteral("infoFrame"));
    infoFrame->setStyleSheet(p_infoFrameStyle);
    auto *infoLayout = new QVBoxLayout(infoFrame);
    infoLayout->setObjectName(QStringLiteral("infoLayout"));
    infoLayout->setSpacing(0);
    infoLayout->setContentsMargins(4, 2, 4, 2);

    auto *durationStatusLayout = new QHBoxLayout();
    durationStatusLayout->setObjectName(QStringLiteral("durationStatusLayout"));
    durationStatusLayout->setSpacing(4);
    durationLabel = timecodeLabel(infoFrame, "durationLabel", 9, false, Qt::AlignLeft);
    statusLabel = timecodeLabel(infoFrame, "statusLabel", 8, true, Qt::AlignRight);
    durationStatusLayout->addWidget(durationLabel);
    durationStatusLayout->addItem(expandingSpacer(20, 20));
    durationStatusLayout->addWidget(statusLabel);

    auto *inOutLayout = new QHBoxLayout();
    inOutLayout->setObjectName(QStringLiteral("inOutLayout"));
    inOutLayout->setSpacing(12);
    inLabel = timecodeLabel(infoFrame, "inLabel", 9, false, Qt::AlignLeft);
    outLabel = timecodeLabel(infoFrame, "outLabel", 8, false, Qt::AlignRight);
    inOutLayout->addWidget(inLabel);
    inOutLayout->addItem(expandingSpacer(20, 20));
    inOutLayout->addWidget(outLabel);

    infoLayout->addLayout(durationStatusLayout);
    infoLayout->addLayout(inOutLayout);
    mainLayout->addWidget(infoFrame);

    // Plain placeholder texts, shown until showTimecodes() and setStatus() replace them.
    durationLabel->setText(tr("DUR. 00:00:00"));
    statusLabel->setText(tr("EMPTY"));
    inLabel->setText(tr("IN 00:00:00"));
    outLabel->setText(tr("OUT 00:00:00"));
}

void MonitorForm::fixPictureSize()
{
    // Does nothing before setupUi() has created both widgets.
    if (!videoFrame || !vumeter)
        return;
    const int frame = videoFrame->frameWidth();
    // QFrame draws its border inside its own size, so the border is added on both sides to leave
    // the full picture area: a border of 1 would give 162 x 92, while the present NoFrame shape
    // gives 160 x 90.
    videoFrame->setFixedSize(PictureWidth + 2 * frame, PictureHeight + 2 * frame);
    vumeter->setFixedHeight(PictureHeight);
}

void MonitorForm::showTimecodes(const QString &p_duration, const QString &p_in, const QString &p_out)
{
    // The span makes the label treat its text as rich text, so markup characters in the arguments
    // would be interpreted and not shown.
    durationLabel->setText(QStringLiteral("<span style='color:#00bfff;'>%1</span>").arg(p_duration));
    inLabel->setText(QStringLiteral("<span style='color:#00ff00;'>%1</span>").arg(p_in));
    outLabel->setText(QStringLiteral("<span style='color:#ff1a1a;'>%1</span>").arg(p_out));
}

void MonitorForm::setProgress(double p_fraction)
{
    if (!progressBar)
        return;
    // The clamp lets callers pass a position beyond the end: 1.2 becomes 1.0 and gives 1000, while
    // 0.3337 gives 333.7 and rounds to 334.
    const double clamped = std::clamp(p_fraction, 0.0, 1.0);
    progressBar->setValue(int(std::round(clamped * 1000.0)));
}

void MonitorForm::setStatus(const QString &p_text, const QString &p_alertWord)
{
    // The words are compared exactly and untranslated, so a translated or differently cased state
    // falls through to grey. The alert word is tested last and cannot recolour one of the three
    // fixed states.
    QString colour = QStringLiteral("#aaaaaa");
    if (p_text == QLatin1String("PLAYING"))
        colour = QStringLiteral("#00ff00");
    else if (p_text == QLatin1String("ENDED"))
        colour = QStringLiteral("#00bfff");
    else if (p_text == QLatin1String("STOPPED"))
        colour = QStringLiteral("#ff1a1a");
    else if (p_text == p_alertWord)
        colour = QStringLiteral("#ff9900");
    statusLabel->setText(p_text);
    statusLabel->setStyleSheet(QStringLiteral("color: %1;font-weight: bold;").arg(colour));
}

QAction *MonitorForm::addProgressBarToggle(QMenu *p_menu)
{
    QAction *toggle = p_menu->addAction(tr("Hide progress bar"));
    QSlider *bar = progressBar;
    const char *context = m_context;
    QObject::connect(toggle, &QAction::triggered, p_menu, [bar, toggle, context] {
        // isHidden() reports the bar's own flag, whereas isVisible() would also be false while the
        // whole window is not shown. By the time the text is chosen the flag has already flipped,
        // so the entry names the next action.
        bar->setVisible(bar->isHidden());
        toggle->setText(QCoreApplication::translate(context, bar->isHidden() ? "Show progress bar"
                                                                            : "Hide progress bar"));
        qDebug() << "[MONITOR] progress bar visible =" << !bar->isHidden();
    });
    return toggle;
}

void MonitorForm::attachSettingsMenu(QMenu *p_menu)
{
    QPushButton *button = settingsButton;
    // With the menu as context object, the connection ends when the menu is destroyed. exec() runs
    // its own event loop, so timers go on firing while the menu is open.
    QObject::connect(button, &QPushButton::clicked, p_menu, [button, p_menu] {
        p_menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    });
}

QString MonitorForm::formatTimecode(qint64 p_ms)
{
    // Each part is cut down to whole units: 3725900 ms gives 1 hour, (3725 - 3600) / 60 = 2
    // minutes and 3725 - 62 * 60 = 5 seconds, so "01:02:05". The width of 2 is a minimum, so 100
    // hours print in three digits.
    const qint64 hours = p_ms / 3600000;
    const qint64 minutes = (p_ms / 1000 - hours * 3600) / 60;
    const qint64 seconds = p_ms / 1000 - (p_ms / 60000) * 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
