/*
 * Holds the boards of a tab widget and keeps the m_boards list in step with the tabs: tab 0 is the
 * "+" tab, so board i sits at tab i + 1, and code that adds, moves or removes a board must change
 * both. Signals of the boards are passed outward, while deck reports are handed to the board whose
 * playlist session they concern. An application-wide event filter gives plain key presses to the
 * shown board. The menu of a tab leads to colour, clone, rename, sort and delete, each of which
 * looks its board up again by tab index.
 */
#include "cartwall/boardselector.h"

#include "cartwall/boardcloner.h"
#include "cartwall/pad.h"
#include "cartwall/padcontrols.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabbar.h"
#include "cartwall/vcwtabwidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands in wherever a new board or a prepared pane border is given no valid colour.
const QColor DefaultBoardColor(80, 80, 80);
constexpr int MenuVerticalOffset = 24;

// Strict weak order for sorting pads: media first, then by name or duration.
bool padSortsBefore(const pad *a, const pad *b, BoardSelector::SortKey key, bool ascending)
{
    // Pads without media go last in both directions: ascending is not consulted here.
    if (a->hasMedia() != b->hasMedia())
        return a->hasMedia();
    // Two empty pads are equal: neither sorts before the other, and a stable sort keeps their
    // order.
    if (!a->hasMedia())
        return false;
    if (key == BoardSelector::SortKey::Name) {
        // The file name counts, not its folder, and characters are compared one by one: ascending,
        // clip10.mp4 comes before clip2.mp4. Names that differ only in case are equal, and they
        // stay equal in descending order because the test is order > 0, not the negation of order
        // < 0.
        const int order = QString::compare(QFileInfo(a->filePath()).fileName(),
                                           QFileInfo(b->filePath()).fileName(), Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    }
    if (a->durationMs() == b->durationMs())
        return false;
    return ascending ? a->durationMs() < b->durationMs() : a->durationMs() > b->durationMs();
}

bool isTextEntry(const QWidget *widget)
{
    // A combo box takes typed text only when it is editable, so a plain drop-down does not block
    // the pads. A null widget fails every cast and gives false.
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || (combo && combo->isEditable());
}

// Keys belong to a modal dialog (the shortcut capture among them) or to a
// text field that has the focus or receives them, not to the pads.
bool shortcutsSuspended(QObject *receiver)
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        qDebug() << "BOARDSELECTOR: shortcuts suspended, modal dialog" << modal;
        return true;
    }
    // The receiver of a key event can be an object that is no widget, such as a window handle; the
    // cast then gives null and the focus widget settles the question. Either entry may be null,
    // which isTextEntry() accepts.
    const QWidget *candidates[] = {qobject_cast<const QWidget *>(receiver), QApplication::focusWidget()};
    for (const QWidget *widget : candidates) {
        if (isTextEntry(widget)) {
            qDebug() << "BOARDSELECTOR: shortcuts suspended, text entry" << widget;
            return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

BoardSelector::BoardSelector(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BoardSelector"));
    resize(400, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_tabWidget = new VCWTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    QFont font = m_tabWidget->font();
    font.setPointSize(10);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    m_tabWidget->setFont(font);
    m_tabWidget->setMovable(false);
    m_layout->addWidget(m_tabWidget);
    retranslateUi();

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &BoardSelector::refreshPaneBorder);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &BoardSelector::tabChanged);
    // Installed on the application, so that pad shortcuts work whichever widget has the focus. The
    // filter reads m_tabWidget through currentBoard(), so that widget must exist before this call.
    qApp->installEventFilter(this);
    m_tabWidget->setTabsClosable(false);
    // This tab takes index 0 before any board can be added. Every conversion between tab index and
    // board index, + 1 one way and - 1 the other, rests on it staying first.
    m_tabWidget->addTab(new QWidget(m_tabWidget), tr("+"));
    tabBar()->setCursor(Qt::PointingHandCursor);

    connect(tabBar(), &VCWTabBar::addBoardRequested, this, [this]() {
        addBoard(tr("New Board"));
        m_tabWidget->setCurrentIndex(m_tabWidget->count() - 1);
    });
    connect(m_tabWidget, &VCWTabWidget::tabSettingsClicked, this, &BoardSelector::showBoardMenu);
    connect(m_tabWidget, &VCWTabWidget::tabMoved, this, &BoardSelector::tabMoved);
}

BoardSelector::~BoardSelector()
{
    // eventFilter() reads m_boards and the tab widget, so it must get no more key events once the
    // teardown of this object begins.
    qApp->removeEventFilter(this);
}

void BoardSelector::retranslateUi()
{
    setWindowTitle(tr("Form"));
}

void BoardSelector::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

VCWTabWidget *BoardSelector::tabWidget() const
{
    return m_tabWidget;
}

VCWTabBar *BoardSelector::tabBar() const
{
    return m_tabWidget->vcwTabBar();
}

// ---------------------------------------------------------------------------
// Queries

SoundBoard *BoardSelector::currentBoard() const
{
    return boardOfTab(m_tabWidget->currentIndex());
}

SoundBoard *BoardSelector::boardOfTab(int p_index) const
{
    // Tab 0 becomes -1, which boardAt() answers with null, so currentBoard() is null while the "+"
    // tab is current. The same holds for the -1 that QTabWidget reports when it has no current
    // tab.
    return boardAt(p_index - 1);
}

SoundBoard *BoardSelector::boardAt(int i) const
{
    return (i >= 0 && i < m_boards.size()) ? m_boards.at(i) : nullptr;
}

int BoardSelector::boardCount() const
{
    return int(m_boards.size());
}

QString BoardSelector::boardName(int i) const
{
    // The tab text is itself the stored name: renameBoard() writes it and nothing is kept beside
    // it here.
    return boardAt(i) ? m_tabWidget->tabText(i + 1) : QString();
}

QColor BoardSelector::boardTabColor(int i) const
{
    return boardAt(i) ? tabBar()->tabTextColor(i + 1) : QColor();
}

void BoardSelector::setBoardTabColor(int i, const QColor &color)
{
    // An invalid colour leaves the tab as it is. Only the tab text is coloured here;
    // applyBoardColor() also changes the board's own colour and the pane border.
    if (!boardAt(i) || !color.isValid())
        return;
    tabBar()->setTabTextColor(i + 1, color);
}

// ---------------------------------------------------------------------------
// Locks and sessions

void BoardSelector::setPadSwapLocked(bool locked)
{
    // Kept here as well as passed on, because createBoard() hands this value to boards made later.
    m_padSwapLocked = locked;
    for (SoundBoard *board : std::as_const(m_boards))
        board->setPadSwapLocked(locked);
}

bool BoardSelector::isPadSwapLocked() const
{
    return m_padSwapLocked;
}

void BoardSelector::setTabSwapLocked(bool locked)
{
    tabBar()->setTabSwapLocked(locked);
}

void BoardSelector::cancelPlaylistSessions(pad *keep)
{
    for (SoundBoard *board : std::as_const(m_boards))
        board->cancelPlaylistSession(keep);
}

SoundBoard *BoardSelector::sessionBoard(pad *owner) const
{
    // A null owner must not match a session that reports no owner.
    if (!owner)
        return nullptr;
    // Both conditions count: a report about a pad whose session is no longer active finds no
    // board, and the deck handlers below then drop it.
    for (SoundBoard *board : m_boards) {
        if (board->isSessionActive() && board->sessionOwner() == owner)
            return board;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Deck and transition reports

void BoardSelector::playlistTransitionFinished()
{
    // Prefer the current board; a playlist may also run on a board whose tab
    // is not shown, so fall back to the board with an active session.
    SoundBoard *board = currentBoard();
    // When no board has an active session, the current board still gets the report. It is dropped
    // only when there is no current board either.
    if (!board || !board->isSessionActive()) {
        for (SoundBoard *candidate : std::as_const(m_boards)) {
            if (candidate->isSessionActive()) {
                board = candidate;
                break;
            }
        }
    }
    if (board)
        board->handleTransitionFinished();
}

void BoardSelector::playlistDeckAFinished(pad *owner)
{
    // The board is found by the owner of its session, not by the current tab, so a playlist on a
    // board in the background gets its deck's report too.
    if (SoundBoard *board = sessionBoard(owner))
        board->handleDeckAFinished();
}

void BoardSelector::playlistDeckBFinished(pad *owner)
{
    if (SoundBoard *board = sessionBoard(owner))
        board->handleDeckBFinished();
}

void BoardSelector::playbackDeckAFinished(pad *owner)
{
    // The flag tells the board which deck ended: true for A, false for B.
    if (SoundBoard *board = sessionBoard(owner))
        board->checkFinalNaturalEnd(true);
}

void BoardSelector::playbackDeckBFinished(pad *owner)
{
    if (SoundBoard *board = sessionBoard(owner))
        board->checkFinalNaturalEnd(false);
}

// ---------------------------------------------------------------------------
// Adding and removing boards

SoundBoard *BoardSelector::createBoard()
{
    // The tab widget is the parent from the start, so a board has an owner even before it gets a
    // tab. The swap lock is applied here because a board made after setPadSwapLocked() would
    // otherwise miss it.
    auto *board = new SoundBoard(m_tabWidget);
    board->setPadSwapLocked(m_padSwapLocked);
    connectBoard(board);
    return board;
}

void BoardSelector::connectBoard(SoundBoard *board)
{
    // Each board signal is connected straight to the signal of the same name here, so listeners
    // connect once to the selector and need not follow boards as they come and go. Qt drops these
    // connections when the board is deleted.
    connect(board, &SoundBoard::playlistContentRequested, this, &BoardSelector::playlistContentRequested);
    connect(board, &SoundBoard::playlistDeckAContentRequested, this,
            &BoardSelector::playlistDeckAContentRequested);
    connect(board, &SoundBoard::playlistDeckBContentRequested, this,
            &BoardSelector::playlistDeckBContentRequested);
    connect(board, &SoundBoard::deckASingleContentRequested, this, &BoardSelector::deckASingleContentRequested);
    connect(board, &SoundBoard::playlistEnded, this, &BoardSelector::playlistEnded);
    connect(board, &SoundBoard::playlistEntryOnAir, this, &BoardSelector::playlistEntryOnAir);
    connect(board, &SoundBoard::playlistEntryEnded, this, &BoardSelector::playlistEntryEnded);
    connect(board, &SoundBoard::playlistTransitionDurationRequested, this,
            &BoardSelector::playlistTransitionDurationRequested);
    connect(board, &SoundBoard::previewRequested, this, &BoardSelector::previewRequested);
    connect(board, &SoundBoard::padCueRequested, this, &BoardSelector::padCueRequested);
    connect(board, &SoundBoard::padCueDropped, this, &BoardSelector::padCueDropped);
}

void BoardSelector::appendBoardTab(SoundBoard *board, const QString &name, const QColor &tabColor)
{
    // List entry and tab are both added at the end, which keeps the offset of one: with two boards
    // present, the third gets list index 2 and tab 3. An invalid colour leaves the tab its default
    // text colour.
    m_boards.append(board);
    const int index = m_tabWidget->addTab(board, name);
    if (tabColor.isValid())
        tabBar()->setTabTextColor(index, tabColor);
}

SoundBoard *BoardSelector::appendBoard(const QString &p_name, const QColor &p_color)
{
    // One colour, set once: each setting parses the board's style sheet again.
    const QColor color = p_color.isValid() ? p_color : DefaultBoardColor;
    SoundBoard *board = createBoard();
    board->setBoardColor(color);
    appendBoardTab(board, p_name, color);
    qDebug() << ">>> BOARD ADDED:" << p_name << "boards =" << m_boards.size();
    return board;
}

void BoardSelector::showBoard(int p_index)
{
    // An index out of range is ignored, so the current tab stays.
    if (!boardAt(p_index))
        return;
    m_tabWidget->setCurrentIndex(p_index + 1);
    // Moving the focus here takes it off a text field that may have held it; while such a field
    // has the focus, shortcutsSuspended() keeps keys from the pads.
    m_tabWidget->setFocus(Qt::OtherFocusReason);
}

SoundBoard *BoardSelector::addBoard(const QString &p_name)
{
    SoundBoard *board = appendBoard(p_name);
    showBoard(boardCount() - 1);
    return board;
}

SoundBoard *BoardSelector::addBoard()
{
    return addBoard(QStringLiteral("vide"));
}

bool BoardSelector::boardHasRunningPad(const SoundBoard *board) const
{
    QList<pad *> pads = board->allPads();
    // The fallback and colour bars pads are added by hand so that they block a deletion as well.
    // The test below skips null entries, and a pad that owns the program counts even when it is
    // not running.
    pads << board->fallbackPad() << board->colorBarsPad();
    return std::any_of(pads.cbegin(), pads.cend(),
                       [](const pad *p) { return p && (p->isRunning() || p->ownsProgram()); });
}

void BoardSelector::closeBoard(int p_index)
{
    SoundBoard *board = p_index >= 1 ? boardOfTab(p_index) : nullptr;
    if (!board)
        return;
    // Checked before the question is asked, so the user is not made to confirm a deletion that
    // would then be refused.
    if (boardHasRunningPad(board)) {
        qWarning() << "BOARDSELECTOR: board not deleted, a pad is on air" << "tab =" << p_index;
        QMessageBox::warning(this, tr("Cannot delete board"),
                             tr("Pad is currently playing.\nPlease stop playback before deleting."),
                             QMessageBox::Ok);
        return;
    }
    const auto answer = QMessageBox::question(this, tr("Delete board"),
                                              tr("Do you really want to delete this board?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        qDebug() << "BOARDSELECTOR: board deletion cancelled" << "tab =" << p_index;
        return;
    }
    removeBoardTab(p_index);
}

void BoardSelector::removeBoardWithoutConfirmation(int p_index)
{
    // Neither the running-pad test nor the question of closeBoard() applies here: a caller that
    // must spare a board on air has to check that itself.
    if (p_index < 1 || !boardOfTab(p_index))
        return;
    removeBoardTab(p_index);
}

void BoardSelector::removeBoardTab(int p_index)
{
    // Read before the list entry goes: after removeAt() the same index would give the next board
    // or null.
    SoundBoard *board = boardOfTab(p_index);
    // The list first: the tab change below reads the board of the new current tab.
    m_boards.removeAt(p_index - 1);
    m_tabWidget->removeTab(p_index);
    qDebug() << ">>> BOARD DELETED:" << "tab =" << p_index << "boards =" << m_boards.size();
    // QTabWidget::removeTab() takes the page out without deleting it, so the board is deleted
    // here, once neither the list nor the tabs refer to it.
    delete board;
    refreshPaneBorder();
}

// ---------------------------------------------------------------------------
// Tabs

void BoardSelector::tabChanged(int index)
{
    Q_UNUSED(index);
}

void BoardSelector::tabMoved(int from, int to)
{
    // Moves from or to the "+" tab, and positions past the last board, are ignored. Otherwise the
    // list repeats the move one position lower: tab 3 to tab 1 becomes m_boards.move(2, 0).
    if (from < 1 || to < 1 || from > m_boards.size() || to > m_boards.size())
        return;
    m_boards.move(from - 1, to - 1);
    qDebug() << "BOARDSELECTOR: board moved" << "from =" << from << "to =" << to;
}

void BoardSelector::refreshPaneBorder()
{
    if (m_removingAll)
        return;
    SoundBoard *board = currentBoard();
    // A board without a valid colour leaves the border that is already there.
    if (board && !board->boardColor().isValid())
        return;
    // No board shown (only "+" is left): no border of a board that is gone.
    setPaneSheet(board ? board->boardColor() : QColor());
}

void BoardSelector::preparePaneBorder(const QColor &p_color)
{
    // Puts the border in place ahead of a board: when a board of the same colour is shown later,
    // refreshPaneBorder() builds an equal sheet and setPaneSheet() has nothing to do.
    setPaneSheet(p_color.isValid() ? p_color : DefaultBoardColor);
}

void BoardSelector::setPaneSheet(const QColor &p_color)
{
    // The default colour (80, 80, 80) gives "border: 2px solid #505050;", and any alpha is left
    // out. An invalid colour gives an empty sheet, which removes the border. Equal colours must
    // give equal text, because the comparison below works on the string.
    const QString sheet = p_color.isValid()
                            ? QStringLiteral("QTabWidget::pane {border: 2px solid %1;}").arg(p_color.name(QColor::HexRgb))
                            : QString();
    // A style sheet set again, even the same one, repolishes every pad of every
    // board: adding boards one by one would cost the square of their number.
    if (sheet == m_tabWidget->styleSheet())
        return;
    m_tabWidget->setStyleSheet(sheet);
}

void BoardSelector::removeAllBoards()
{
    // Each removal would show the next board and set its border on all that remain.
    m_removingAll = true;
    // Tab 1 is the first board as long as the list is not empty, and each pass removes one entry,
    // so the loop ends with only the "+" tab left.
    while (!m_boards.isEmpty())
        removeBoardTab(1);
    m_removingAll = false;
    // The flag must be cleared first, or this call would return at once and the border of the last
    // board would stay.
    refreshPaneBorder();
}

// ---------------------------------------------------------------------------
// Application-wide shortcuts

bool BoardSelector::eventFilter(QObject *watched, QEvent *event)
{
    // Only the shown board is asked, so the same key on a board in the background does nothing.
    // With the "+" tab current there is no board and the key passes through. Any modifier, the
    // keypad one included, also leaves the key to the watched object.
    if (event->type() == QEvent::KeyPress && !shortcutsSuspended(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        SoundBoard *board = currentBoard();
        if (board && key->modifiers() == Qt::NoModifier) {
            // Holding a key must not toggle the pad on and off air.
            if (key->isAutoRepeat() && board->padForShortcut(key->key())) {
                key->accept();
                return true;
            }
            // True means the board used the key: the event stops here and the focused widget does
            // not see it. A key no pad uses goes on as usual.
            if (!key->isAutoRepeat() && board->triggerShortcut(key->key())) {
                key->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Board menu

QMenu *BoardSelector::createBoardMenu(int p_index)
{
    auto *menu = new QMenu(this);
    menu->setStyleSheet(PadControls::darkMenuStyleSheet());

    QAction *color = menu->addAction(QIcon(QStringLiteral(":/icon/color-picker")), tr("Color"));
    // The tab index is captured, not the board: each action looks the board up when it fires, so a
    // board that has gone cannot be reached through an old pointer.
    connect(color, &QAction::triggered, this, [this, p_index]() { chooseBoardColor(p_index); });
    QAction *clone = menu->addAction(QIcon(QStringLiteral(":/icon/duplicate")), tr("Clone"));
    connect(clone, &QAction::triggered, this, [this, p_index]() { cloneBoard(p_index); });
    QAction *rename = menu->addAction(QIcon(QStringLiteral(":/icon/rename")), tr("Rename"));
    connect(rename, &QAction::triggered, this, [this, p_index]() { askBoardName(p_index); });
    menu->addSeparator();
    addSortActions(menu, p_index);
    menu->addSeparator();
    QAction *restore = menu->addAction(tr("Restore board layout"));
    connect(restore, &QAction::triggered, this,
            []() { qDebug() << "BOARDSELECTOR: restore board layout selected (nothing to restore)"; });
    menu->addSeparator();
    QAction *remove = menu->addAction(QIcon(QStringLiteral(":/icon/board-close")), tr("Delete"));
    connect(remove, &QAction::triggered, this, [this, p_index]() { closeBoard(p_index); });
    menu->addSeparator();
    QAction *close = menu->addAction(tr("Close menu"));
    connect(close, &QAction::triggered, menu, &QMenu::close);
    return menu;
}

void BoardSelector::addSortActions(QMenu *menu, int p_index)
{
    QMenu *sort = menu->addMenu(tr("Sort pads"));
    sort->setStyleSheet(PadControls::darkMenuStyleSheet());
    // The lock is read when the menu is built; sortPads() tests it again, since it can be called
    // without this menu.
    sort->setEnabled(!m_padSwapLocked);
    struct SortEntry {
        const char *icon;
        QString text;
        SortKey key;
        bool ascending;
    };
    const SortEntry entries[] = {
        {":/icon/a-z", tr("Name \u2191"), SortKey::Name, true},
        {":/icon/z-a", tr("Name \u2193"), SortKey::Name, false},
        {":/icon/0-x", tr("Duration \u2191"), SortKey::Duration, true},
        {":/icon/x-0", tr("Duration \u2193"), SortKey::Duration, false},
    };
    for (const SortEntry &entry : entries) {
        QAction *action = sort->addAction(QIcon(QString::fromLatin1(entry.icon)), entry.text);
        // The lambda holds its own copies, because entries is gone by the time an action fires.
        const SortKey key = entry.key;
        const bool ascending = entry.ascending;
        connect(action, &QAction::triggered, this,
                [this, p_index, key, ascending]() { sortPads(p_index, key, ascending); });
    }
}

void BoardSelector::showBoardMenu(int p_index, const QPoint &position)
{
    if (!boardOfTab(p_index))
        return;
    qDebug() << "BOARDSELECTOR: board menu" << "tab =" << p_index;
    QMenu *menu = createBoardMenu(p_index);
    // The menu opens to the left of the point and below it: for a point (500, 30) and a menu 180
    // wide, its corner is at (320, 54). exec() returns once the menu is closed.
    menu->exec(QPoint(position.x() - menu->sizeHint().width(), position.y() + MenuVerticalOffset));
    // The menu is a child of the selector, so without this each opening would leave one more menu
    // alive until the selector goes.
    menu->deleteLater();
}

void BoardSelector::chooseBoardColor(int p_index)
{
    SoundBoard *board = boardOfTab(p_index);
    if (!board)
        return;
    // The dialog runs its own event loop, during which the board may go; applyBoardColor()
    // therefore takes the index and looks the board up again. A cancelled dialog returns an
    // invalid colour, and nothing changes.
    const QColor chosen = QColorDialog::getColor(board->boardColor(), this, tr("Select board color"));
    if (chosen.isValid())
        applyBoardColor(p_index, chosen);
}

void BoardSelector::applyBoardColor(int p_index, const QColor &color)
{
    SoundBoard *board = boardOfTab(p_index);
    if (!board || !color.isValid())
        return;
    board->setBoardColor(color);
    tabBar()->setTabTextColor(p_index, color);
    qDebug() << "BOARDSELECTOR: board colour" << "tab =" << p_index << "color =" << color.name();
    // The pane border shows the colour of the current board, so recolouring another board must
    // leave it alone.
    if (m_tabWidget->currentIndex() == p_index)
        refreshPaneBorder();
}

void BoardSelector::askBoardName(int p_index)
{
    if (!boardOfTab(p_index))
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Rename board"), tr("Board name:"), QLineEdit::Normal,
                                               m_tabWidget->tabText(p_index), &ok);
    // A cancelled dialog is told apart by ok, not by the text.
    if (ok)
        renameBoard(p_index, name);
}

void BoardSelector::renameBoard(int p_index, const QString &p_name)
{
    // Spaces at the ends are cut before the test: "  News " becomes "News", while a name of spaces
    // alone keeps the old one.
    const QString name = p_name.trimmed();
    if (!boardOfTab(p_index) || name.isEmpty())
        return;
    qDebug() << "BOARDSELECTOR: board renamed" << m_tabWidget->tabText(p_index) << "->" << name;
    m_tabWidget->setTabText(p_index, name);
}

// ---------------------------------------------------------------------------
// Clone and sort

SoundBoard *BoardSelector::cloneBoard(int p_index)
{
    SoundBoard *source = boardOfTab(p_index);
    if (!source)
        return nullptr;
    SoundBoard *clone = createBoard();
    const QString name = m_tabWidget->tabText(p_index) + tr(" Copy");
    // The clone goes in at the end, so p_index still means the source tab in the lines that
    // follow.
    appendBoardTab(clone, name, tabBar()->tabTextColor(p_index));
    showBoard(boardCount() - 1);
    qDebug() << ">>> BOARD CLONED:" << m_tabWidget->tabText(p_index) << "->" << name;
    // The pads follow in slices: a full board copied at once held the desk for a fifth of a second.
    auto *cloner = new BoardCloner(source, clone, this);
    // Connected before start(), whose first step waits for a later event-loop turn, so the caller
    // has the returned board before finished() can arrive. That board is still being filled: code
    // that needs its pads must wait for boardCloned, which carries null if the clone was deleted
    // meanwhile.
    connect(cloner, &BoardCloner::finished, this, &BoardSelector::boardCloned);
    cloner->start();
    return clone;
}

void BoardSelector::sortPads(int p_index, SortKey key, bool ascending)
{
    SoundBoard *board = boardOfTab(p_index);
    // Either lock stops the sort, the one of the selector or the one of the board itself.
    if (!board || m_padSwapLocked || board->isPadSwapLocked())
        return;
    const QList<pad *> positions = board->allPads();
    // The program owner cannot be swapped, so a sort around it would scramble the order.
    if (std::any_of(positions.cbegin(), positions.cend(), [](const pad *p) { return p->ownsProgram(); })) {
        qWarning() << "BOARDSELECTOR: pads not sorted, a pad owns the program" << "tab =" << p_index;
        return;
    }
    // positions stays fixed and names the places on the board. current records whose original
    // content now lies at each place, and sorted whose content belongs there.
    QList<pad *> current = positions;
    QList<pad *> sorted = positions;
    std::stable_sort(sorted.begin(), sorted.end(), [key, ascending](const pad *a, const pad *b) {
        return padSortsBefore(a, b, key, ascending);
    });
    // The pads stay in place: their contents are swapped into sorted order.
    for (int i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i) == current.at(i))
            continue;
        // Places before i are settled, so the search starts after i.
        const int j = int(current.indexOf(sorted.at(i), i + 1));
        if (j < 0)
            continue;
        // Contents C, A, B in pads P0, P1, P2 give sorted = P1, P2, P0. At i = 0, P1 is found at 1
        // and the swap gives A, C, B; at i = 1, P2 is found at 2 and the swap gives A, B, C; at i
        // = 2 nothing is left to do.
        positions.at(i)->swapContentWith(positions.at(j));
        // Must mirror the content swap just made: without it the next search would use places
        // where the contents no longer are.
        current.swapItemsAt(i, j);
    }
    qDebug() << "BOARDSELECTOR: pads sorted" << "tab =" << p_index
             << "by =" << (key == SortKey::Name ? "name" : "duration") << "ascending =" << ascending;
}
