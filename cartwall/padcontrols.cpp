/*
 * Runs a pad's texts, counters, badges and context menu, acting on the pad's own members as a
 * friend class. Going on air starts a clock and a one-second timer; onTick turns the clock into
 * elapsed and remaining time, and stopping resets the counters through setDuration. Loop and
 * shortcut have two possible holders, the pad itself and the playlist it belongs to, so changes
 * are also passed to the board where the pad is a member. The badge methods change visibility and
 * text first and then call PadAppearance::layoutBadges, which depends on both.
 */
#include "cartwall/padcontrols.h"

#include "base/appsettings.h"
#include "cartwall/pad.h"
#include "cartwall/padform.h"
#include "cartwall/padplayhead.h"
#include "cartwall/padwindow.h"
#include "cartwall/padappearance.h"
#include "cartwall/padpropertiesdialog.h"
#include "cartwall/shortcutdialog.h"
#include "cartwall/soundboard.h"
#include "playout/cuetimecode.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

PadControls::PadControls(pad *owner)
    : m_pad(owner)
{
}

// ---------------------------------------------------------------------------
// Texts

QString PadControls::formatTime(qint64 ms)
{
    // Parts of a second are dropped: 75,999 ms gives "01:15". Hours appear only from one hour on
    // and are not padded, so 3,725,000 ms gives "1:02:05".
    const qint64 h = ms / 3600000;
    const qint64 m = (ms / 1000 - h * 3600) / 60;
    const qint64 s = ms / 1000 - (ms / 60000) * 60;
    if (h <= 0)
        return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

// The wording grows with the pad. The 95 px taken off mean that pads under 265 px show bare times,
// those under 325 px get single letters, and wider ones the longer labels. "In" carries the
// elapsed and "Out" the remaining time.
QString PadControls::runningText(int durationSec, int elapsedSec, int remainingSec, int padWidth)
{
    const QString duration = formatTime(qint64(durationSec) * 1000);
    const QString elapsed = formatTime(qint64(elapsedSec) * 1000);
    const QString remaining = formatTime(qint64(remainingSec) * 1000);
    const int w = padWidth - 95;
    if (w < 170)
        return QStringLiteral("%1 | %2 | %3").arg(duration, elapsed, remaining);
    if (w < 230)
        return tr("D: %1 | I: %2 | O: %3").arg(duration, elapsed, remaining);
    return tr("Dur.: %1 | In: %2 | Out: %3").arg(duration, elapsed, remaining);
}

// A known type decides the text by itself. hasMedia matters only in the default case, where it
// separates an unrecognised file from an empty pad.
QString PadControls::staticText(int mediaType, bool hasMedia, int durationSec)
{
    const QString duration = formatTime(qint64(durationSec) * 1000);
    switch (mediaType) {
    case pad::Video:
        return tr("Video - Dur.: %1").arg(duration);
    case pad::Audio:
        return tr("Audio - Dur.: %1").arg(duration);
    case pad::Image:
        return tr("Still Picture");
    default:
        return hasMedia ? tr("Unknown Format") : tr("No Media");
    }
}

QString PadControls::darkMenuStyleSheet()
{
    // A style sheet names no colour group, so the disabled colour is written in.
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    return QStringLiteral(
               "QMenu {background-color:#404040;color:white;border:1px solid #606060;padding:4px;}"
               "QMenu::item {padding:6px 30px 6px 8px;margin:2px;border-radius:4px;}"
               "QMenu::item:selected {background-color:#505050;color:white;}"
               "QMenu::item:disabled {color:%1;}"
               "QMenu::icon {padding-left:4px;}")
        .arg(disabled.name(QColor::HexRgb));
}

void PadControls::refreshButtonText()
{
    pad *p = m_pad;
    QPushButton *button = p->m_ui->button;
    // The order of the tests matters. Audio comes before the thumbnail states, so an audio file
    // shows its own label whatever became of its thumbnail.
    if (p->m_filePath.isEmpty()) {
        button->setIcon(QIcon());
        button->setText(tr("No Content"));
    } else if (p->m_mediaType == pad::Audio) {
        button->setIcon(p->style()->standardIcon(QStyle::SP_MediaVolume));
        button->setIconSize(QSize(18, 18));
        button->setText(tr("AUDIO FILE"));
    } else if (p->m_thumbnailLoaded) {
        // The button lies over the painted face with a transparent background, so it must be empty
        // for the picture to be seen.
        button->setIcon(QIcon());
        button->setText(QString());
    } else if (p->m_thumbnailFailed) {
        // The reason is in the debug log; the face must not look like work in progress.
        button->setIcon(QIcon());
        button->setText(tr("No Thumbnail"));
    } else {
        button->setIcon(QIcon());
        button->setText(tr("Loading Thumbnail..."));
    }
}

// Expects the length of the whole file. The cue settings reduce it to the part that is played, and
// the counters start over from that.
void PadControls::setDuration(qint64 ms)
{
    pad *p = m_pad;
    p->m_fileDurationMs = ms;
    p->m_durationMs = p->m_cue.playedDurationMs(ms);
    // From here on ms is the played length, cut to whole seconds: 10,999 ms counts as 10.
    ms = p->m_durationMs;
    p->m_durationSec = int(ms / 1000);
    p->m_elapsedSec = 0;
    p->m_remainingSec = p->m_durationSec;
    p->m_infoLabel->setText(staticText(p->m_mediaType, true, p->m_durationSec));
    p->m_infoLabel->show();
}

void PadControls::setInfoColor()
{
    // Green means the tick timer is running, so callers must start or stop the timer before
    // calling this.
    const QString sheet = QStringLiteral("QLabel {color: %1;background: transparent;}")
                              .arg(m_pad->m_tickTimer->isActive() ? QStringLiteral("#00FF00") : QStringLiteral("white"));
    // A sheet set again repolishes the label even when it is the same.
    if (m_pad->m_infoLabel->styleSheet() != sheet)
        m_pad->m_infoLabel->setStyleSheet(sheet);
}

// ---------------------------------------------------------------------------
// On air

void PadControls::markPlaybackStarted()
{
    pad *p = m_pad;
    // The two early returns leave the run clock alone and emit no playbackStarted, so listeners
    // hear nothing for an empty pad or an unknown type.
    if (!p->m_hasMedia) {
        p->m_tickTimer->stop();
        p->m_infoLabel->setText(tr("No Media"));
        return;
    }
    if (p->m_mediaType == pad::Unknown) {
        qDebug() << ">>> PAD ON AIR: unknown media type, no running display" << p;
        return;
    }
    if (p->m_mediaType == pad::Image) {
        p->m_infoLabel->setText(tr("In: 00:00"));
    } else {
        p->m_infoLabel->setText(tr("Dur.: %1 | In: %2 | Out: %3")
                                    .arg(formatTime(qint64(p->m_durationSec) * 1000),
                                         formatTime(qint64(p->m_elapsedSec) * 1000),
                                         formatTime(qint64(p->m_remainingSec) * 1000)));
    }
    p->m_infoLabel->show();
    // Counting goes on from where the counters stand. With m_elapsedSec at 12 the offset is 12,000
    // ms, and the clock's own time is added to it on each tick.
    p->m_startOffsetMs = qint64(p->m_elapsedSec) * 1000;
    p->m_runClock.start();
    p->m_tickTimer->start(1000);
    // This has to follow the timer start, or the label would stay white.
    setInfoColor();
    qDebug() << ">>> PAD PLAYBACK STARTED:" << p << p->m_filePath;
    emit p->playbackStarted();
}

void PadControls::markPlaybackStopped()
{
    pad *p = m_pad;
    // The timer stops first because setInfoColor below reads its state to go back to white.
    p->m_tickTimer->stop();
    p->m_playhead->stop();
    p->m_runClock.invalidate();
    p->m_startOffsetMs = 0;
    setInfoColor();
    // The file length is passed, not m_durationMs, because setDuration applies the trim itself and
    // would otherwise apply it to an already trimmed length.
    setDuration(p->m_fileDurationMs);
    qDebug() << ">>> PAD PLAYBACK STOPPED:" << p << p->m_filePath;
    // The signals go out after the reset, so listeners receive zero elapsed and the full played
    // length as remaining.
    emit p->timecodeChanged(p->m_durationSec, p->m_elapsedSec, p->m_remainingSec);
    emit p->playbackStopped();
}

void PadControls::onTick()
{
    pad *p = m_pad;
    // A call while the timer is stopped puts the static text back instead of counting.
    if (!p->m_tickTimer->isActive()) {
        p->m_infoLabel->setText(staticText(p->m_mediaType, p->m_hasMedia, p->m_durationSec));
        return;
    }
    if (!p->m_hasMedia || p->m_mediaType == pad::Unknown)
        return;
    // Elapsed time is read from the clock and not counted in ticks, so late or missed ticks cause
    // no drift. With 10,500 ms to play and 3,200 ms gone, elapsed is cut to 3 and remaining
    // rounded up to 8. Past the end, max() holds the remaining time at 0.
    const qint64 elapsedMs = (p->m_runClock.isValid() ? p->m_runClock.elapsed() : 0) + p->m_startOffsetMs;
    p->m_elapsedSec = int(elapsedMs / 1000);
    if (p->m_mediaType == pad::Image) {
        p->m_infoLabel->setText(tr("In: %1").arg(formatTime(qint64(p->m_elapsedSec) * 1000)));
    } else {
        // What is left is rounded up, as on the PGM monitor: 00:00 only at the end.
        p->m_remainingSec = int((std::max<qint64>(0, p->m_durationMs - elapsedMs) + 999) / 1000);
        p->m_infoLabel->setText(runningText(p->m_durationSec, p->m_elapsedSec, p->m_remainingSec, p->width()));
        p->m_infoLabel->show();
    }
    // The on-air tag shows what is left.
    p->update();
    emit p->timecodeChanged(p->m_durationSec, p->m_elapsedSec, p->m_remainingSec);
}

// ---------------------------------------------------------------------------
// Badges

bool PadControls::effectiveLoop() const
{
    const pad *p = m_pad;
    // A playlist number above 0 means the pad is a member, and then the playlist's loop setting
    // counts instead of the pad's own.
    if (p->m_board && p->m_board->playlistNumberOf(p) > 0)
        return p->m_board->playlistLoopOf(p);
    return p->m_loopEnabled;
}

// The key the badge shows: the playlist's when it has one, else the pad's own.
int PadControls::effectiveShortcut() const
{
    const pad *p = m_pad;
    // Unlike the loop setting, the key falls back: a member whose playlist has no key still
    // answers with its own.
    if (p->m_board && p->m_board->playlistNumberOf(p) > 0
        && p->m_board->playlistShortcutOf(p) != Qt::Key_unknown)
        return p->m_board->playlistShortcutOf(p);
    return p->m_shortcutKey;
}

void PadControls::updateLoopBadgeVisibility()
{
    pad *p = m_pad;
    // This reads the membership and loop state mirrored in the pad, whereas effectiveLoop asks the
    // board. The mirror has to be up to date before the badge is refreshed.
    const bool loop = p->m_inPlaylist ? p->m_playlistLoop : p->m_loopEnabled;
    p->m_loopButton->setVisible(p->m_hasMedia && loop);
    p->m_appearance->layoutBadges();
    p->update();
}

void PadControls::refreshLoopBadge()
{
    updateLoopBadgeVisibility();
}

void PadControls::refreshShortcutBadge()
{
    pad *p = m_pad;
    // Here too the mirrored playlist key is used, and it wins over the pad's own.
    const int key = p->m_playlistShortcutKey != Qt::Key_unknown ? p->m_playlistShortcutKey
                                                                : p->m_shortcutKey;
    if (key == Qt::Key_unknown) {
        p->m_shortcutLabel->clear();
        p->m_shortcutLabel->hide();
    } else {
        QFont font = p->m_shortcutLabel->font();
        font.setBold(true);
        font.setPointSize(12);
        p->m_shortcutLabel->setFont(font);
        // PortableText gives the same key names whatever the system language. Font and text must
        // be set before the layout, which measures them to size the badge.
        p->m_shortcutLabel->setText(QKeySequence(key).toString(QKeySequence::PortableText));
        p->m_shortcutLabel->show();
    }
    // The layout runs after hiding as well, so that the badges further left move up into the freed
    // place.
    p->m_appearance->layoutBadges();
    p->update();
}

void PadControls::refreshPlaylistBadge()
{
    pad *p = m_pad;
    const int number = p->m_board ? p->m_board->playlistNumberOf(p) : 0;
    const int position = p->m_board ? p->m_board->playlistPositionOf(p) : 0;
    // Both numbers count from 1, and 0 means none. The third entry of playlist 2 is shown as
    // "P2/03".
    if (number > 0 && position > 0) {
        QFont font = p->m_playlistLabel->font();
        font.setBold(true);
        font.setPointSize(10);
        p->m_playlistLabel->setFont(font);
        p->m_playlistLabel->setText(QStringLiteral("P%1/%2").arg(number).arg(position, 2, 10, QLatin1Char('0')));
        p->m_playlistLabel->show();
    } else {
        p->m_playlistLabel->clear();
        p->m_playlistLabel->hide();
    }
    p->m_appearance->layoutBadges();
    p->update();
}

void PadControls::setLoopEnabled(bool enabled)
{
    pad *p = m_pad;
    p->m_loopEnabled = enabled;
    // For a member the badge follows m_playlistLoop, which this method does not write, so the new
    // value reaches the pad's own flag here and the playlist through the board call below.
    updateLoopBadgeVisibility();
    emit p->loopEnabledChanged(p, enabled);
    if (p->m_board && p->m_board->playlistNumberOf(p) > 0)
        p->m_board->setPlaylistLoopForPad(p, enabled);
}

// A member's key is its playlist's; removing it takes the playlist's key
// first. The pad's own key stays for when it leaves the playlist.
void PadControls::setShortcutKey(int key)
{
    pad *p = m_pad;
    const bool member = p->m_board && p->m_board->playlistNumberOf(p) > 0;
    const bool playlistKeyed = member && p->m_board->playlistShortcutOf(p) != Qt::Key_unknown;
    qDebug() << ">>> PAD SHORTCUT:" << p << key << "playlist member =" << member;
    // A member's new key goes to the board, and so does a removal while the playlist has a key. A
    // removal when the playlist has none falls through and clears the pad's own key, which is the
    // one the badge shows in that case.
    if (member && (key != Qt::Key_unknown || playlistKeyed)) {
        p->m_board->setPlaylistShortcutForPad(p, key);
        return;
    }
    p->m_shortcutKey = key;
    refreshShortcutBadge();
}

// ---------------------------------------------------------------------------
// Context menu

void PadControls::showContextMenu()
{
    pad *p = m_pad;
    QMenu menu(p);
    menu.setStyleSheet(darkMenuStyleSheet());
    // State is read before the menu opens, so each toggle entry names the change it will make.
    const bool preview = p->m_previewMode;
    QAction *previewAction = menu.addAction(
        QIcon(preview ? QStringLiteral(":/icon/eye-off") : QStringLiteral(":/icon/eye")),
        preview ? tr("Discard preview content") : tr("Preview content"));
    menu.addSeparator();
    QAction *colorAction = menu.addAction(QIcon(QStringLiteral(":/icon/color-picker")), tr("Color"));
    QAction *shortcutAction = menu.addAction(
        QIcon(QStringLiteral(":/icon/shortcut")),
        effectiveShortcut() == Qt::Key_unknown ? tr("Assign shortcut") : tr("Remove shortcut"));
    menu.addSeparator();
    QAction *designerAction = menu.addAction(QIcon(QStringLiteral(":/icon/playlist-add")),
                                             tr("Playlist designer"));
    menu.addSeparator();
    QAction *editAction = menu.addAction(QIcon(QStringLiteral(":/icon/edit-Video")), tr("Edit file"));
    QAction *loopAction = menu.addAction(QIcon(QStringLiteral(":/icon/loop-white")),
                                         effectiveLoop() ? tr("Unloop") : tr("Loop"));
    QAction *propertiesAction = menu.addAction(tr("Properties..."));
    propertiesAction->setEnabled(p->m_hasMedia);
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(QIcon(QStringLiteral(":/icon/delete")), tr("Delete"));
    menu.addSeparator();
    menu.addAction(tr("Close menu"), &menu, &QMenu::close);

    // exec() blocks until the menu closes and returns the chosen action, or null if it was
    // dismissed. The actions belong to the menu on the stack, so their pointers are still valid
    // for the comparisons. "Close menu" matches no branch and changes nothing.
    QAction *chosen = menu.exec(p->m_settingsButton->mapToGlobal(QPoint(0, p->m_settingsButton->height())));
    if (!chosen)
        return;
    if (chosen == previewAction)
        p->togglePreviewMode();
    else if (chosen == colorAction)
        p->m_appearance->chooseColor();
    else if (chosen == shortcutAction)
        assignOrRemoveShortcut();
    else if (chosen == designerAction)
        openPlaylistDesigner();
    else if (chosen == editAction)
        editFile();
    else if (chosen == loopAction)
        toggleLoopFromMenu();
    else if (chosen == propertiesAction)
        openProperties();
    else if (chosen == deleteAction)
        deleteContent();
}

void PadControls::openProperties()
{
    pad *p = m_pad;
    // The dialog gets the length of the whole file and not the trimmed one, and the loop state
    // that is in effect, which for a member is the playlist's.
    PadPropertiesDialog dialog(p->m_cue, effectiveLoop(), p->m_fileDurationMs, CueTimecode::DefaultFrameRate, p);
    dialog.setMarkedFile(p->filePath());
    if (dialog.exec() != QDialog::Accepted)
        return;
    p->setCueSettings(dialog.settings());
    // The toggle flips the state in effect, so it may run only when the choice differs from it; it
    // then arrives at the chosen value and informs the board.
    if (dialog.loopChosen() != effectiveLoop())
        toggleLoopFromMenu();
}

void PadControls::assignOrRemoveShortcut()
{
    pad *p = m_pad;
    // The same test picks the menu text, so the action does what its label said.
    if (effectiveShortcut() != Qt::Key_unknown) {
        p->setShortcutKey(Qt::Key_unknown);
        return;
    }
    ShortcutDialog dialog(p);
    // An accepted dialog without a captured key is treated like a cancel, since passing
    // Key_unknown on would mean a removal.
    if (dialog.exec() == QDialog::Accepted && dialog.capturedKey() != Qt::Key_unknown)
        p->setShortcutKey(dialog.capturedKey());
}

void PadControls::openPlaylistDesigner()
{
    pad *p = m_pad;
    // The designer stays closed while a session is active, so a playlist is not edited as it
    // plays.
    if (p->m_board && p->m_board->isSessionActive()) {
        QMessageBox::information(p, tr("Playlist"),
                                 tr("Playlist settings are not available while a playlist is playing."),
                                 QMessageBox::Ok);
        return;
    }
    // The designer is opened by the window around the pad. In a window of another type the cast
    // gives null, and the request ends with a log entry.
    if (auto *host = dynamic_cast<PadWindow *>(p->window()))
        host->openPlaylistDesigner(p->m_board);
    else
        qWarning() << "PAD: playlist designer not available";
}

void PadControls::editFile()
{
    pad *p = m_pad;
    const QString editor = AppSettings::videoEditor();
    if (editor.isEmpty()) {
        qWarning() << "PAD: no video editor configured";
        QMessageBox::warning(p, tr("Video Editor"), tr("No editor configured"));
        return;
    }
    // An empty reason means no obstacle was found. Otherwise the && keeps the process from being
    // started, and the reason goes into the message.
    QString reason = editorProblem(editor);
    // The file is the only argument and no shell is involved, so a file name
    // can never change what runs.
    const bool started = reason.isEmpty() && QProcess::startDetached(editor, {p->m_filePath});
    qDebug() << ">>> PAD EDIT FILE:" << editor << p->m_filePath << "started =" << started;
    if (started)
        return;
    // The checks passed but the start itself failed, so a general reason is filled in for the
    // message.
    if (reason.isEmpty())
        reason = tr("it could not be started");
    qWarning() << "PAD: editor cannot start" << editor << reason;
    QMessageBox::warning(p, tr("Video Editor"),
                         tr("The video editor \"%1\" cannot be started: %2.").arg(editor, reason));
}

QString PadControls::editorProblem(const QString &editor)
{
    // A bare name is looked up on PATH, as the process start does.
    const QString program = editor.contains(QLatin1Char('/')) ? editor : QStandardPaths::findExecutable(editor);
    const QFileInfo info(program);
    // An empty program is the result of a PATH search that found nothing.
    if (program.isEmpty() || !info.exists())
        return tr("it was not found");
    // Folders usually carry the executable permission too, so they must be caught before the test
    // for it.
    if (info.isDir())
        return tr("it is a folder");
    if (!info.isExecutable())
        return tr("it is not executable");
    return QString();
}

void PadControls::toggleLoopFromMenu()
{
    pad *p = m_pad;
    // The state is read once and kept. For a pad outside a playlist, asking effectiveLoop() again
    // after the next line would already give the new value, and the signal would report the wrong
    // one.
    const bool current = effectiveLoop();
    p->m_loopEnabled = !current;
    updateLoopBadgeVisibility();
    emit p->loopEnabledChanged(p, !current);
    // The pad's own flag was set above even for a member, so it holds the same value as the one
    // sent to the playlist.
    if (p->m_board && p->m_board->playlistNumberOf(p) > 0)
        p->m_board->setPlaylistLoopForPad(p, !current);
}

void PadControls::deleteContent()
{
    pad *p = m_pad;
    // Content on air (or followed to its end after a swap) must be stopped
    // first; owning the program counts even when the counters have stopped.
    if (p->m_playhead->isFollowing() || p->isRunning() || p->ownsProgram()) {
        qWarning() << "PAD: delete refused, pad on air" << p << p->m_filePath;
        QMessageBox::warning(p, tr("Cannot delete pad"),
                             tr("Pad is currently playing.\nPlease stop playback before deleting."),
                             QMessageBox::Ok);
        return;
    }
    // No is the default button, so pressing Enter by reflex keeps the content.
    const auto answer = QMessageBox::question(p, tr("Delete pad"),
                                              tr("Do you really want to delete this pad?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        p->clearMedia();
}
