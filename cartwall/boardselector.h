#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

// Complete type: pad* in the signals then gets a full QObject-pointer meta type.
#include "cartwall/pad.h"

class QMenu;
class QVBoxLayout;
class SoundBoard;
class VCWTabBar;
class VCWTabWidget;

// Holds every board of the project as a coloured tab, forwards the boards'
// requests to the main window, passes deck reports back to the board whose
// playlist owns them and turns unmodified key presses anywhere in the
// application into pad shortcuts of the current board, except while a modal
// dialog is open or a text field has the keys.
class BoardSelector : public QWidget
{
    Q_OBJECT

public:
    enum class SortKey { Name, Duration };

    explicit BoardSelector(QWidget *parent = nullptr);
    ~BoardSelector() override;

    SoundBoard *currentBoard() const;
    SoundBoard *boardAt(int i) const;
    int boardCount() const;
    QString boardName(int i) const;
    QColor boardTabColor(int i) const;
    void setBoardTabColor(int i, const QColor &color);

    void setPadSwapLocked(bool locked);
    bool isPadSwapLocked() const;
    void setTabSwapLocked(bool locked);
    void cancelPlaylistSessions(pad *keep);

    VCWTabWidget *tabWidget() const;
    VCWTabBar *tabBar() const;

    // Adds a board behind the current one, without showing it: a project's
    // boards are built hidden and only the one shown is laid out and polished.
    // The board and its tab take p_color, or the default colour when it is invalid.
    SoundBoard *appendBoard(const QString &p_name, const QColor &p_color = QColor());
    // Shows the board p_index (0-based) as the current one.
    void showBoard(int p_index);
    // Removes every board at once, without asking.
    void removeAllBoards();
    // Puts the pane border in the colour the board about to be shown will
    // have before its boards are added: changing it later repolishes every pad.
    void preparePaneBorder(const QColor &p_color);

    // Board menu actions by tab index (the menu asks the operator first).
    void applyBoardColor(int p_index, const QColor &color);
    void renameBoard(int p_index, const QString &p_name);
    // The clone's tab comes at once; its pads are copied over the next
    // event-loop turns and boardCloned tells when they are all there.
    SoundBoard *cloneBoard(int p_index);
    void sortPads(int p_index, SortKey key, bool ascending);
    // The board menu for a tab, not yet shown; the caller owns it.
    QMenu *createBoardMenu(int p_index);

signals:
    void playlistContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistDeckAContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistDeckBContentRequested(pad *source, qulonglong sessionId, QString path, qlonglong duration,
                                 PadCueSettings cue = PadCueSettings());
    void playlistEnded(pad *source);
    void boardCloned(SoundBoard *clone);
    void playlistEntryOnAir(pad *source, QString path);
    void playlistEntryEnded(pad *source, QString path);
    void playlistTransitionDurationRequested(int transitionDuration);
    void deckASingleContentRequested(pad *source, QString path);
    void previewRequested(pad *source, QString path);
    void padCueRequested(pad *source, QString path);
    void padCueDropped(pad *source, QString path);

public slots:
    void playlistTransitionFinished();
    void playlistDeckAFinished(pad *owner);
    void playlistDeckBFinished(pad *owner);
    void playbackDeckAFinished(pad *owner);
    void playbackDeckBFinished(pad *owner);
    SoundBoard *addBoard(const QString &p_name);
    SoundBoard *addBoard();
    void closeBoard(int p_index);
    void removeBoardWithoutConfirmation(int p_index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void tabChanged(int index);
    void tabMoved(int from, int to);

private:
    SoundBoard *createBoard();
    void connectBoard(SoundBoard *board);
    SoundBoard *boardOfTab(int p_index) const;
    SoundBoard *sessionBoard(pad *owner) const;
    void appendBoardTab(SoundBoard *board, const QString &name, const QColor &tabColor);
    void removeBoardTab(int p_index);
    bool boardHasRunningPad(const SoundBoard *board) const;
    void refreshPaneBorder();
    void setPaneSheet(const QColor &p_color);
    void showBoardMenu(int p_index, const QPoint &position);
    void chooseBoardColor(int p_index);
    void askBoardName(int p_index);
    void addSortActions(QMenu *menu, int p_index);
    void retranslateUi();

    QVBoxLayout *m_layout = nullptr;
    VCWTabWidget *m_tabWidget = nullptr;
    bool m_padSwapLocked = false;
    bool m_removingAll = false;
    QList<SoundBoard *> m_boards;
};
