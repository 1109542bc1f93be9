#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

class pad;

// Texts, counters, badges and the context menu around a pad. Holds only a
// back pointer and works on the pad's own members.
class PadControls
{
    Q_DECLARE_TR_FUNCTIONS(PadControls)

public:
    explicit PadControls(pad *owner);

    void refreshButtonText();
    void setDuration(qint64 ms);
    void markPlaybackStarted();
    void markPlaybackStopped();
    void onTick();
    void refreshLoopBadge();
    void refreshShortcutBadge();
    void refreshPlaylistBadge();
    void setLoopEnabled(bool enabled);
    void setShortcutKey(int key);
    void showContextMenu();

    // "mm:ss", or "h:mm:ss" from one hour on.
    static QString formatTime(qint64 ms);
    // Running text of a video or audio pad of the given width.
    static QString runningText(int durationSec, int elapsedSec, int remainingSec, int padWidth);
    // Static (off-air) info text for a media type.
    static QString staticText(int mediaType, bool hasMedia, int durationSec);
    // Dark style shared by the pad menu and the board menu.
    static QString darkMenuStyleSheet();

private:
    bool effectiveLoop() const;
    int effectiveShortcut() const;
    void updateLoopBadgeVisibility();
    void setInfoColor();
    void assignOrRemoveShortcut();
    // The properties dialog; its end choice "Loop" is the loop switch.
    void openProperties();
    void openPlaylistDesigner();
    void editFile();
    // Why the editor cannot start (missing, a folder, not executable); empty when it can.
    static QString editorProblem(const QString &editor);
    void toggleLoopFromMenu();
    void deleteContent();

    pad *m_pad;
};
