#pragma once

#include "monitorform.h"
#include "previewaudiolevels.h"

#include <QMediaPlayer>
#include <QString>
#include <QWidget>

class AudioBufferOutput;
class QAudioBuffer;
class QAudioOutput;
class QLabel;
class QMenu;
class QPushButton;
class QVideoFrame;
class QVideoSink;

// The preview monitor: plays one file privately with its own player, never
// through the decks or the program output. Pictures are converted on the CPU
// onto a 160 x 90 label, levels come from the decoded audio, and sound goes to
// the operator's device when there is one. Colour bars show while idle.
class PRWMonitor : public QWidget
{
    Q_OBJECT

public:
    explicit PRWMonitor(QWidget *p_parent = nullptr);
    ~PRWMonitor() override;

    void setColorbarsPath(const QString &p_path);
    // Gives the player the file (stopping what was previewed); does not play.
    void loadPreview(const QString &p_path);
    void playPreview();
    // Stops the preview and brings back the colour bars.
    void stopPreview();

    void setPreviewTime(qint64 p_position, qint64 p_duration);
    void setStatus(const QString &p_text);

    QString source() const { return m_source; }
    PreviewAudioLevels::Reading levels() const { return m_levels; }
    Vumeter *vumeter() const { return m_form.vumeter; }

protected:
    void resizeEvent(QResizeEvent *p_event) override;

private:
    void buildForm();
    void buildMenu();
    void createPlayer();
    void followAudioDevices();
    void attachAudioDevice();
    void connectPlayer();
    void showColorbars();
    void showPicture(const QPixmap &p_pixmap, bool p_raise);
    void onVideoFrame(const QVideoFrame &p_frame);
    void onAudioBuffer(const QAudioBuffer &p_buffer);
    void onSliderMoved(int p_value);
    void resetTimecodes();

    MonitorForm m_form;
    QLabel *m_videoPlaceholder = nullptr;
    QPushButton *m_stopPreviewButton = nullptr;
    QMenu *m_menu = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    AudioBufferOutput *m_audioTap = nullptr;
    QVideoSink *m_videoSink = nullptr;
    QString m_source;
    QString m_colorbarsPath;
    PreviewAudioLevels::Reading m_levels;
};
