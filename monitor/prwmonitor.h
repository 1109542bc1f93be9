#pragma once

#include "monitorform.h"
#include "previewaudiolevels.h"

#include <QString>
#include <QWidget>

class DecodedFrame;
class MediaEngine;
class PreviewFrameScaler;
class QAudioBuffer;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

// The preview monitor: plays one file privately on its own engine, never
// through the decks or the program output. Pictures are converted on the CPU,
// off the GUI thread, onto a 160 x 90 label, levels come from the decoded
// audio, and sound goes to the operator's device when there is one. Colour
// bars show while idle.
class PRWMonitor : public QWidget
{
    Q_OBJECT

public:
    explicit PRWMonitor(QWidget *p_parent = nullptr);
    ~PRWMonitor() override;

    void setColorbarsPath(const QString &p_path);
    // Opens the file on the engine (stopping what was previewed); does not play.
    void loadPreview(const QString &p_path);
    void playPreview();
    // Stops the preview and brings back the colour bars.
    void stopPreview();

    void setPreviewTime(qint64 p_position, qint64 p_duration);
    void setStatus(const QString &p_text);

    QString source() const { return m_source; }
    // Where the preview stands in its file, in ms: the first whole ms of the
    // picture it shows (so the value names that frame), the engine's
    // position for a file without pictures; -1 when nothing of it is shown.
    qint64 shownPositionMs() const;
    PreviewAudioLevels::Reading levels() const { return m_levels; }
    Vumeter *vumeter() const { return m_form.vumeter; }
    // Why the last file could not be previewed; empty once another loads.
    QString errorString() const { return m_error; }

protected:
    void resizeEvent(QResizeEvent *p_event) override;

private:
    void buildForm();
    void buildMenu();
    void createEngine();
    void connectEngine();
    void showColorbars();
    void showPicture(const QPixmap &p_pixmap, bool p_raise);
    void onFrame(const DecodedFrame &p_frame);
    void onImage(const QImage &p_image, int p_generation, double p_mediaTime);
    void onAudioBuffer(const QAudioBuffer &p_buffer);
    void onStateChanged();
    void onError(const QString &p_message);
    void onSliderMoved(int p_value);
    void showEnginePosition();
    void resetTimecodes();
    void forgetSource();

    MonitorForm m_form;
    QLabel *m_videoPlaceholder = nullptr;
    QPushButton *m_stopPreviewButton = nullptr;
    QMenu *m_menu = nullptr;
    MediaEngine *m_engine = nullptr;
    PreviewFrameScaler *m_scaler = nullptr;
    QTimer *m_positionTimer = nullptr; // files without pictures have no frame to carry their position
    QString m_source;
    QString m_error;
    int m_generation = 0; // pictures scaled for an earlier file or before a stop are dropped
    bool m_showFrames = false;
    double m_shownMediaTime = -1.0; // seconds; the picture on the label
    QString m_colorbarsPath;
    PreviewAudioLevels::Reading m_levels;
};
