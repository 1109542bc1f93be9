/*
 * Cues, plays and seeks one file for preview and shows its pictures, levels and times. loadPreview
 * cues the engine with pictures held back, playPreview lets them through, and each frame then
 * travels from onFrame to the scaler and back through onImage to the label. A generation number,
 * raised on load and stop, ties each scaled picture to its source, so late answers for an earlier
 * one are dropped. Times follow the engine's position signal, helped by a timer when the file has
 * no video.
 */
#include "prwmonitor.h"

#include "media/mediaengine.h"
#include "previewframescaler.h"
#include "vumeter.h"

#include <QAudioBuffer>
#include <QAudioDevice>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString StopButtonStyle = QStringLiteral(
    "QPushButton {background-color: #666666;color: white;border: 1px solid #ff3333;border-radius: 4px;"
    "font-weight: bold;padding: 4px 12px;}"
    "QPushButton:hover {background-color: #d00000;}"
    "QPushButton:pressed {background-color: #800000;}");

// How often the position of a file without pictures is shown while it plays.
constexpr int PositionIntervalMs = 40;

} // namespace

PRWMonitor::PRWMonitor(QWidget *p_parent)
    : QWidget(p_parent)
{
    // The order matters: connectEngine needs the progress bar from buildForm and the engine,
    // scaler and timer from createEngine.
    buildForm();
    createEngine();
    connectEngine();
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
    // Qt's sound sink runs the event loop while it goes, and this monitor may
    // go within its window's teardown: the engine, silenced, goes from the
    // event loop instead, when nothing around it is half destroyed.
    m_engine->disconnect(this);
    m_engine->pause();
    // Without a parent the engine is not deleted among this monitor's children, which would happen
    // before the event loop gets to deleteLater.
    m_engine->setParent(nullptr);
    m_engine->deleteLater();
    // Its last answer is dropped while this monitor is still whole.
    delete m_scaler;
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

void PRWMonitor::createEngine()
{
    m_engine = new MediaEngine(this);
    m_scaler = new PreviewFrameScaler(QSize(MonitorForm::PictureWidth, MonitorForm::PictureHeight), this);
    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(PositionIntervalMs);
    // The default device carries the program: the preview is never heard
    // there. It plays on its own clock and its meter reads what it decodes.
    m_engine->setAudioDevice(QAudioDevice());
    qDebug() << "PRWMONITOR: the preview has no sound output";
}

void PRWMonitor::connectEngine()
{
    connect(m_engine, &MediaEngine::frameReady, this, &PRWMonitor::onFrame);
    connect(m_scaler, &PreviewFrameScaler::imageReady, this, &PRWMonitor::onImage);
    connect(m_engine, &MediaEngine::audioMeasured, this, &PRWMonitor::onAudioBuffer);
    connect(m_engine, &MediaEngine::positionChanged, this,
            [this](qint64 p_position) { setPreviewTime(p_position, m_engine->durationMs()); });
    connect(m_engine, &MediaEngine::opened, this, &PRWMonitor::showEnginePosition);
    connect(m_positionTimer, &QTimer::timeout, this, &PRWMonitor::showEnginePosition);
    connect(m_engine, &MediaEngine::stateChanged, this, &PRWMonitor::onStateChanged);
    connect(m_engine, &MediaEngine::endOfMedia, this, [this] {
        qDebug() << "PRWMONITOR: end of preview" << m_source;
        m_positionTimer->stop();
        // Puts the bar at its end and OUT at zero, even if the last reported position fell short
        // of the duration.
        setPreviewTime(m_engine->durationMs(), m_engine->durationMs());
        setStatus(QStringLiteral("ENDED"));
    });
    connect(m_engine, &MediaEngine::errorOccurred, this, &PRWMonitor::onError);
    // sliderMoved is emitted only while the handle is held, so the progress updates of ordinary
    // playback do not seek, as they would with valueChanged.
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
    // Must come before the new path is stored, since it clears m_source, and before cue, so that
    // pictures of the old file are already outdated when the engine changes over.
    forgetSource();
    m_source = p_path;
    m_engine->cue(p_path);
    // A zero duration clears the bar and timecodes until the engine's opened signal brings the
    // real ones.
    setPreviewTime(0, 0);
    setStatus(QStringLiteral("EMPTY"));
}

void PRWMonitor::playPreview()
{
    if (m_source.isEmpty()) {
        qDebug() << "PRWMONITOR: play ignored, nothing loaded";
        return;
    }
    qDebug() << "PRWMONITOR: play preview" << m_source;
    // Set before the call to onFrame below, which drops frames while this is false.
    m_showFrames = true;
    // A cued file already holds its first picture.
    if (m_engine->currentFrame().isValid())
        onFrame(m_engine->currentFrame());
    m_engine->play();
}

void PRWMonitor::stopPreview()
{
    qDebug() << "PRWMONITOR: stop preview" << m_source;
    // The generation moves on before the bars are shown, so a picture still in the scaler cannot
    // cover them afterwards.
    forgetSource();
    m_engine->close();
    showColorbars();
    m_videoPlaceholder->lower();
    m_videoPlaceholder->show();
    m_form.setProgress(0.0);
    m_form.vumeter->reset();
    setStatus(QStringLiteral("STOPPED"));
}

// Pictures and errors of what was previewed are no longer shown.
void PRWMonitor::forgetSource()
{
    // A frame sent to the scaler under generation 4 comes back tagged 4; once this makes it 5,
    // onImage ignores that picture.
    ++m_generation;
    m_source.clear();
    m_showFrames = false;
    // Negative means that no picture of the current source has been shown yet; zero is a valid
    // time, that of a first frame.
    m_shownMediaTime = -1.0;
    m_positionTimer->stop();
    m_error.clear();
    m_form.statusLabel->setToolTip(QString());
}

// Without a path, or when the image cannot be loaded, the label keeps the picture it has. The file
// is read again on each call.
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
    // Stretched to exactly the monitor's picture size, whatever the shape of the source.
    m_videoPlaceholder->setPixmap(p_pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (p_raise)
        m_videoPlaceholder->raise();
    else
        m_videoPlaceholder->lower();
    m_videoPlaceholder->show();
}

void PRWMonitor::onFrame(const DecodedFrame &p_frame)
{
    // A file loaded but not yet played, or stopped, leaves the bars alone.
    if (!p_frame.isValid() || !m_showFrames || m_source.isEmpty())
        return;
    m_scaler->scale(p_frame, m_generation);
}

void PRWMonitor::onImage(const QImage &p_image, int p_generation, double p_mediaTime)
{
    // Checked again because a stop or another load may have come while the worker was scaling.
    // After a failed conversion the previous picture stays up.
    if (p_image.isNull() || p_generation != m_generation || !m_showFrames)
        return;
    showPicture(QPixmap::fromImage(p_image), true);
    m_shownMediaTime = p_mediaTime;
}

// Reports what the operator sees, not how far the engine has got: with video it is the time of the
// picture on the label, which trails the engine by the scaling. Without video it is the engine's
// position, and -1 means that nothing is shown.
qint64 PRWMonitor::shownPositionMs() const
{
    if (m_source.isEmpty() || !m_showFrames)
        return -1;
    if (!m_engine->hasVideo())
        return m_engine->positionMs();
    if (m_shownMediaTime < 0.0)
        return -1;
    // Rounded up so the result never falls before the picture's own start: 1.03333 s becomes 1034
    // ms, where 1033 would still belong to the picture before. Taking off 1e-6 first keeps a
    // rounding error such as 40.0000000001 from becoming 41.
    return qint64(std::ceil(m_shownMediaTime * 1000.0 - 1e-6));
}

void PRWMonitor::onAudioBuffer(const QAudioBuffer &p_buffer)
{
    // A buffer that cannot be measured leaves m_levels untouched, and the meter keeps its last
    // reading.
    if (!PreviewAudioLevels::measure(p_buffer, &m_levels))
        return;
    Vumeter *meter = m_form.vumeter;
    meter->setLevels(m_levels.levelLeft, m_levels.levelRight);
    meter->setPeaks(m_levels.peakLeft, m_levels.peakRight);
    meter->setClip(m_levels.clipLeft, m_levels.clipRight);
}

void PRWMonitor::onStateChanged()
{
    const MediaEngine::State state = m_engine->state();
    qDebug() << "PRWMONITOR: engine" << state << m_source;
    if (state != MediaEngine::State::Playing) {
        m_positionTimer->stop();
        return;
    }
    setStatus(QStringLiteral("PLAYING"));
    // Only files without video use the timer. The position is shown at once, as the first timeout
    // comes an interval later.
    if (!m_engine->hasVideo()) {
        showEnginePosition();
        m_positionTimer->start();
    }
}

// The engine's own reason, with the file's name so the operator knows which.
void PRWMonitor::onError(const QString &p_message)
{
    // Both values go into one arg call, so a "%2" within the file's name is not taken for the
    // place of the message.
    m_error = tr("Cannot preview %1: %2").arg(QFileInfo(m_source).fileName(), p_message);
    // The picture gives way to the bars, so shownPositionMs must not go on reporting its time.
    // m_source is kept, so playPreview can still be tried after an error.
    m_shownMediaTime = -1.0;
    qWarning() << "PRWMONITOR:" << m_error;
    m_form.statusLabel->setToolTip(m_error);
    showColorbars();
}

void PRWMonitor::onSliderMoved(int p_value)
{
    const qint64 duration = m_engine->durationMs();
    if (duration <= 0) {
        qDebug() << "PRWMONITOR: seek ignored, duration unknown";
        return;
    }
    // The slider counts in thousandths of the duration: 250 in a file of 60000 ms seeks to 15000
    // ms.
    const qint64 position = qint64(double(p_value) / 1000.0 * double(duration));
    qDebug() << "PRWMONITOR: seek to" << position << "ms";
    m_engine->seek(position);
    // Shows the target at once instead of waiting for the engine to report its new position.
    setPreviewTime(position, duration);
}

void PRWMonitor::showEnginePosition()
{
    setPreviewTime(m_engine->positionMs(), m_engine->durationMs());
}

void PRWMonitor::setPreviewTime(qint64 p_position, qint64 p_duration)
{
    if (p_duration <= 0) {
        m_form.progressBar->setValue(0);
        resetTimecodes();
        return;
    }
    m_form.setProgress(double(p_position) / double(p_duration));
    // Both times are cut to whole seconds before subtracting, so IN and OUT always add up to DUR:
    // 10500 and 3700 ms give 10, 3 and 7 seconds, where subtracting first would leave 6800 ms, or
    // 6. The progress bar above uses the uncut values. A position past the end gives OUT zero, not
    // a negative time.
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
