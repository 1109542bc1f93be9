#include "prwmonitor.h"

#include "media/videoframeconverter.h"
#include "playout/audiobufferoutput.h"
#include "vumeter.h"

#include <QAudioBuffer>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

const QString StopButtonStyle = QStringLiteral(
    "QPushButton {background-color: #666666;color: white;border: 1px solid #ff3333;border-radius: 4px;"
    "font-weight: bold;padding: 4px 12px;}"
    "QPushButton:hover {background-color: #d00000;}"
    "QPushButton:pressed {background-color: #800000;}");

} // namespace

PRWMonitor::PRWMonitor(QWidget *p_parent)
    : QWidget(p_parent)
{
    buildForm();
    createPlayer();
    connectPlayer();
    showColorbars();
    m_form.setProgress(0.0);
    resetTimecodes();
    m_videoPlaceholder->lower();
    m_form.videoFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStatus(QStringLiteral("EMPTY"));
    buildMenu();
}

PRWMonitor::~PRWMonitor()
{
    // The tap follows the player; detach before either goes.
    m_audioTap->setMediaPlayer(nullptr);
    m_player->stop();
}

void PRWMonitor::buildForm()
{
    m_form.setupUi(this, "PRWMonitor", tr("PREVIEW"),
                   QStringLiteral("QFrame#infoFrame {background-color: rgba(0, 0, 0, 115);border: none;}"));
    auto *videoLayout = new QVBoxLayout(m_form.videoFrame);
    videoLayout->setObjectName(QStringLiteral("videoLayout"));
    videoLayout->setSpacing(0);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    m_videoPlaceholder = new QLabel(m_form.videoFrame);
    m_videoPlaceholder->setObjectName(QStringLiteral("videoPlaceholder"));
    m_videoPlaceholder->setScaledContents(true);
    videoLayout->addWidget(m_videoPlaceholder);

    m_form.mainLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_stopPreviewButton = new QPushButton(tr("STOP PREVIEW"), this);
    m_stopPreviewButton->setObjectName(QStringLiteral("stopPreviewButton"));
    m_stopPreviewButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stopPreviewButton->setMinimumHeight(32);
    m_stopPreviewButton->setMaximumHeight(40);
    m_stopPreviewButton->setStyleSheet(StopButtonStyle);
    m_form.mainLayout->addWidget(m_stopPreviewButton);
    connect(m_stopPreviewButton, &QPushButton::clicked, this, &PRWMonitor::stopPreview);
}

void PRWMonitor::buildMenu()
{
    m_menu = new QMenu(this);
    m_form.addProgressBarToggle(m_menu);
    m_menu->addSeparator();
    QAction *colorbars = m_menu->addAction(tr("Show colorbars"));
    connect(colorbars, &QAction::triggered, this, [this] {
        qDebug() << "PRWMONITOR: show colorbars from the menu";
        showColorbars();
        m_videoPlaceholder->lower();
        setStatus(QStringLiteral("EMPTY"));
    });
    m_form.attachSettingsMenu(m_menu);
}

void PRWMonitor::createPlayer()
{
    m_player = new QMediaPlayer(this);
    m_audioTap = new AudioBufferOutput(this);
    m_videoSink = new QVideoSink(this);
    m_audioTap->setMediaPlayer(m_player);
    m_player->setVideoOutput(m_videoSink);
    followAudioDevices();
}

// Qt's ffmpeg backend crashes with an audio output attached while no device
// exists, so the output is attached only while one does.
void PRWMonitor::followAudioDevices()
{
    attachAudioDevice();
    auto *devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, &PRWMonitor::attachAudioDevice);
}

void PRWMonitor::attachAudioDevice()
{
    const bool available = !QMediaDevices::audioOutputs().isEmpty();
    if (!available) {
        qDebug() << "PRWMONITOR: no audio device, the preview plays silently";
        m_player->setAudioOutput(nullptr);
        return;
    }
    if (!m_audioOutput)
        m_audioOutput = new QAudioOutput(this);
    m_audioOutput->setDevice(QMediaDevices::defaultAudioOutput());
    m_player->setAudioOutput(m_audioOutput);
    qDebug() << "PRWMONITOR: preview sound on" << m_audioOutput->device().description();
}

void PRWMonitor::connectPlayer()
{
    connect(m_audioTap, &AudioBufferOutput::audioBufferReceived, this, &PRWMonitor::onAudioBuffer);
    connect(m_videoSink, &QVideoSink::videoFrameChanged, this, &PRWMonitor::onVideoFrame);
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 p_position) { setPreviewTime(p_position, m_player->duration()); });
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 p_duration) { setPreviewTime(m_player->position(), p_duration); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState p_state) {
        if (p_state == QMediaPlayer::PlayingState)
            setStatus(QStringLiteral("PLAYING"));
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus p_status) {
        qDebug() << "PRWMONITOR: media status" << p_status;
        if (p_status == QMediaPlayer::EndOfMedia)
            setStatus(QStringLiteral("ENDED"));
    });
    connect(m_form.progressBar, &QSlider::sliderMoved, this, &PRWMonitor::onSliderMoved);
}

void PRWMonitor::setColorbarsPath(const QString &p_path)
{
    m_colorbarsPath = p_path;
    qDebug() << "PRW COLORBARS PATH:" << p_path;
    showColorbars();
}

void PRWMonitor::loadPreview(const QString &p_path)
{
    qDebug() << "PRWMONITOR: load preview" << p_path;
    m_source = p_path;
    m_player->setSource(QUrl::fromLocalFile(p_path));
    setStatus(QStringLiteral("EMPTY"));
}

void PRWMonitor::playPreview()
{
    if (m_source.isEmpty()) {
        qDebug() << "PRWMONITOR: play ignored, nothing loaded";
        return;
    }
    qDebug() << "PRWMONITOR: play preview" << m_source;
    m_player->play();
}

void PRWMonitor::stopPreview()
{
    qDebug() << "PRWMONITOR: stop preview" << m_source;
    m_player->stop();
    m_source.clear();
    showColorbars();
    m_videoPlaceholder->lower();
    m_videoPlaceholder->show();
    m_form.setProgress(0.0);
    m_form.vumeter->reset();
    setStatus(QStringLiteral("STOPPED"));
}

void PRWMonitor::showColorbars()
{
    if (m_colorbarsPath.isEmpty())
        return;
    const QPixmap bars(m_colorbarsPath);
    if (bars.isNull()) {
        qDebug() << "PRW COLORBARS LOAD FAILED:" << m_colorbarsPath;
        return;
    }
    showPicture(bars, false);
}

void PRWMonitor::showPicture(const QPixmap &p_pixmap, bool p_raise)
{
    const QSize size(MonitorForm::PictureWidth, MonitorForm::PictureHeight);
    m_videoPlaceholder->setPixmap(p_pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (p_raise)
        m_videoPlaceholder->raise();
    else
        m_videoPlaceholder->lower();
    m_videoPlaceholder->show();
}

void PRWMonitor::onVideoFrame(const QVideoFrame &p_frame)
{
    // A frame still queued when the preview was stopped must not cover the bars.
    if (!p_frame.isValid() || m_source.isEmpty())
        return;
    const QImage image = VideoFrameConverter::toImage(p_frame);
    if (image.isNull())
        return;
    showPicture(QPixmap::fromImage(image), true);
}

void PRWMonitor::onAudioBuffer(const QAudioBuffer &p_buffer)
{
    if (!PreviewAudioLevels::measure(p_buffer, &m_levels))
        return;
    Vumeter *meter = m_form.vumeter;
    meter->setLevels(m_levels.levelLeft, m_levels.levelRight);
    meter->setPeaks(m_levels.peakLeft, m_levels.peakRight);
    meter->setClip(m_levels.clipLeft, m_levels.clipRight);
}

void PRWMonitor::onSliderMoved(int p_value)
{
    const qint64 duration = m_player->duration();
    if (duration <= 0) {
        qDebug() << "PRWMONITOR: seek ignored, duration unknown";
        return;
    }
    const qint64 position = qint64(double(p_value) / 1000.0 * double(duration));
    qDebug() << "PRWMONITOR: seek to" << position << "ms";
    m_player->setPosition(position);
}

void PRWMonitor::setPreviewTime(qint64 p_position, qint64 p_duration)
{
    if (p_duration <= 0) {
        m_form.progressBar->setValue(0);
        resetTimecodes();
        return;
    }
    m_form.setProgress(double(p_position) / double(p_duration));
    const qint64 duration = p_duration / 1000 * 1000;
    const qint64 position = p_position / 1000 * 1000;
    m_form.showTimecodes(tr("DUR. %1").arg(MonitorForm::formatTimecode(duration)),
                         tr("IN %1").arg(MonitorForm::formatTimecode(position)),
                         tr("OUT %1").arg(MonitorForm::formatTimecode(qMax<qint64>(0, duration - position))));
}

void PRWMonitor::resetTimecodes()
{
    const QString zero = MonitorForm::formatTimecode(0);
    m_form.showTimecodes(tr("DUR. %1").arg(zero), tr("IN %1").arg(zero), tr("OUT %1").arg(zero));
}

void PRWMonitor::setStatus(const QString &p_text)
{
    m_form.setStatus(p_text, QStringLiteral("FALLBACK"));
}

void PRWMonitor::resizeEvent(QResizeEvent *p_event)
{
    QWidget::resizeEvent(p_event);
    m_form.fixPictureSize();
    showColorbars();
}
