#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

// Complete type: pad* in the signals then gets a full QObject-pointer meta type.
#include "cartwall/pad.h"
#include "playout/padcuesettings.h"

#include <functional>

class QGridLayout;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QTimer;

// One entry of a board playlist: points at a grid cell and remembers what was there.
struct PlaylistEntry
{
    QString filePath;
    int row = 0;
    int column = 0;
    int position = 0;       // 1-based place in its playlist
    qint64 durationMs = 0;  // 0 or less: unknown
    PadCueSettings cue;     // the pad's cue settings when the project was saved
};

struct BoardPlaylist
{
    QList<PlaylistEntry> entries;
    int crossfadeMs = 0;
    bool loop = false;
    int shortcutKey = Qt::Key_unknown;
};

// Widgets of the board form (built in code, no .ui file).
struct SoundBoardForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *widget_2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QToolButton *RemoveColumnButton = nullptr;
    QToolButton *AddColumnButton = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QWidget *widget_4 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QToolButton *RemoveRowButton = nullptr;
    QToolButton *AddRowButton = nullptr;
    QWidget *MainBoard = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};

// A grid of pads (1 x 1 up to 5 x 10) with its hidden fallback and colour-bars pads.
class SoundBoard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxRows = 5;
    static constexpr int MaxColumns = 10;
    static constexpr qint64 HoverLogThresholdMs = 250;

    explicit SoundBoard(QWidget *parent = nullptr);
    ~SoundBoard() override;

    // Grid
    int rowCount() const;
    int columnCount() const;
    pad *padAt(int row, int column) const;
    QList<pad *> allPads() const;           // grid pads in row-major order
    bool containsPad(const pad *p) const;   // grid pad or one of the two hidden pads
    bool cellOf(const pad *p, int *row, int *column) const;
    void ensureGridSize(int rows, int columns);
    // Pads the grid lacks for that size, less those already made in advance.
    int padsMissingFor(int rows, int columns) const;
    // Makes one pad ahead of the grid's growth, hidden and already styled, so a
    // row is placed without building ten pads in one go.
    void prepareSparePad();

    pad *fallbackPad() const;
    pad *colorBarsPad() const;

    QColor boardColor() const;
    void setBoardColor(const QColor &color);

    void setPadSwapLocked(bool locked);
    bool isPadSwapLocked() const;

    bool triggerShortcut(int key);
    // The pad a key fires, null for none: a playlist's key (lowest number
    // first) before the pads' own keys (row-major).
    pad *padForShortcut(int key) const;

    // Hover pre-identification and the informative click check
    void padHoverEntered(pad *p);
    void padHoverLeft(pad *p);
    bool checkMandatoryId(pad *p) const;
    qint64 hoverElapsedMs() const;
    pad *hoveredPad() const;
    // Replaces the hover clock (tests); an empty function restores the real clock.
    void setHoverClockForTesting(std::function<qint64()> elapsed);

    void distributeDroppedFiles(const QList<QUrl> &urls);

    // Playlists
    const QList<BoardPlaylist> &playlists() const;
    // Adopts the list as it stands, loop and key of each playlist included.
    void setPlaylists(const QList<BoardPlaylist> &playlists);
    // Settings a playlist can take from its pads when nothing else holds them.
    int firstEntryPadShortcut(const BoardPlaylist &playlist) const;
    bool anyEntryPadLoops(const BoardPlaylist &playlist) const;
    int playlistNumberOf(const pad *p) const;
    int playlistPositionOf(const pad *p) const;
    bool playlistLoopOf(const pad *p) const;
    int playlistShortcutOf(const pad *p) const;
    qint64 playlistTotalDurationMs(const pad *p) const;
    void startPlaylist(int number, pad *owner);
    void cancelPlaylistSession(pad *keep);
    void handleDeckAFinished();
    void handleDeckBFinished();
    void checkFinalNaturalEnd(bool deckA);
    void handleTransitionFinished();
    bool isSessionActive() const;
    pad *sessionOwner() const;
    qulonglong sessionId() const;
    void setPlaylistGlow(pad *p, bool on);
    void setPlaylistLoopForPad(pad *p, bool value);
    void setPlaylistShortcutForPad(pad *p, int key);
    void removePadFromPlaylists(pad *p);
    void followPadSwap(pad *a, pad *b);
    void syncPadsWithPlaylists();

signals:
    void previewRequested(pad *source, QString path);
    void playlistContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistDeckBContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistDeckAContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistTransitionDurationRequested(int transitionDuration);
    void playlistEnded(pad *source);
    // An entry of the owner's session went on air, or left it at its end
    // (told after the program's report; a refused entry never goes on air).
    void playlistEntryOnAir(pad *source, QString path);
    void playlistEntryEnded(pad *source, QString path);
    void deckASingleContentRequested(pad *source, QString path);
    // The pointer has rested on source for the pre-identification time: what
    // its click would put on deck A may be pre-rolled.
    void padCueRequested(pad *source, QString path);
    // The pointer left that pad or went to another one: the pre-roll is not needed.
    void padCueDropped(pad *source, QString path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

protected slots:
    void addRow();
    void addColumn();
    void removeRow();
    void removeColumn();

    // Tests set up a playlist session before the engine can start one.
    friend class SoundBoardTestAccess;

private:
    pad *createPad();
    void wirePad(pad *p);
    void placePad(pad *p, int row, int column);
    // Styles the pads of a board not on screen one per event-loop turn, so the
    // first switch to it does not style them all at once.
    void schedulePolish();
    void polishNextPad();
    void updateButtons();
    // True when one of the pads runs or owns the program.
    bool anyRunning(const QList<pad *> &pads) const;
    void forgetPad(pad *p);   // deletes a grid pad and drops every reference to it
    pad *resolveEntry(const PlaylistEntry &entry) const;
    // Engine steps.
    QList<PlaylistEntry> playableEntries(int number) const;
    void buildQueues(const QList<PlaylistEntry> &entries);
    void followPadContent(pad *p);
    void requestEntry(bool deckA);
    void skipBrokenEntry(bool deckA);
    bool dealNextPass(bool freeDeckA);
    void validateEnd();
    void announceOnAir(const PlaylistEntry *entry);
    const PlaylistEntry *entryOnDeck(bool deckA) const;
    const BoardPlaylist *playlistOf(const pad *p) const;
    QList<pad *> entryPads(const BoardPlaylist &playlist) const;
    qint64 entryDurationMs(const PlaylistEntry &entry) const;
    void logPlaylists() const;
    pad *playlistPadForShortcut(int key) const;
    bool handleShortcutKey(QKeyEvent *event);
    bool filterMainBoardEvent(QEvent *event);
    pad *padAtIndex(int index) const;
    // Pre-roll of the hovered pad.
    void setUpHoverCue();
    void armHoverCue();
    void onHoverCueTimeout();
    void dropHoverCue();
    QString hoverCuePath(const pad *p) const;

    bool m_padSwapLocked = false;
    SoundBoardForm *m_ui = nullptr;
    QList<QList<pad *>> m_grid;
    QList<pad *> m_sparePads;   // made by prepareSparePad, taken by the next row or column
    bool m_polishScheduled = false;
    pad *m_hoveredPad = nullptr;
    QString m_preIdMediaId;
    int m_preIdScenario = 4;
    bool m_preIdReady = false;
    QElapsedTimer m_hoverClock;
    std::function<qint64()> m_hoverClockOverride;
    QTimer *m_hoverCueTimer = nullptr;
    QPointer<pad> m_cuePad;
    QString m_cuePath;
    QColor m_boardColor = QColor(80, 80, 80);
    QGridLayout *m_gridLayout = nullptr;

    // Playlist engine state
    QList<BoardPlaylist> m_playlists;
    bool m_sessionActive = false;
    bool m_currentDeckIsA = true;
    bool m_deckAFinished = false;
    bool m_deckBFinished = false;
    bool m_naturalEndHandled = false;
    int m_playlistNumber = 0;
    QList<PlaylistEntry> m_queueA;
    QList<PlaylistEntry> m_queueB;
    int m_indexA = 0;
    int m_indexB = 0;
    pad *m_sessionOwner = nullptr;
    qulonglong m_sessionId = 0;
    // Deck whose entry is being requested (0 A, 1 B, -1 none): a finished
    // report for it meanwhile means the deck refused that entry.
    int m_requestingDeck = -1;
    // File of the entry on air, empty while none is.
    QString m_onAirPath;

    pad *m_fallbackPad = nullptr;
    pad *m_colorBarsPad = nullptr;
};
