#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "playout/padcuesettings.h"

#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class PadAppearance;
class PadControls;
class PadPlayhead;
class PadThumbnails;
struct PadForm;
class SoundBoard;
class ThumbnailGenerator;
class UniversalComponents;

// One cell of a sound board: holds one media file, shows what it holds and
// turns a click or its shortcut into a request to put the file on air. The
// program itself plays elsewhere; the routing reports back when this pad's
// content goes on and off air.
class pad : public QWidget
{
    Q_OBJECT

public:
    enum MediaType {
        Unknown = 0,
        Video = 1,
        Audio = 2,
        Image = 3
    };
    Q_ENUM(MediaType)

    // Smallest size a thumbnail is kept at, whatever the pad paints.
    static constexpr int MinThumbnailWidth = 320;
    static constexpr int MinThumbnailHeight = 180;
    // The longest the GUI thread waits for a file's header on loading.
    static constexpr int HeaderWaitMs = 500;

    explicit pad(QWidget *parent = nullptr);
    ~pad() override;

    // Loading and content
    void setMedia(const QString &path);
    // Empties the pad: no file, no texts, no thumbnail (confirmed "Delete").
    void clearMedia();
    QString filePath() const { return m_filePath; }
    bool hasMedia() const { return m_hasMedia; }
    bool isImage() const { return m_isImage; }
    bool isVideo() const { return m_isVideo; }
    MediaType mediaType() const { return m_mediaType; }
    // The played length: the file's, or the part between the in and out points.
    qint64 durationMs() const { return m_durationMs; }
    qint64 fileDurationMs() const { return m_fileDurationMs; }
    // Where the content stands: its elapsed time while running, else where it was left.
    qint64 positionMs() const;
    QSize mediaResolution() const;
    QImage thumbnail() const { return m_thumbnail; }
    bool isThumbnailLoaded() const { return m_thumbnailLoaded; }
    // The thumbnail request ended without a picture (or the file was refused).
    bool isThumbnailFailed() const { return m_thumbnailFailed; }
    float progress() const;

    // Owning board (not owned); set by the board right after construction.
    void setOwnerBoard(SoundBoard *board) { m_board = board; }
    SoundBoard *ownerBoard() const { return m_board; }

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    bool isLoopEnabled() const { return m_loopEnabled; }
    void setLoopEnabled(bool enabled);

    // In and out points, fades, gain, title and end action; a new file starts without any.
    const PadCueSettings &cueSettings() const { return m_cue; }
    void setCueSettings(const PadCueSettings &settings);
    // The face's title: the cue's title, or empty for the file name.
    QString cueTitle() const { return m_cue.title; }

    int shortcutKey() const { return m_shortcutKey; }
    // Sets the own shortcut; for a playlist member the board's playlist takes it too.
    void setShortcutKey(int key);
    // Stores the own shortcut and refreshes the badge without telling the board
    // (for the board's own playlist bookkeeping, which must not recurse).
    void setOwnShortcutKey(int key);
    bool matchesShortcut(int key) const { return key == m_shortcutKey; }
    // Clicks the button as if pressed, skipping the mandatory-ID check.
    void triggerFromShortcut();
    void playToDeckA();

    bool isPreviewMode() const { return m_previewMode; }
    void setPreviewMode(bool enabled);

    // Running: the content is on air and the counters tick.
    bool isRunning() const;
    void markPlaybackStarted();
    void markPlaybackStopped();
    // Owning the program: this pad is the recorded program source and has not
    // been stopped since, whether or not its counters run.
    bool ownsProgram() const;

    // Playlist membership, mirrored from the board.
    void setPlaylistState(bool inPlaylist, bool playlistLoop);
    bool isInPlaylist() const { return m_inPlaylist; }
    bool playlistLoop() const { return m_playlistLoop; }
    void setPlaylistShortcut(int key);
    int playlistShortcut() const { return m_playlistShortcutKey; }
    void refreshPlaylistBadge();

    // On-air glow.
    void setGlowActive(bool active);
    bool isGlowActive() const { return m_glowActive; }
    float glowLevel() const { return m_glowLevel; }
    float glowTarget() const { return m_glowTarget; }
    // While set, the glow is drawn in the playlist colour instead of the pad's.
    void setUsePlaylistGlowColor(bool use);
    bool usesPlaylistGlowColor() const { return m_usePlaylistGlowColor; }
    void setPlaylistGlowColor(const QColor &color);
    QColor playlistGlowColor() const { return m_playlistGlowColor; }

    void setUniversalComponents(UniversalComponents *components);
    UniversalComponents *universalComponents() const { return m_universal; }

    // Exchanges the contents of two pads; false (nothing changed) when refused.
    bool swapContentWith(pad *other);

    // Drag payload naming this pad within the running process, and its reverse
    // (null for a value that names no live pad).
    QByteArray dragPayload() const;
    static pad *fromDragPayload(const QByteArray &payload);

    // What a thumbnail answer changes on the pad whose content it is for. The
    // key is PadThumbnails' alone: nothing else reaches these.
    class ThumbnailAnswer
    {
            ThumbnailAnswer() = default;
    };
    void showThumbnail(ThumbnailAnswer, const QImage &image);
    void showThumbnailFailed(ThumbnailAnswer);
    void takeDuration(ThumbnailAnswer, qint64 durationMs);
    void takeVideoFormat(ThumbnailAnswer, const QSize &size);
    void takeMediaKind(ThumbnailAnswer, int kind);
    void endLoadingOverlay(ThumbnailAnswer, const QString &filePath) { releaseLoadingOverlay(filePath); }

    static constexpr const char *PadMimeType = "application/x-OTVP-pad";
    static constexpr const char *PlaylistRemoveMimeType = "application/x-OTVP-playlist-remove";

signals:
    void previewRequested(pad *pad, QString path);
    void multipleFilesDropped(QList<QUrl> urls);
    void mediaContentChanged();
    void deckASingleContentRequested(pad *source, QString path);
    void progressChanged(float progress);
    void timecodeChanged(int duration, int inSeconds, int outSeconds);
    void playbackStarted();
    void playbackStopped();
    void playbackFinished();
    void loopEnabledChanged(pad *source, bool enabled);
    void cueSettingsChanged(pad *source);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void handleClick();
    void togglePreviewMode();

private:
    friend class PadAppearance;
    friend class PadControls;

    void setupChildWidgets();
    void resetThumbnail();
    void detectMediaType(const QString &path);
    void forgetFile();
    void refuseFile();
    void applyMediaKind(int kind);
    void holdLoadingOverlay(const QString &path);
    void releaseLoadingOverlay(const QString &filePath);
    void startDrag();
    bool handleDrop(QDropEvent *event);
    void handleUniversalPlaying(pad *source);
    void handleUniversalStopped(pad *source);
    void handleUniversalEnded(pad *source);
    void resumeAfterSwap(qint64 positionMs, bool running, qint64 elapsedMs);
    qint64 runningElapsedMs() const;
    void refreshAll();

    std::unique_ptr<PadAppearance> m_appearance;
    std::unique_ptr<PadControls> m_controls;
    std::unique_ptr<PadThumbnails> m_thumbnailAnswers;
    std::unique_ptr<PadPlayhead> m_playhead;
    SoundBoard *m_board = nullptr;
    QString m_filePath;
    QImage m_stillImage;
    QSize m_videoSize;
    QUrl m_source;
    bool m_hasMedia = false;
    bool m_isVideo = false;
    bool m_isImage = false;
    MediaType m_mediaType = Unknown;
    qint64 m_durationMs = 0;
    qint64 m_fileDurationMs = 0;
    PadCueSettings m_cue;
    int m_durationSec = 0;
    int m_elapsedSec = 0;
    int m_remainingSec = 0;
    QElapsedTimer m_runClock;
    qint64 m_startOffsetMs = 0;
    bool m_loopEnabled = false;
    bool m_inPlaylist = false;
    bool m_playlistLoop = false;
    int m_playlistShortcutKey = Qt::Key_unknown;
    QColor m_color = QColor(80, 80, 80);
    bool m_glowActive = false;
    float m_glowLevel = 0.0f;
    float m_glowTarget = 1.0f;
    bool m_usePlaylistGlowColor = false;
    QColor m_playlistGlowColor;
    QImage m_thumbnail;
    QSize m_thumbnailSize;
    bool m_thumbnailLoaded = false;
    bool m_thumbnailFailed = false;
    bool m_loadingPending = false;
    QString m_loadingPath;
    bool m_previewMode = false;
    int m_shortcutKey = Qt::Key_unknown;
    bool m_triggeredByShortcut = false;
    QPoint m_pressPos;
    PadForm *m_ui = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_shortcutLabel = nullptr;
    QLabel *m_playlistLabel = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QToolButton *m_previewButton = nullptr;
    QToolButton *m_loopButton = nullptr;
    QTimer *m_tickTimer = nullptr;
    QTimer *m_glowTimer = nullptr;
    UniversalComponents *m_universal = nullptr;
};
