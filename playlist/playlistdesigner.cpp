/*
 * Lets the operator arrange a board's playlists in up to three panels and hands them back to the
 * board on OK. The constructor lists the pads' files as available tracks, then loads the board's
 * playlists into the list widgets. From then on the list items, with their roles for path, cell
 * and duration, and the sliders hold the entries and crossfades being edited, while m_playlists
 * carries the loop and key settings. A row's widget is only a view laid over its item, and
 * refreshRows supplies it wherever it is absent. collect rebuilds m_playlists from the widgets,
 * and the board keeps its old playlists until then.
 */
#include "playlist/playlistdesigner.h"

#include "cartwall/pad.h"
#include "cartwall/universalcomponents.h"
#include "playlist/playlistdesignerform.h"
#include "playlist/playlistlistwidget.h"
#include "playlist/playlistrowwidget.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The number of playlists that can be edited here. Code that shows, adds or deletes panels also
// uses the indexes 0 to 2 directly, so a change of the count has to reach those places too.
constexpr int PlaylistSlots = PlaylistDesignerForm::PanelCount;

QString fileNameOf(const QString &p_path)
{
    return QFileInfo(p_path).fileName();
}

} // namespace

PlaylistDesigner::PlaylistDesigner(SoundBoard *p_soundBoard, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<PlaylistDesignerForm>()), m_soundBoard(p_soundBoard)
{
    ui->setupUi(this);
    // Connects on_buttonOK_clicked and on_buttonCancel_clicked through the object names of the
    // buttons, so setupUi has to come first, and renaming a button or a slot on one side only
    // loses the connection.
    QMetaObject::connectSlotsByName(this);
    qDebug() << "PLAYLIST CONSTRUCTOR SoundBoard =" << p_soundBoard;
    // The second and third panel start hidden; restoreFromBoard shows those the board's playlists
    // need.
    ui->panels[1].container->hide();
    ui->panels[2].container->hide();
    setupDropList(playlistList(0));
    for (const PlaylistDesignerForm::Panel &panel : ui->panels) {
        panel.availableList->setDragEnabled(true);
        panel.availableList->setDragDropMode(QAbstractItemView::DragOnly);
    }
    buildAvailableTracks();
    connect(ui->addPlaylistButton, &QPushButton::clicked, this, &PlaylistDesigner::addPlaylist);
    for (const PlaylistDesignerForm::Panel &panel : ui->panels)
        connect(panel.crossfadeSlider, &QSlider::valueChanged, this, &PlaylistDesigner::crossfadeSliderValueChanged);
    // Comes after the sliders are connected, so that the restored crossfade values also reach
    // their labels through crossfadeSliderValueChanged.
    restoreFromBoard();
    connect(ui->panels[0].headerButton, &QPushButton::clicked, this, &PlaylistDesigner::clearPlaylist1);
    connect(ui->panels[1].headerButton, &QPushButton::clicked, this, [this] { deletePlaylist(2); });
    connect(ui->panels[2].headerButton, &QPushButton::clicked, this, [this] { deletePlaylist(3); });
    // Needs the row widgets that restoreFromBoard has just made, since the mark is set on a widget
    // and not on an item.
    markEntryOnAirNow();
    if (m_soundBoard) {
        connect(m_soundBoard, &SoundBoard::playlistEntryOnAir, this, &PlaylistDesigner::markOnAir);
        connect(m_soundBoard, &SoundBoard::playlistEntryEnded, this, &PlaylistDesigner::clearOnAir);
        // The end of one entry only takes the marks away; the end of the whole playlist also
        // forgets the last marked place, so the next run is searched from the top of the list.
        connect(m_soundBoard, &SoundBoard::playlistEnded, this, [this] {
            clearOnAir();
            m_onAirList = nullptr;
            m_onAirRow = -1;
        });
    }
    // Enter finishes a picture's duration; it must not press a button of the dialog.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
}

PlaylistDesigner::~PlaylistDesigner() = default;

QListWidget *PlaylistDesigner::playlistList(int p_index) const
{
    return ui->panels[p_index].playlistList;
}

// Makes a list accept tracks and lets its own entries be dragged. Call it once per list: it
// installs the event filter and records the list in m_playlistLists, which eventFilter searches.
void PlaylistDesigner::setupDropList(QListWidget *p_list)
{
    p_list->setDragEnabled(true);
    p_list->setAcceptDrops(true);
    p_list->setDropIndicatorShown(true);
    p_list->setDragDropMode(QAbstractItemView::DragDrop);
    // Drags that start in this list copy by default, so the dragged entry stays where it was.
    p_list->setDefaultDropAction(Qt::CopyAction);
    // Drop events arrive at the viewport of an item view, not at the list itself, so the filter
    // has to sit there.
    p_list->viewport()->installEventFilter(this);
    m_playlistLists.append(p_list);
}

// ---------------------------------------------------------------------------
// Available tracks and restore

void PlaylistDesigner::buildAvailableTracks()
{
    // Pads without a file are left out. The result stays in m_availableTracks, both to fill a
    // panel added later and to let entryFromItem look up a track by its cell.
    m_availableTracks.clear();
    for (const PlaylistDesignerForm::Panel &panel : ui->panels)
        panel.availableList->clear();
    if (!m_soundBoard)
        return;
    qDebug() << "PLAYLIST:" << "rows =" << m_soundBoard->rowCount() << "columns =" << m_soundBoard->columnCount();
    for (int row = 0; row < m_soundBoard->rowCount(); ++row) {
        for (int column = 0; column < m_soundBoard->columnCount(); ++column) {
            const pad *p = m_soundBoard->padAt(row, column);
            if (!p || p->filePath().isEmpty())
                continue;
            qDebug() << "PLAYLIST PAD" << row << column << p->filePath();
            m_availableTracks.append({p->filePath(), row, column});
        }
    }
    for (const PlaylistDesignerForm::Panel &panel : ui->panels)
        fillAvailableList(panel.availableList);
}

// The text starts with the cell, such as "2;5  intro.wav" for row 2, column 5; entryFromItem can
// read it back, so the two formats must change together. No duration is set, which later reads as
// 0 and becomes DefaultEntryMs.
void PlaylistDesigner::fillAvailableList(QListWidget *p_list)
{
    p_list->clear();
    for (const AvailableTrack &track : std::as_const(m_availableTracks)) {
        auto *item = new QListWidgetItem(
            QStringLiteral("%1;%2  %3").arg(track.row).arg(track.column).arg(fileNameOf(track.path)), p_list);
        item->setData(PathRole, track.path);
        item->setData(RowRole, track.row);
        item->setData(ColumnRole, track.column);
    }
}

void PlaylistDesigner::restoreFromBoard()
{
    if (m_soundBoard)
        m_playlists = m_soundBoard->playlists();
    // Remembers which places held a playlist of the board. For these collect keeps the loop
    // setting as it came; for the others it derives the setting from the pads.
    m_settingsFromBoard.clear();
    for (int i = 0; i < PlaylistSlots; ++i)
        m_settingsFromBoard.append(i < m_playlists.size());
    // Playlists beyond the panels are put aside before the resize cuts them off, and collect
    // appends them again. With five playlists on the board and three panels, two are kept this
    // way.
    m_keptPlaylists = m_playlists.mid(PlaylistSlots);
    m_playlists.resize(PlaylistSlots);
    m_playlistCount = 1;
    // The count reaches to the last playlist with entries, not to the number of filled ones: with
    // entries in the first and third only, it is 3 and the empty second panel is shown too. It is
    // at least 1.
    for (int i = 0; i < PlaylistSlots; ++i) {
        if (!m_playlists.at(i).entries.isEmpty())
            m_playlistCount = i + 1;
    }
    for (int i = 0; i < PlaylistSlots; ++i) {
        restoreList(i);
        setSliderValue(i, m_playlists.at(i).crossfadeMs);
    }
    showKeptPlaylists();
    for (int i = 1; i < m_playlistCount; ++i)
        showPanel(i);
    ui->addPlaylistButton->setEnabled(m_playlistCount < PlaylistSlots);
    qDebug() << "PLAYLISTS RESTORED:" << m_playlistCount;
    for (int i = 0; i < PlaylistSlots; ++i)
        qDebug() << "  Playlist" << i + 1 << "entries =" << m_playlists.at(i).entries.size()
                 << "crossfade =" << m_playlists.at(i).crossfadeMs;
    refreshRows();
    // Setting a slider to the value it already has emits no signal, so the totals are computed
    // here for all panels.
    updateAllDurations();
}

// Creates bare items without text; refreshRows gives them their widgets afterwards. The stored
// path is replaced by the pad's present file, but stays when the pad is now empty, so that the row
// can still name the file that will be skipped.
void PlaylistDesigner::restoreList(int p_index)
{
    QListWidget *list = playlistList(p_index);
    list->clear();
    for (const PlaylistEntry &entry : std::as_const(m_playlists.at(p_index).entries)) {
        auto *item = new QListWidgetItem(list);
        item->setData(PathRole, entry.filePath);
        item->setData(RowRole, entry.row);
        item->setData(ColumnRole, entry.column);
        item->setData(DurationRole, entry.durationMs);
        const pad *p = padOf(item);
        // The entry plays what its pad holds now.
        if (p && !p->filePath().isEmpty())
            item->setData(PathRole, p->filePath());
        qDebug() << "RESTORE PLAYLIST:" << fileNameOf(entry.filePath) << "row =" << entry.row
                 << "column =" << entry.column << "button =" << p << "isImage =" << (p && p->isImage())
                 << "duration =" << entry.durationMs;
    }
}

// Shows panel index 1 or 2 and readies its lists.
void PlaylistDesigner::showPanel(int p_index)
{
    ui->panels[p_index].container->show();
    // A panel may be hidden and shown again, and a second setup would record its list twice.
    if (!m_playlistLists.contains(playlistList(p_index)))
        setupDropList(playlistList(p_index));
}

// ---------------------------------------------------------------------------
// Rows and durations

pad *PlaylistDesigner::padOf(const QListWidgetItem *p_item) const
{
    if (!m_soundBoard)
        return nullptr;
    return m_soundBoard->padAt(p_item->data(RowRole).toInt(), p_item->data(ColumnRole).toInt());
}

// A picture has no length of its own, so its duration comes from the item, where the operator can
// edit it; other media use the pad's length. A missing pad or a duration of 0 or less gives
// DefaultEntryMs.
qint64 PlaylistDesigner::entryDurationMs(const QListWidgetItem *p_item) const
{
    const pad *p = padOf(p_item);
    if (!p)
        return DefaultEntryMs;
    const qint64 duration = p->isImage() ? p_item->data(DurationRole).toLongLong() : p->durationMs();
    return duration > 0 ? duration : DefaultEntryMs;
}

// Minutes, seconds and hundredths, with the last digit of the milliseconds cut off: 83456 gives
// "01:23.45". Minutes run on past 59, as there is no hours field.
QString PlaylistDesigner::formatDuration(qint64 p_ms)
{
    const qint64 minutes = p_ms / 60000;
    const qint64 seconds = p_ms / 1000 - minutes * 60;
    const qint64 hundredths = (p_ms % 1000) / 10;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

// Reads the form that formatDuration writes: "01:23.45" gives 60000 + 23000 + 450 = 83450. The
// last part counts hundredths, not a decimal fraction, so "0:01.5" is 1050 ms. On false, p_ms is
// left untouched.
bool PlaylistDesigner::parseDuration(const QString &p_text, qint64 *p_ms)
{
    static const QRegularExpression separators(QStringLiteral("[:.]"));
    const QStringList parts = p_text.split(separators);
    qDebug() << "DURATION PARSE:" << parts;
    if (parts.size() != 3)
        return false;
    bool ok[3] = {false, false, false};
    const int minutes = parts.at(0).toInt(&ok[0]);
    const int seconds = parts.at(1).toInt(&ok[1]);
    const int hundredths = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || minutes < 0 || seconds < 0 || seconds > 59 || hundredths < 0
        || hundredths > 99)
        return false;
    *p_ms = qint64(minutes) * 60000 + seconds * 1000 + hundredths * 10;
    return true;
}

// Gives a widget to every item that has a path but no widget yet, as after a restore, a drop or a
// clone. Existing widgets stay, so calling it again does no harm.
void PlaylistDesigner::refreshRows()
{
    for (int i = 0; i < PlaylistSlots; ++i) {
        QListWidget *list = playlistList(i);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            if (!list->itemWidget(item) && !item->data(PathRole).toString().isEmpty())
                addRowWidget(list, item);
        }
    }
}

void PlaylistDesigner::addRowWidget(QListWidget *p_list, QListWidgetItem *p_item)
{
    const QString file = fileNameOf(p_item->data(PathRole).toString());
    const QString name = padEmptied(p_item) ? tr("%1 (pad empty: skipped)").arg(file) : file;
    const pad *p = padOf(p_item);
    const bool isImage = p && p->isImage();
    auto *row = new PlaylistRowWidget(name, formatDuration(entryDurationMs(p_item)), isImage);
    // The view sizes a row by its item's hint and not by the widget laid over it.
    p_item->setSizeHint(row->sizeHint());
    p_list->setItemWidget(p_item, row);
    // The handlers capture the item and not its row number, because rows shift when entries are
    // dropped in or removed.
    connect(row, &PlaylistRowWidget::removeRequested, this, [this, p_list, p_item] { removeRow(p_list, p_item); });
    connect(row, &PlaylistRowWidget::durationChanged, this,
            [this, p_list, p_item](const QString &p_text) { setRowDuration(p_list, p_item, p_text); });
    qDebug() << "PLAYLIST ROW:" << "REFRESH ROW:" << name << "button =" << p << "isImage =" << isImage;
}

PlaylistRowWidget *PlaylistDesigner::rowWidget(QListWidget *p_list, int p_row) const
{
    return qobject_cast<PlaylistRowWidget *>(p_list->itemWidget(p_list->item(p_row)));
}

// The owner's playlist holds the entry; a file listed twice is marked at its
// next place after the one marked before.
void PlaylistDesigner::markOnAir(pad *p_owner, const QString &p_path)
{
    // The number counts from 1, and without a board it is 0. The list it names is searched first;
    // the others follow in case the entry isn't found there.
    const int number = m_soundBoard ? m_soundBoard->playlistNumberOf(p_owner) : 0;
    QList<QListWidget *> lists;
    if (number >= 1 && number <= PlaylistSlots)
        lists.append(playlistList(number - 1));
    for (int i = 0; i < PlaylistSlots; ++i)
        if (!lists.contains(playlistList(i)))
            lists.append(playlistList(i));
    for (QListWidget *list : std::as_const(lists)) {
        const int previous = list == m_onAirList ? m_onAirRow : -1;
        // Starts after the last marked row and wraps around, ending at that row itself. In a list
        // of three with the file in rows 0 and 2 and row 0 marked last, rows 1 and 2 are tried and
        // row 2 is marked; the next time row 0 comes first. An empty list skips the loop, so
        // nothing is divided by zero.
        for (int step = 1; step <= list->count(); ++step) {
            const int row = (previous + step) % list->count();
            PlaylistRowWidget *widget = rowWidget(list, row);
            if (!widget || list->item(row)->data(PathRole).toString() != p_path)
                continue;
            // The old mark goes only once a new place is found; a path that isn't listed leaves
            // the marks as they are.
            clearOnAir();
            widget->setOnAir(true);
            m_onAirList = list;
            m_onAirRow = row;
            list->scrollToItem(list->item(row));
            qDebug() << "PLAYLIST ENTRY MARKED ON AIR:" << list->objectName() << "row =" << row << p_path;
            return;
        }
    }
    qDebug() << "PLAYLIST ENTRY ON AIR NOT LISTED:" << p_path;
}

// Opened while a playlist of this board is on air: its entry is marked at once.
void PlaylistDesigner::markEntryOnAirNow()
{
    const QList<pad *> pads = m_soundBoard ? m_soundBoard->allPads() : QList<pad *>();
    const UniversalComponents *program = pads.isEmpty() ? nullptr : pads.first()->universalComponents();
    // Marks nothing unless the program is playing a playlist whose source pad belongs to this very
    // board, still owns the program and has a media id. That id is then compared with the items'
    // paths.
    if (!program || program->label != Playlist || !program->source || program->source->ownerBoard() != m_soundBoard
        || !program->isProgramOwner(program->source) || program->mediaId.isEmpty())
        return;
    markOnAir(program->source, program->mediaId);
}

// Clears the marks in all lists but leaves m_onAirList and m_onAirRow alone, because markOnAir
// needs the last place to find the next occurrence of a repeated file.
void PlaylistDesigner::clearOnAir()
{
    for (int i = 0; i < PlaylistSlots; ++i) {
        QListWidget *list = playlistList(i);
        for (int row = 0; row < list->count(); ++row)
            if (PlaylistRowWidget *widget = rowWidget(list, row))
                widget->setOnAir(false);
    }
}

void PlaylistDesigner::removeRow(QListWidget *p_list, QListWidgetItem *p_item)
{
    const int row = p_list->row(p_item);
    if (row < 0)
        return;
    qDebug() << "PLAYLIST ROW REMOVED:" << p_list->objectName() << "row =" << row;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete p_list->takeItem(row);
    refreshRows();
    if (const int index = indexOfList(p_list); index >= 0)
        updateDuration(index);
}

int PlaylistDesigner::indexOfList(const QListWidget *p_list) const
{
    for (int i = 0; i < PlaylistSlots; ++i) {
        if (playlistList(i) == p_list)
            return i;
    }
    return -1;
}

// A text that can't be parsed, or an item no longer in the list, changes nothing. The value goes
// into the item's role, from which both the total and collect read it.
void PlaylistDesigner::setRowDuration(QListWidget *p_list, QListWidgetItem *p_item, const QString &p_text)
{
    qint64 ms = 0;
    if (p_list->row(p_item) < 0 || !parseDuration(p_text, &ms))
        return;
    p_item->setData(DurationRole, ms);
    qDebug() << "DURATION ROLE SET:" << ms;
    if (const int index = indexOfList(p_list); index >= 0)
        updateDuration(index);
}

void PlaylistDesigner::updateDuration(int p_index)
{
    QListWidget *list = playlistList(p_index);
    const int transition = ui->panels[p_index].crossfadeSlider->value();
    qint64 total = 0;
    for (int row = 0; row < list->count(); ++row)
        total += entryDurationMs(list->item(row));
    // Neighbouring entries overlap by one crossfade, so n entries lose n - 1 of them: three
    // entries of 10000 ms with a crossfade of 1000 ms make 30000 - 2000 = 28000 ms.
    if (list->count() >= 2)
        total -= qint64(list->count() - 1) * transition;
    // Short entries with a long crossfade could push the sum below zero.
    total = std::max<qint64>(0, total);
    ui->panels[p_index].durationValue->setText(formatDuration(total));
    qDebug() << "PLAYLIST DURATION" << p_index + 1 << "items =" << list->count() << "transition =" << transition
             << "duration =" << total;
}

void PlaylistDesigner::updateAllDurations()
{
    for (int i = 0; i < PlaylistSlots; ++i)
        updateDuration(i);
}

// ---------------------------------------------------------------------------
// Slots

void PlaylistDesigner::crossfadeSliderValueChanged(int value)
{
    for (int i = 0; i < PlaylistSlots; ++i) {
        // One slot serves all sliders and finds its panel by the sender; called directly, outside
        // a signal, it matches no panel.
        if (sender() != ui->panels[i].crossfadeSlider)
            continue;
        ui->panels[i].crossfadeValue->setText(value == 0 ? tr("CUT") : tr("%1 ms").arg(value));
        updateDuration(i);
    }
}

// True only for a pad that exists and holds no file. A cell without a pad gives false, so its row
// isn't labelled as skipped.
bool PlaylistDesigner::padEmptied(const QListWidgetItem *p_item) const
{
    const pad *p = padOf(p_item);
    return p && p->filePath().isEmpty();
}

// A crossfade longer than the slider's usual range widens the range instead of being cut.
void PlaylistDesigner::setSliderValue(int p_index, int p_value)
{
    QSlider *slider = ui->panels[p_index].crossfadeSlider;
    // The maximum has to be raised before the value is set, as the slider limits a value to its
    // range. A later smaller value brings the usual range back.
    slider->setMaximum(std::max(SliderMaximumMs, p_value));
    slider->setValue(p_value);
}

// Moves only what no widget shows: loop, key and the mark of a playlist that came from the board.
// Entries and crossfade are moved by the caller. The source is reset so that two playlists don't
// end up with the same key.
void PlaylistDesigner::moveSettings(int p_from, int p_to)
{
    m_playlists[p_to].loop = m_playlists.at(p_from).loop;
    m_playlists[p_to].shortcutKey = m_playlists.at(p_from).shortcutKey;
    m_settingsFromBoard[p_to] = m_settingsFromBoard.at(p_from);
    resetSettings(p_from);
}

// With the mark of a board playlist gone, a playlist put into this place later gets its loop
// setting from its pads in collect.
void PlaylistDesigner::resetSettings(int p_index)
{
    m_playlists[p_index].loop = false;
    m_playlists[p_index].shortcutKey = Qt::Key_unknown;
    m_settingsFromBoard[p_index] = false;
}

void PlaylistDesigner::showKeptPlaylists()
{
    if (m_keptPlaylists.isEmpty())
        return;
    qDebug() << "PLAYLISTS KEPT BEYOND THE THIRD:" << m_keptPlaylists.size();
    m_keptNote = new QLabel(tr("This board has %n more playlist(s) than this window shows; "
                               "they are kept as they are.", nullptr, int(m_keptPlaylists.size())),
                            this);
    m_keptNote->setObjectName(QStringLiteral("keptPlaylistsNote"));
    m_keptNote->setAlignment(Qt::AlignCenter);
    m_keptNote->setWordWrap(true);
    ui->mainLayout->insertWidget(1, m_keptNote);
}

void PlaylistDesigner::addPlaylist()
{
    // isHidden tells whether the panel itself was hidden, even while the dialog isn't on screen
    // yet. The second panel is filled before the third, and the delete code keeps that order.
    const int index = ui->panels[1].container->isHidden() ? 1 : ui->panels[2].container->isHidden() ? 2 : -1;
    qDebug() << "PLAYLIST ADD:" << "panel =" << index + 1;
    if (index < 0)
        return;
    showPanel(index);
    fillAvailableList(ui->panels[index].availableList);
    if (index == 2)
        ui->addPlaylistButton->setEnabled(false);
    updateDuration(index);
}

bool PlaylistDesigner::confirm(const QString &p_title, const QString &p_text)
{
    // No is the default button, so confirming by reflex deletes nothing.
    return QMessageBox::question(this, p_title, p_text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

// The first panel can't be deleted, only emptied: its entries go and the crossfade returns to 0,
// while its loop and key settings stay.
void PlaylistDesigner::clearPlaylist1()
{
    if (!confirm(tr("Clear Playlist"), tr("Are you sure you want to clear this playlist?")))
        return;
    qDebug() << "PLAYLIST 1 CLEARED";
    playlistList(0)->clear();
    ui->panels[0].crossfadeSlider->setValue(0);
    updateDuration(0);
}

// Takes the playlist's number, 2 or 3, not its panel index. The shown panels stay without a gap:
// deleting 2 while 3 is shown moves 3 up and hides the last panel.
void PlaylistDesigner::deletePlaylist(int playlistIndex)
{
    if (playlistIndex != 2 && playlistIndex != 3)
        return;
    if (!confirm(tr("Delete Playlist"), tr("Are you sure you want to delete this playlist?")))
        return;
    PlaylistDesignerForm::Panel &second = ui->panels[1];
    PlaylistDesignerForm::Panel &third = ui->panels[2];
    const bool thirdShown = !third.container->isHidden();
    qDebug() << "PLAYLIST DELETE:" << playlistIndex << "third shown =" << thirdShown;
    if (playlistIndex == 2 && thirdShown) {
        // Playlist 3 moves up into place 2.
        second.playlistList->clear();
        // A clone carries the roles but not the row widget; refreshRows below makes a new one for
        // it.
        for (int row = 0; row < third.playlistList->count(); ++row)
            second.playlistList->addItem(third.playlistList->item(row)->clone());
        setSliderValue(1, third.crossfadeSlider->value());
        // Its key and loop move up with it.
        moveSettings(2, 1);
    }
    // Deleting 3, or 2 with 3 shown, empties index 2; deleting 2 with no third panel empties index
    // 1.
    const int emptiedIndex = (playlistIndex == 3 || thirdShown) ? 2 : 1;
    PlaylistDesignerForm::Panel &emptied = ui->panels[emptiedIndex];
    resetSettings(emptiedIndex);
    emptied.playlistList->clear();
    emptied.crossfadeSlider->setValue(0);
    emptied.container->hide();
    refreshRows();
    ui->addPlaylistButton->setEnabled(true);
    updateDuration(1);
    updateDuration(2);
}

bool PlaylistDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and then passed on, so the list still carries out the drop
    // itself.
    if (event->type() == QEvent::Drop) {
        const bool ours = std::any_of(m_playlistLists.cbegin(), m_playlistLists.cend(),
                                      [watched](QListWidget *list) { return list->viewport() == watched; });
        if (ours) {
            qDebug() << "PLAYLIST DROP on" << watched->parent();
            // The list inserts the items first; their rows come after.
            QTimer::singleShot(0, this, [this] {
                refreshRows();
                updateAllDurations();
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Collecting and confirming

PlaylistEntry PlaylistDesigner::entryFromItem(QListWidgetItem *p_item, int p_position)
{
    PlaylistEntry entry;
    entry.filePath = p_item->data(PathRole).toString();
    entry.row = p_item->data(RowRole).toInt();
    entry.column = p_item->data(ColumnRole).toInt();
    if (entry.filePath.isEmpty()) {
        // An item that lost its roles still names its cell in its text.
        const QString text = p_item->text();
        const int semicolon = text.indexOf(QLatin1Char(';'));
        bool rowOk = false;
        bool columnOk = false;
        // For "2;5  intro.wav" the part before the semicolon gives row 2, and the part after it up
        // to the first space gives column 5.
        const int row = semicolon > 0 ? text.left(semicolon).toInt(&rowOk) : 0;
        const int column = text.mid(semicolon + 1).section(QLatin1Char(' '), 0, 0).toInt(&columnOk);
        const auto track = std::find_if(m_availableTracks.cbegin(), m_availableTracks.cend(),
                                        [row, column](const AvailableTrack &t) { return t.row == row && t.column == column; });
        // Both checks are needed, because a failed conversion yields 0 and would otherwise pass
        // for cell 0;0. A recovered track is also written back to the item's roles.
        if (rowOk && columnOk && track != m_availableTracks.cend()) {
            entry = {track->path, track->row, track->column, 0, 0};
            p_item->setData(PathRole, track->path);
            p_item->setData(RowRole, track->row);
            p_item->setData(ColumnRole, track->column);
        }
    }
    const qint64 duration = p_item->data(DurationRole).toLongLong();
    entry.durationMs = duration > 0 ? duration : DefaultEntryMs;
    entry.position = p_position;
    qDebug() << "UPDATE DURATION:" << fileNameOf(entry.filePath) << entry.durationMs;
    return entry;
}

void PlaylistDesigner::collect()
{
    // Cuts the list back to the editable places, so that the kept playlists appended at the end
    // can't be added twice.
    m_playlists.resize(PlaylistSlots);
    for (int i = 0; i < PlaylistSlots; ++i) {
        QListWidget *list = playlistList(i);
        BoardPlaylist &playlist = m_playlists[i];
        playlist.entries.clear();
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            playlist.entries.append(entryFromItem(item, row + 1));
            qDebug() << "PLAYLIST ITEM" << row << "text =" << item->text() << "path =" << playlist.entries.last().filePath
                     << "row =" << playlist.entries.last().row << "column =" << playlist.entries.last().column;
        }
        playlist.crossfadeMs = ui->panels[i].crossfadeSlider->value();
        // A playlist made in this window has no loop setting of its own yet, so it takes one from
        // its pads. One loaded from the board keeps its setting even if its entries were changed.
        if (!m_settingsFromBoard.at(i) && !playlist.entries.isEmpty() && m_soundBoard)
            playlist.loop = m_soundBoard->anyEntryPadLoops(playlist);
        qDebug() << "PLAYLIST DATA" << i + 1 << "crossfade =" << playlist.crossfadeMs;
        for (const PlaylistEntry &entry : std::as_const(playlist.entries))
            qDebug() << "  P" << i + 1 << "/" << entry.position << "row =" << entry.row << "column =" << entry.column
                     << entry.filePath;
    }
    // The empty places stay in front, so a kept fourth playlist is still the fourth.
    m_playlists.append(m_keptPlaylists);
}

void PlaylistDesigner::on_buttonOK_clicked()
{
    qDebug() << ">>> OK SLOT ENTER" << "m_confirming =" << m_confirming;
    // A second click while the first is being handled must not collect and store the playlists
    // again.
    if (m_confirming) {
        qDebug() << ">>> OK SLOT IGNORED - already confirming";
        return;
    }
    m_confirming = true;
    qDebug() << ">>> OK SLOT ACCEPTING";
    ui->buttonOK->setEnabled(false);
    // Has to come before setPlaylists, since m_playlists doesn't yet hold the entries and
    // crossfades edited in the widgets.
    collect();
    if (m_soundBoard)
        m_soundBoard->setPlaylists(m_playlists);
    qDebug() << "Playlist confirmed";
    accept();
}

// Nothing needs undoing: the edits live in the widgets and in this dialog's own m_playlists and
// haven't been given to the board.
void PlaylistDesigner::on_buttonCancel_clicked()
{
    qDebug() << "PLAYLIST DESIGNER CANCELLED";
    reject();
}
