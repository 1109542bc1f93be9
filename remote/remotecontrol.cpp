/*
 * Turns one JSON command into the click, key press or signal that the desk itself would use, and
 * returns an HTTP-style reply. execute() is the gate: rate limit, parsing and desk lock come in
 * that order, and a command that passes them all goes to run(), which hands it to one handler. The
 * pad handlers find their pad first and end in clickPad(), so one place decides whether a pad can
 * be played. State takes a separate path: the builder composes it, and the publisher announces it
 * section by section through stateChanged. The links to the desk may be null, and the handlers
 * answer 404 where they need one that is.
 */
#include "remotecontrol.h"

#include "remote/remotecommand.h"
#include "remote/remotereply.h"
#include "remote/remotestatepublisher.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "cartwall/universalcomponents.h"
#include "stream/programrecorder.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPushButton>

// The builder is constructed from the member m_links, not from the parameter, so m_links must stay
// declared before m_builder in the class.
RemoteControl::RemoteControl(const RemoteLinks &p_links, QObject *p_parent)
    : RemoteApi(p_parent)
    , m_links(p_links)
    , m_builder(m_links)
    , m_publisher(new RemoteStatePublisher(this))
{
    // The section names are also the strings that watchProgram() marks dirty, so a renamed section
    // has to be renamed there too.
    m_publisher->addSection(QStringLiteral("boards"), [this] { return QJsonValue(m_builder.boards()); });
    m_publisher->addSection(QStringLiteral("program"), [this] { return QJsonValue(m_builder.program()); }, true);
    m_publisher->addSection(QStringLiteral("countdown"), [this] { return QJsonValue(m_builder.countdown()); });
    m_publisher->addSection(QStringLiteral("streams"), [this] { return QJsonValue(m_builder.streams()); }, true);
    m_publisher->addSection(QStringLiteral("clock"), [this] { return QJsonValue(m_builder.clock()); });
    connect(m_publisher, &RemoteStatePublisher::changed, this, &RemoteApi::stateChanged);
    // Asked when the publisher calls it, not stored: connectNotify() only sees connections being
    // made, while this also turns false once the last listener has gone.
    m_publisher->setWanted([this] { return isSignalConnected(QMetaMethod::fromSignal(&RemoteApi::stateChanged)); });
    watchProgram();
}

// Qt calls this for a connection to any signal of this object, hence the comparison; other signals
// must not start the publisher.
void RemoteControl::connectNotify(const QMetaMethod &p_signal)
{
    if (p_signal == QMetaMethod::fromSignal(&RemoteApi::stateChanged))
        m_publisher->setActive(true);
}

// The owner's changes reach the next push at once; positions are polled.
void RemoteControl::watchProgram()
{
    if (m_links.program) {
        // A start, stop or end on the program marks both sections, so the two are refreshed
        // together and do not disagree about what is playing.
        auto ownerChanged = [this] {
            m_publisher->markDirty(QStringLiteral("program"));
            m_publisher->markDirty(QStringLiteral("boards"));
        };
        connect(m_links.program, &UniversalComponents::playing, this, ownerChanged);
        connect(m_links.program, &UniversalComponents::stopped, this, ownerChanged);
        connect(m_links.program, &UniversalComponents::ended, this, ownerChanged);
    }
    if (m_links.boards) {
        connect(m_links.boards->tabWidget(), &QTabWidget::currentChanged, this,
                [this] { m_publisher->markDirty(QStringLiteral("boards")); });
    }
}

// Each refusal returns before anything on the desk is touched. Because parsing comes before the
// lock, a malformed command sent to a locked desk gets its 400 or 404, not 423.
RemoteApi::Reply RemoteControl::execute(const QJsonObject &p_command, const QString &p_peer)
{
    // Counted before parsing, so malformed commands use up the allowance as well.
    if (!m_rateLimiter.allow(RemoteRateLimiter::hostOf(p_peer))) {
        qDebug().noquote() << "REMOTE: refused status = 429 too many commands peer =" << p_peer;
        return RemoteReply::error(429, tr("too many commands: at most %1 at once and %2 a second")
                                           .arg(m_rateLimiter.burst())
                                           .arg(m_rateLimiter.perSecond()));
    }
    RemoteCommand command;
    Reply refusal;
    if (!RemoteCommand::parse(p_command, &command, &refusal)) {
        qDebug().noquote() << "REMOTE: refused status =" << refusal.status << refusal.body.value(QStringLiteral("error")).toString()
                           << "peer =" << p_peer;
        return refusal;
    }
    // The lock is a callback that may be unset, in which case the desk counts as unlocked. Once
    // locked, it refuses every kind of command, the stop and emergency commands included.
    if (m_links.deskLocked && m_links.deskLocked()) {
        qDebug().noquote() << "REMOTE: refused status = 423 desk locked" << command.describe() << "peer =" << p_peer;
        return RemoteReply::error(423, tr("the desk is locked"));
    }
    qDebug().noquote() << "REMOTE:" << command.describe() << "peer =" << p_peer;
    const Reply reply = run(command);
    // The command was already logged before it ran, so only a refusal from the handler needs a
    // second line.
    if (reply.status != 200)
        qDebug().noquote() << "REMOTE: refused status =" << reply.status << reply.body.value(QStringLiteral("error")).toString()
                           << "peer =" << p_peer;
    return reply;
}

// Goes straight to the builder, so it answers even when nobody is connected to stateChanged and
// the publisher is idle.
QJsonObject RemoteControl::state() const
{
    return m_builder.state();
}

RemoteApi::Reply RemoteControl::run(const RemoteCommand &p_command)
{
    // There is no default case, which lets the compiler warn when a new Kind is not handled here.
    // The 404 below is reached only by a value outside the enumeration.
    switch (p_command.kind) {
    case RemoteCommand::FireAt:
        return fireAt(p_command.board, p_command.row, p_command.column);
    case RemoteCommand::FireByTitle:
        return fireByTitle(p_command.boardName, p_command.title);
    case RemoteCommand::FireByKey:
        return fireByKey(p_command.key, p_command.keyText);
    case RemoteCommand::Stop:
        return stop();
    case RemoteCommand::EmergencyStop:
        return emergency();
    case RemoteCommand::ColorBars:
        return colorBars();
    case RemoteCommand::StartPlaylist:
        return startPlaylist(p_command.board, p_command.number);
    case RemoteCommand::SelectBoard:
        return selectBoard(p_command.board);
    case RemoteCommand::StreamStart:
    case RemoteCommand::StreamStop:
        return streamStartStop(p_command.destination, p_command.kind == RemoteCommand::StreamStart);
    }
    return RemoteReply::error(404, tr("unknown command"));
}

// Returns null with a 404 in p_refusal, or the board with p_refusal left as it was; callers must
// test the pointer, not the reply. Without a boards link the message counts 0 boards.
SoundBoard *RemoteControl::boardAt(int p_board, Reply *p_refusal) const
{
    SoundBoard *board = m_links.boards ? m_links.boards->boardAt(p_board) : nullptr;
    if (!board)
        *p_refusal = RemoteReply::error(404, tr("no board %1 (there are %2)")
                                                 .arg(p_board)
                                                 .arg(m_links.boards ? m_links.boards->boardCount() : 0));
    return board;
}

RemoteApi::Reply RemoteControl::fireAt(int p_board, int p_row, int p_column)
{
    Reply refusal;
    SoundBoard *board = boardAt(p_board, &refusal);
    if (!board)
        return refusal;
    pad *cell = board->padAt(p_row, p_column);
    if (!cell)
        return RemoteReply::error(404, tr("no pad at row %1 column %2 of board %3 (it has %4 rows and %5 columns)")
                                           .arg(p_row)
                                           .arg(p_column)
                                           .arg(p_board)
                                           .arg(board->rowCount())
                                           .arg(board->columnCount()));
    return clickPad(cell, tr("row %1 column %2 of board %3").arg(p_row).arg(p_column).arg(p_board));
}

RemoteApi::Reply RemoteControl::fireByTitle(const QString &p_boardName, const QString &p_title)
{
    // The first board with the name decides: if its pads do not match, the 404 below is returned
    // and a later board of the same name is not searched. Without a boards link the loop does not
    // run and the name is reported as unknown.
    for (int i = 0; m_links.boards && i < m_links.boards->boardCount(); ++i) {
        if (m_links.boards->boardName(i) != p_boardName)
            continue;
        for (pad *cell : m_links.boards->boardAt(i)->allPads()) {
            const QFileInfo file(cell->filePath());
            // The title is the file name with or without its last suffix, compared
            // case-sensitively: "news.final.mp4" answers to "news.final.mp4" and "news.final", but
            // not to "news". Pads without media are passed over, and the first match is fired.
            if (cell->hasMedia() && (file.fileName() == p_title || file.completeBaseName() == p_title))
                return clickPad(cell, tr("\"%1\" on board \"%2\"").arg(p_title, p_boardName));
        }
        return RemoteReply::error(404, tr("no pad titled \"%1\" on board \"%2\"").arg(p_title, p_boardName));
    }
    return RemoteReply::error(404, tr("no board named \"%1\"").arg(p_boardName));
}

// The board's own shortcut handling, as for a key pressed on the desk.
RemoteApi::Reply RemoteControl::fireByKey(int p_key, const QString &p_keyText)
{
    SoundBoard *board = m_links.boards ? m_links.boards->currentBoard() : nullptr;
    if (!board)
        return RemoteReply::error(404, tr("no board is shown"));
    if (!board->triggerShortcut(p_key))
        return RemoteReply::error(404, tr("no pad of the current board answers the key \"%1\"").arg(p_keyText));
    return RemoteReply::ok();
}

// The button a click would press: it refuses as it refuses the mouse.
RemoteApi::Reply RemoteControl::clickPad(pad *p_pad, const QString &p_where)
{
    // Found by object name, so renaming the button in the pad would make every remote click on a
    // pad answer 404.
    auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
    if (!p_pad->hasMedia() || !button || !button->isEnabled())
        return RemoteReply::error(404, tr("the pad at %1 holds no media to play").arg(p_where));
    qDebug() << "REMOTE: pad button clicked" << p_pad << p_pad->filePath();
    // click() does nothing on a disabled button and reports nothing back, which is why the state
    // is tested first. The 200 means the button was pressed, not that playback has begun.
    button->click();
    return RemoteReply::ok();
}

// The desk stops the program by firing its owner again; so does the remote.
RemoteApi::Reply RemoteControl::stop()
{
    // Stopping when nothing is on air is a success, so a repeated stop does no harm. Otherwise the
    // owner is fired again by the route it belongs to, with the special pads tested before the
    // ordinary ones.
    pad *owner = m_links.programSource ? m_links.programSource() : nullptr;
    if (!owner) {
        qDebug() << "REMOTE: stop with nothing on air";
        return RemoteReply::ok();
    }
    const SoundBoard *board = owner->ownerBoard();
    const Addon *addon = m_links.monitors ? m_links.monitors->addon() : nullptr;
    if (addon && addon->emergencyPad() == owner)
        return emergency();
    if (board && board->colorBarsPad() == owner)
        return colorBars();
    // Only an ordinary pad of the board goes through its button. The fallback pad, and an owner
    // its board does not contain, are sent to the deck directly below.
    if (board && board->containsPad(owner) && owner != board->fallbackPad())
        return clickPad(owner, QFileInfo(owner->filePath()).fileName());
    qDebug() << "REMOTE: stop refires the owner" << owner;
    owner->playToDeckA();
    return RemoteReply::ok();
}

RemoteApi::Reply RemoteControl::emergency()
{
    Addon *addon = m_links.monitors ? m_links.monitors->addon() : nullptr;
    if (!addon || !addon->emergencyButton())
        return RemoteReply::error(404, tr("there is no emergency button"));
    // Tested before the click, so a missing emergency pad is answered with 404 and the button is
    // left alone.
    if (!addon->emergencyPad())
        return RemoteReply::error(404, tr("no emergency content is prepared"));
    addon->emergencyButton()->click();
    return RemoteReply::ok();
}

// What the monitor's menu sends once the operator has confirmed: the remote
// command is the confirmation.
RemoteApi::Reply RemoteControl::colorBars()
{
    PGMMonitor *monitor = m_links.monitors ? m_links.monitors->pgmMonitor() : nullptr;
    SoundBoard *board = m_links.boards ? m_links.boards->currentBoard() : nullptr;
    if (!monitor)
        return RemoteReply::error(404, tr("there is no PGM monitor"));
    if (!board || !board->colorBarsPad() || !board->colorBarsPad()->hasMedia())
        return RemoteReply::error(404, tr("no colour bars are prepared"));
    qDebug() << "PGMMONITOR: colour bars confirmed = true (remote)";
    // A signal gives no result, so missing bars have to be found before it is emitted. The 200
    // says that the request was sent.
    emit monitor->colorBarsRequested(Colorbars);
    return RemoteReply::ok();
}

// A playlist starts from a click on one of its pads: the one holding its
// shortcut, or its first entry.
RemoteApi::Reply RemoteControl::startPlaylist(int p_board, int p_number)
{
    Reply refusal;
    SoundBoard *board = boardAt(p_board, &refusal);
    if (!board)
        return refusal;
    const QList<BoardPlaylist> &playlists = board->playlists();
    // Playlists are numbered from 1, so number 3 is at(2), and p_number must be at least 1 on
    // entry. The size test has to come first because at() must not be given an index past the end.
    // An empty playlist gets the same answer as a missing one.
    if (p_number > playlists.size() || playlists.at(p_number - 1).entries.isEmpty())
        return RemoteReply::error(404, tr("board %1 has no playlist %2 (it has %3)")
                                           .arg(p_board)
                                           .arg(p_number)
                                           .arg(playlists.size()));
    const BoardPlaylist &playlist = playlists.at(p_number - 1);
    pad *starter = nullptr;
    for (const PlaylistEntry &entry : playlist.entries) {
        pad *member = board->padAt(entry.row, entry.column);
        if (!member)
            continue;
        // The first existing pad is taken as a default and replaced by one that holds the
        // playlist's shortcut. With entries A, B, C and the shortcut on B, starter goes from A to
        // B and stays there. A playlist whose key is Key_unknown keeps A.
        if (!starter || (playlist.shortcutKey != Qt::Key_unknown && member->shortcutKey() == playlist.shortcutKey))
            starter = member;
    }
    if (!starter)
        return RemoteReply::error(404, tr("playlist %1 of board %2 has no pad to start it").arg(p_number).arg(p_board));
    return clickPad(starter, tr("playlist %1 of board %2").arg(p_number).arg(p_board));
}

// The tab a click would choose.
RemoteApi::Reply RemoteControl::selectBoard(int p_board)
{
    Reply refusal;
    if (!boardAt(p_board, &refusal))
        return refusal;
    // Tab indexes are one ahead of board numbers: board 0 is at tab 1. A real change of tab emits
    // currentChanged, which marks the boards section dirty. The boards link is known to be set,
    // since boardAt() found a board through it.
    m_links.boards->tabWidget()->setCurrentIndex(p_board + 1);
    qDebug() << "REMOTE: board tab selected" << p_board << m_links.boards->boardName(p_board);
    return RemoteReply::ok();
}

RemoteApi::Reply RemoteControl::streamStartStop(const QString &p_destination, bool p_start)
{
    // An unknown destination is refused with 404 for both start and stop, before the recorder is
    // asked to do anything.
    if (!m_links.recorder || !m_links.recorder->destination(p_destination))
        return RemoteReply::error(404, tr("no stream or recording \"%1\"").arg(p_destination));
    if (!p_start) {
        m_links.recorder->stop(p_destination);
        return RemoteReply::ok();
    }
    // Only a start can fail here: the recorder's own explanation becomes the text of the 400
    // reply. A stop is answered with 200 as soon as the call returns.
    QString problem;
    if (!m_links.recorder->start(p_destination, &problem))
        return RemoteReply::error(400, problem);
    return RemoteReply::ok();
}
