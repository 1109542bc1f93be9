/*
 * Runs a board of pads: it builds the form, grows and shrinks the grid, and takes clicks, keys,
 * dropped files and hovering to the pad concerned. m_grid is the model, a list of rows of equal
 * length, and the layout mirrors it; lookups by cell or index read m_grid. Pads come from
 * createPad, which takes a spare before building one, are wired once in wirePad, and leave the
 * grid through forgetPad, which clears the board's references before deleting them. Entering a pad
 * records what it holds, and checkMandatoryId later compares a click with that record.
 */
#include "cartwall/soundboard.h"

#include "cartwall/pad.h"
#include "cartwall/padicons.h"
#include "log/playlog.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton *makeGridButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(20);
    button->setIcon(PadIcons::icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

// ---------------------------------------------------------------------------
// Form

void SoundBoardForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("SoundBoard"));
    form->resize(400, 300);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(2, 2, 2, 2);

    widget_2 = new QWidget(form);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setMaximumHeight(24);
    horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Only the side margins keep the style's default; vertical ones would take room from the
    // buttons, as the strip is at most 24 pixels high.
    const QMargins defaults = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(defaults.left(), 0, defaults.right(), 0);
    // The expanding spacer pushes the column buttons to the right edge; the one in widget_4 pushes
    // the row buttons to the bottom.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    RemoveColumnButton = makeGridButton(widget_2, "RemoveColumnButton", ":/icon/remove");
    horizontalLayout_2->addWidget(RemoveColumnButton);
    AddColumnButton = makeGridButton(widget_2, "AddColumnButton", ":/icon/add");
    AddColumnButton->setMinimumWidth(0);
    horizontalLayout_2->addWidget(AddColumnButton);
    verticalLayout->addWidget(widget_2);

    widget = new QWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    widget_4 = new QWidget(widget);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    widget_4->setMaximumWidth(24);
    verticalLayout_2 = new QVBoxLayout(widget_4);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    const QMargins vDefaults = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(0, 9, 0, vDefaults.bottom());
    verticalLayout_2->addItem(new QSpacerItem(17, 199, QSizePolicy::Minimum, QSizePolicy::Expanding));
    RemoveRowButton = makeGridButton(widget_4, "RemoveRowButton", ":/icon/remove");
    verticalLayout_2->addWidget(RemoveRowButton);
    AddRowButton = makeGridButton(widget_4, "AddRowButton", ":/icon/add");
    verticalLayout_2->addWidget(AddRowButton);
    horizontalLayout->addWidget(widget_4);

    MainBoard = new QWidget(widget);
    MainBoard->setObjectName(QStringLiteral("MainBoard"));
    horizontalLayout->addWidget(MainBoard);
    verticalLayout->addWidget(widget);

    retranslateUi(form);
}

// Runs at the end of setupUi and again on every LanguageChange, so it sets texts only and needs
// the buttons to exist.
void SoundBoardForm::retranslateUi(QWidget *form)
{
    form->setWindowTitle(SoundBoard::tr("Form"));
    RemoveColumnButton->setText(SoundBoard::tr("-"));
    AddColumnButton->setText(SoundBoard::tr("+"));
    RemoveRowButton->setText(SoundBoard::tr("-"));
    AddRowButton->setText(SoundBoard::tr("+"));
}

// ---------------------------------------------------------------------------
// Construction

SoundBoard::SoundBoard(QWidget *parent)
    : QWidget(parent)
    , m_ui(new SoundBoardForm)
{
    // Must come before the first createPad, which makes pads children of MainBoard.
    m_ui->setupUi(this);

    // These two pads never enter m_grid or the layout, so allPads and cellOf do not find them;
    // code that has to know them compares pointers. The explicit hide() below keeps Qt from
    // showing them along with MainBoard.
    m_fallbackPad = createPad();
    m_fallbackPad->setObjectName(QStringLiteral("fallbackPad"));
    m_colorBarsPad = createPad();
    m_colorBarsPad->setObjectName(QStringLiteral("colorBarsPad"));
    m_fallbackPad->hide();
    m_colorBarsPad->hide();

    m_gridLayout = new QGridLayout(m_ui->MainBoard);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    m_gridLayout->setSizeConstraint(QLayout::SetMinimumSize);

    pad *first = createPad();
    // The grid starts at 1 x 1 and the remove functions refuse to go below that, so from here on
    // it has a first row and a first column.
    m_grid.append(QList<pad *>{first});
    placePad(first, 0, 0);

    connect(m_ui->AddRowButton, &QToolButton::released, this, &SoundBoard::addRow);
    connect(m_ui->AddColumnButton, &QToolButton::released, this, &SoundBoard::addColumn);
    connect(m_ui->RemoveRowButton, &QToolButton::released, this, &SoundBoard::removeRow);
    connect(m_ui->RemoveColumnButton, &QToolButton::released, this, &SoundBoard::removeColumn);
    updateButtons();

    setFocusPolicy(Qt::StrongFocus);
    m_ui->MainBoard->setAcceptDrops(true);
    m_ui->MainBoard->installEventFilter(this);
    setUpHoverCue();
}

SoundBoard::~SoundBoard()
{
    // The pads die with MainBoard; drop our references first so that their
    // leave events during teardown do not reach a half-destroyed board.
    m_hoveredPad = nullptr;
    m_cuePad = nullptr;
    for (pad *p : allPads())
        p->setOwnerBoard(nullptr);
    for (pad *p : std::as_const(m_sparePads))
        p->setOwnerBoard(nullptr);
    m_fallbackPad->setOwnerBoard(nullptr);
    m_colorBarsPad->setOwnerBoard(nullptr);
    // Frees only the struct of pointers. The widgets belong to their Qt parents and are deleted
    // afterwards by the base class destructor.
    delete m_ui;
}

// A spare already has its owner and its connections from prepareSparePad. Wiring it again would
// double them, and one click would be handled twice.
pad *SoundBoard::createPad()
{
    if (!m_sparePads.isEmpty())
        return m_sparePads.takeFirst();
    auto *p = new pad(m_ui->MainBoard);
    p->setOwnerBoard(this);
    wirePad(p);
    return p;
}

// Connects a pad to the board, once in its life. Playlist membership is looked up at the moment of
// the click, so a pad that joins or leaves a playlist needs no rewiring: a member starts its whole
// playlist, any other pad has its request passed on as a single one.
void SoundBoard::wirePad(pad *p)
{
    connect(p, &pad::deckASingleContentRequested, this, [this, p](pad *source, const QString &path) {
        const int number = playlistNumberOf(p);
        if (number > 0) {
            qDebug() << ">>> PLAYLIST PAD CLICK:" << "playlist =" << number << "owner =" << source
                     << "path =" << path;
            startPlaylist(number, source);
            return;
        }
        emit deckASingleContentRequested(source, path);
    });
    connect(p, &pad::mediaContentChanged, this, [this, p] { followPadContent(p); });
    connect(p, &pad::previewRequested, this, &SoundBoard::previewRequested);
    connect(p, &pad::multipleFilesDropped, this, &SoundBoard::distributeDroppedFiles);
}

void SoundBoard::placePad(pad *p, int row, int column)
{
    m_gridLayout->addWidget(p, row, column);
    // Showing styles the pad; on a board not on screen it is shown, and styled,
    // with the board or in idle turns before.
    if (m_ui->MainBoard->isVisible() || p->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // A spare was hidden explicitly by prepareSparePad, so Qt would not show it along with the
        // board; it needs its own show() even while the board is off screen.
        p->show();
        return;
    }
    schedulePolish();
}

// The flag folds many calls into one pending timer: placing a row of ten pads on a hidden board
// queues a single turn, and polishNextPad queues the following ones.
void SoundBoard::schedulePolish()
{
    if (m_polishScheduled)
        return;
    m_polishScheduled = true;
    QTimer::singleShot(0, this, &SoundBoard::polishNextPad);
}

// Styles the first unpolished grid pad and queues another turn, until a pass finds none. The flag
// is cleared first, since schedulePolish does nothing while it is set. Each turn searches from the
// start, so the grid may change between turns.
void SoundBoard::polishNextPad()
{
    m_polishScheduled = false;
    for (const QList<pad *> &row : std::as_const(m_grid)) {
        for (pad *p : row) {
            if (p->testAttribute(Qt::WA_WState_Polished))
                continue;
            p->ensurePolished();
            schedulePolish();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Grid

int SoundBoard::rowCount() const
{
    return int(m_grid.size());
}

// The first row speaks for all, as every row has the same length between grid changes.
int SoundBoard::columnCount() const
{
    return m_grid.isEmpty() ? 0 : int(m_grid.first().size());
}

pad *SoundBoard::padAt(int row, int column) const
{
    if (row < 0 || row >= m_grid.size())
        return nullptr;
    const QList<pad *> &cells = m_grid.at(row);
    if (column < 0 || column >= cells.size())
        return nullptr;
    return cells.at(column);
}

// Converts a row-major index: with 4 columns, index 6 is row 1, column 2. An index past the last
// cell gives null through padAt.
pad *SoundBoard::padAtIndex(int index) const
{
    const int columns = columnCount();
    if (columns <= 0 || index < 0)
        return nullptr;
    return padAt(index / columns, index % columns);
}

QList<pad *> SoundBoard::allPads() const
{
    QList<pad *> pads;
    for (const QList<pad *> &row : m_grid)
        pads += row;
    return pads;
}

bool SoundBoard::containsPad(const pad *p) const
{
    if (!p)
        return false;
    if (p == m_fallbackPad || p == m_colorBarsPad)
        return true;
    return cellOf(p, nullptr, nullptr);
}

// Either output may be null, and both stay untouched when the pad is not in the grid. The cast
// only meets indexOf's element type; the pad is compared by address and not changed.
bool SoundBoard::cellOf(const pad *p, int *row, int *column) const
{
    if (!p)
        return false;
    for (int r = 0; r < m_grid.size(); ++r) {
        const int c = int(m_grid.at(r).indexOf(const_cast<pad *>(p)));
        if (c >= 0) {
            if (row)
                *row = r;
            if (column)
                *column = c;
            return true;
        }
    }
    return false;
}

pad *SoundBoard::fallbackPad() const
{
    return m_fallbackPad;
}

pad *SoundBoard::colorBarsPad() const
{
    return m_colorBarsPad;
}

// Needed after every change of the grid's size. The limits are the same ones the add and remove
// slots check for themselves.
void SoundBoard::updateButtons()
{
    m_ui->AddColumnButton->setEnabled(columnCount() < MaxColumns);
    m_ui->RemoveColumnButton->setEnabled(columnCount() > 1);
    m_ui->AddRowButton->setEnabled(rowCount() < MaxRows);
    m_ui->RemoveRowButton->setEnabled(rowCount() > 1);
}

bool SoundBoard::anyRunning(const QList<pad *> &pads) const
{
    for (const pad *p : pads) {
        if (p->isRunning() || p->ownsProgram())
            return true;
    }
    return false;
}

// Callers take the pad out of m_grid first and make sure it is not running, because it is deleted
// at once. The hover cue is dropped while the pad still exists, and the owner is cleared so that
// events during its destruction do not reach the board. Scenario 4 stands for no hovered pad.
void SoundBoard::forgetPad(pad *p)
{
    if (m_cuePad == p)
        dropHoverCue();
    if (m_hoveredPad == p) {
        m_hoveredPad = nullptr;
        m_preIdScenario = 4;
        m_preIdReady = false;
    }
    if (m_sessionOwner == p)
        m_sessionOwner = nullptr;
    p->setOwnerBoard(nullptr);
    delete p;
}

void SoundBoard::addColumn()
{
    // Read once before the loop: as soon as the first row is extended, columnCount() already
    // returns the larger number.
    const int column = columnCount();
    if (column >= MaxColumns)
        return;
    for (int r = 0; r < m_grid.size(); ++r) {
        pad *p = createPad();
        m_grid[r].append(p);
        placePad(p, r, column);
    }
    qDebug() << "SOUNDBOARD: column added" << "grid =" << rowCount() << "x" << columnCount();
    updateButtons();
}

void SoundBoard::addRow()
{
    const int row = rowCount();
    if (row >= MaxRows)
        return;
    const int columns = qMax(columnCount(), 1);
    // The row is filled before it joins m_grid, so the grid does not hold a row shorter than the
    // others.
    QList<pad *> cells;
    for (int c = 0; c < columns; ++c)
        cells.append(createPad());
    m_grid.append(cells);
    for (int c = 0; c < columns; ++c)
        placePad(cells.at(c), row, c);
    qDebug() << "SOUNDBOARD: row added" << "grid =" << rowCount() << "x" << columnCount();
    updateButtons();
}

void SoundBoard::removeColumn()
{
    if (columnCount() < 2)
        return;
    // The column is gathered and checked before anything is taken out, so one running pad keeps
    // the whole column and the rows stay equally long.
    QList<pad *> lastColumn;
    for (const QList<pad *> &row : m_grid)
        lastColumn.append(row.last());
    if (anyRunning(lastColumn)) {
        qWarning() << "SOUNDBOARD: column not removed, a pad in it is on air";
        return;
    }
    for (QList<pad *> &row : m_grid)
        forgetPad(row.takeLast());
    qDebug() << "SOUNDBOARD: column removed" << "grid =" << rowCount() << "x" << columnCount();
    updateButtons();
}

void SoundBoard::removeRow()
{
    if (rowCount() < 2)
        return;
    if (anyRunning(m_grid.last())) {
        qWarning() << "SOUNDBOARD: row not removed, a pad in it is on air";
        return;
    }
    // The row leaves the grid before its pads are deleted, so a lookup made meanwhile cannot
    // return one of them.
    const QList<pad *> lastRow = m_grid.takeLast();
    for (pad *p : lastRow)
        forgetPad(p);
    qDebug() << "SOUNDBOARD: row removed" << "grid =" << rowCount() << "x" << columnCount();
    updateButtons();
}

// A size below the current one counts as the current one, and a size above the limits is cut to
// them. With a 2 x 3 grid, 4 x 5 wanted and 4 spares, the result is 20 - 6 - 4 = 10.
int SoundBoard::padsMissingFor(int rows, int columns) const
{
    const int wantRows = std::clamp(rows, rowCount(), int(MaxRows));
    const int wantColumns = std::clamp(columns, columnCount(), int(MaxColumns));
    return std::max(0, wantRows * wantColumns - rowCount() * columnCount() - int(m_sparePads.size()));
}

// Has to leave the pad with owner and connections set, because createPad hands spares out without
// further setup.
void SoundBoard::prepareSparePad()
{
    auto *p = new pad(m_ui->MainBoard);
    // In no layout yet, the spare would otherwise appear when MainBoard is shown. The explicit
    // hide is also what placePad recognises later.
    p->hide();
    p->setOwnerBoard(this);
    wirePad(p);
    // Polished now, while hidden: placing it later does not restyle it.
    p->ensurePolished();
    m_sparePads.append(p);
}

// Only grows the grid, and stops at the limits. Columns go first, so new rows are made at full
// width: from 1 x 1 to 3 x 4 takes three new columns, then two rows of four pads.
void SoundBoard::ensureGridSize(int rows, int columns)
{
    const int wantColumns = qMax(columns, 1);
    const int wantRows = qMax(rows, 1);
    while (columnCount() < wantColumns && columnCount() < MaxColumns)
        addColumn();
    while (rowCount() < wantRows && rowCount() < MaxRows)
        addRow();
}

// ---------------------------------------------------------------------------
// Colour and locks

QColor SoundBoard::boardColor() const
{
    return m_boardColor;
}

void SoundBoard::setBoardColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_boardColor = color;
    // The selector names MainBoard, so the colour does not spread to the pads inside it. HexRgb
    // leaves out any alpha.
    m_ui->MainBoard->setStyleSheet(
        QStringLiteral("QWidget#MainBoard {background-color: %1;}").arg(color.name(QColor::HexRgb)));
}

void SoundBoard::setPadSwapLocked(bool locked)
{
    m_padSwapLocked = locked;
}

bool SoundBoard::isPadSwapLocked() const
{
    return m_padSwapLocked;
}

// ---------------------------------------------------------------------------
// Keyboard shortcuts

pad *SoundBoard::padForShortcut(int key) const
{
    // Key_unknown means "no shortcut" on every pad, so it can never fire one.
    if (key == Qt::Key_unknown || key == 0)
        return nullptr;
    if (pad *member = playlistPadForShortcut(key))
        return member;
    for (pad *p : allPads()) {
        if (p->matchesShortcut(key))
            return p;
    }
    return nullptr;
}

bool SoundBoard::triggerShortcut(int key)
{
    pad *p = padForShortcut(key);
    if (!p)
        return false;
    qDebug() << "SOUNDBOARD: shortcut" << QKeySequence(key).toString() << "fires" << p << "path =" << p->filePath();
    p->triggerFromShortcut();
    return true;
}

// True means the key is used up. A repeat of a shortcut key is swallowed without firing, while a
// repeat of any other key is passed on.
bool SoundBoard::handleShortcutKey(QKeyEvent *event)
{
    // Any modifier rules the key out, including the keypad modifier that Qt sets for keys on the
    // numeric pad.
    if (event->modifiers() != Qt::NoModifier)
        return false;
    // Holding a key must not toggle the pad on and off air.
    if (event->isAutoRepeat())
        return padForShortcut(event->key()) != nullptr;
    return triggerShortcut(event->key());
}

void SoundBoard::keyPressEvent(QKeyEvent *event)
{
    if (handleShortcutKey(event)) {
        event->accept();
        return;
    }
    // An ignored key event travels on to the parent widget, which can then use the key.
    event->ignore();
}

// ---------------------------------------------------------------------------
// Events

bool SoundBoard::eventFilter(QObject *watched, QEvent *event)
{
    // The key check does not look at watched, so it works for every object this filter is
    // installed on; drags and drops are taken for MainBoard only.
    if (event->type() == QEvent::KeyPress && handleShortcutKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    if (watched == m_ui->MainBoard && filterMainBoardEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool SoundBoard::filterMainBoardEvent(QEvent *event)
{
    if (event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QMimeData *data = drop->mimeData();
        if (!data || !data->hasUrls()) {
            drop->ignore();
            return true;
        }
        // Counts the URLs, not the usable files. A drop with a single URL falls through to false
        // and gets the normal handling.
        if (data->urls().size() >= 2) {
            distributeDroppedFiles(data->urls());
            drop->acceptProposedAction();
            return true;
        }
    }
    return false;
}

void SoundBoard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Dropped files

void SoundBoard::distributeDroppedFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
        if (local.isEmpty())
            continue;
        if (!QFileInfo(local).isFile()) {
            qWarning() << "SOUNDBOARD: dropped item skipped, not a file" << local;
            continue;
        }
        files.append(local);
    }
    if (files.isEmpty())
        return;

    // Filling starts after the last occupied cell, so gaps before it stay empty. On a 2 x 3 board
    // with cells 0 and 3 filled, three files go to cells 4, 5 and 6, and cell 6 makes addRow add a
    // third row.
    const QList<pad *> pads = allPads();
    int index = 0;
    for (int i = int(pads.size()) - 1; i >= 0; --i) {
        if (!pads.at(i)->filePath().isEmpty()) {
            index = i + 1;
            break;
        }
    }
    qDebug() << "SOUNDBOARD: distributing" << files.size() << "dropped files from cell" << index;

    // Can stay fixed during the loop, because only rows are added and the index arithmetic depends
    // on the columns alone.
    const int columns = qMax(columnCount(), 1);
    for (int f = 0; f < files.size(); ++f, ++index) {
        const int row = index / columns;
        while (row >= rowCount() && rowCount() < MaxRows)
            addRow();
        if (row >= rowCount()) {
            // The count includes the current file: with 5 files and f = 3, two were not placed.
            qWarning() << "SOUNDBOARD: board full," << files.size() - f << "dropped files not placed";
            return;
        }
        pad *target = padAt(row, index % columns);
        if (target && target->filePath().isEmpty())
            target->setMedia(files.at(f));
    }
}

// ---------------------------------------------------------------------------
// Hover pre-identification and the informative click check

void SoundBoard::padHoverEntered(pad *p)
{
    // Ends the cue of the pad hovered before, as its leave event may come later or not at all.
    dropHoverCue();
    m_hoveredPad = p;
    if (!p) {
        m_preIdScenario = 4;
        m_preIdReady = false;
        return;
    }
    m_hoverClock.restart();
    // Records the file as it is on entry; checkMandatoryId compares it with the pad's file at the
    // click.
    m_preIdMediaId = p->filePath();
    m_preIdReady = true;
    // The scenario is 2 for the fallback pad, 3 for the colour bars, 1 for a playlist member, 0
    // for a single pad and 4 for none.
    if (p == m_fallbackPad)
        m_preIdScenario = 2;
    else if (p == m_colorBarsPad)
        m_preIdScenario = 3;
    else if (playlistNumberOf(p) > 0)
        m_preIdScenario = 1;
    else
        m_preIdScenario = 0;
    armHoverCue();
}

void SoundBoard::padHoverLeft(pad *p)
{
    // A leave event from a pad that is no longer the hovered one is ignored; otherwise it would
    // wipe the record of the pad entered since.
    if (!m_preIdReady || !p || m_hoveredPad != p)
        return;
    const qint64 elapsed = hoverElapsedMs();
    // At exactly 250 ms the time itself is logged; 249 ms still gets the short form.
    if (elapsed >= HoverLogThresholdMs)
        logInfo(QStringLiteral("MOUSE HOVER time = %1 ms) | Source=%2").arg(elapsed).arg(p->filePath()));
    else
        logInfo(QStringLiteral("MOUSE HOVER time under 250 ms) | Source=%1").arg(p->filePath()));
    dropHoverCue();
    m_hoveredPad = nullptr;
    m_preIdScenario = 4;
    m_preIdReady = false;
}

// The two hidden pads pass without hovering. Any other pad must be the hovered one, still hold the
// non-empty file recorded on entry, and be of the same kind as then.
bool SoundBoard::checkMandatoryId(pad *p) const
{
    if (!p)
        return false;
    if (p == m_fallbackPad || p == m_colorBarsPad)
        return true;
    if (!m_preIdReady || m_hoveredPad != p)
        return false;
    if (m_preIdMediaId.isEmpty() || m_preIdMediaId != p->filePath()) {
        qDebug() << ">>> MANDATORY ID BLOCKED" << "Media ID mismatch" << "PRE-ID =" << m_preIdMediaId
                 << "CLICK =" << p->filePath();
        return false;
    }
    // Membership is looked up afresh: a pad entered as a single one (0) and since added to a
    // playlist gives 1 here, and the check fails.
    const int expected = playlistNumberOf(p) > 0 ? 1 : 0;
    return m_preIdScenario == expected;
}

qint64 SoundBoard::hoverElapsedMs() const
{
    if (m_hoverClockOverride)
        return m_hoverClockOverride();
    // elapsed() is undefined on a timer that was never started, so the time is 0 before the first
    // hover.
    return m_hoverClock.isValid() ? m_hoverClock.elapsed() : 0;
}

pad *SoundBoard::hoveredPad() const
{
    return m_hoveredPad;
}

void SoundBoard::setHoverClockForTesting(std::function<qint64()> elapsed)
{
    m_hoverClockOverride = std::move(elapsed);
}
