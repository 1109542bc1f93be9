/*
 * Shows one row of widgets per destination of the recorder and lets the operator start or stop
 * each. The recorder holds the state: a click goes through toggle() to the recorder, and its
 * signals come back to refresh(), which redraws the row with that id. Rows are kept in a hash by
 * destination id, which also ties buttons and signals to their row. After the list of destinations
 * changes, rebuild() must be called, because refresh() does not add or remove rows.
 */
#include "app/streamdesk.h"

#include "stream/programrecorder.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>

namespace {
QString elapsedText(qint64 p_ms)
{
    // Adds the milliseconds to midnight and prints the clock time: 3,725,000 ms gives 01:02:05.
    return QTime(0, 0).addMSecs(int(p_ms)).toString(QStringLiteral("HH:mm:ss"));
}

QString stateText(DestinationStatus::State p_state)
{
    // There is no default branch, so a compiler can warn when a new state is not handled here. The
    // return after the switch covers values outside the enumeration.
    switch (p_state) {
    case DestinationStatus::Idle: return StreamDesk::tr("Stopped");
    case DestinationStatus::Connecting: return StreamDesk::tr("Connecting");
    case DestinationStatus::Waiting: return StreamDesk::tr("Waiting for a caller");
    case DestinationStatus::Live: return StreamDesk::tr("Connected");
    case DestinationStatus::Recording: return StreamDesk::tr("Writing");
    case DestinationStatus::Reconnecting: return StreamDesk::tr("Reconnecting");
    case DestinationStatus::Failed: return StreamDesk::tr("Failed");
    }
    return QString();
}
} // namespace

StreamDesk::StreamDesk(ProgramRecorder *p_recorder, QWidget *p_parent) : QWidget(p_parent), m_recorder(p_recorder)
{
    setObjectName(QStringLiteral("streamDesk"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(4, 2, 4, 2);
    // The recorder is used here without a null check, and again on each click and refresh, so it
    // must be valid and outlive this widget.
    connect(m_recorder, &ProgramRecorder::statusChanged, this, &StreamDesk::refresh);
    connect(m_recorder, &ProgramRecorder::runningChanged, this, [this](const QString &p_id) { refresh(p_id); });
    rebuild();
}

void StreamDesk::rebuild()
{
    for (const Row &row : std::as_const(m_rows)) {
        for (QWidget *each : {static_cast<QWidget *>(row.name), static_cast<QWidget *>(row.tally),
                              static_cast<QWidget *>(row.elapsed), static_cast<QWidget *>(row.state),
                              static_cast<QWidget *>(row.figures), static_cast<QWidget *>(row.button)})
            delete each;
    }
    m_rows.clear();
    int line = 0;
    for (const StreamDestination &each : m_recorder->destinations()) {
        Row row;
        row.name = new QLabel(each.name, this);
        row.tally = new QLabel(this);
        row.tally->setObjectName(QStringLiteral("tally_") + each.id);
        row.tally->setAlignment(Qt::AlignCenter);
        row.tally->setMinimumWidth(48);
        row.elapsed = new QLabel(this);
        row.state = new QLabel(this);
        row.figures = new QLabel(this);
        row.button = new QPushButton(this);
        row.button->setObjectName(QStringLiteral("streamButton_") + each.id);
        // The lambda outlives this loop, so it captures its own copy of the id and not a reference
        // to the list element.
        const QString id = each.id;
        connect(row.button, &QPushButton::clicked, this, [this, id] { toggle(id); });
        m_grid->addWidget(row.button, line, 0);
        m_grid->addWidget(row.tally, line, 1);
        m_grid->addWidget(row.name, line, 2);
        m_grid->addWidget(row.elapsed, line, 3);
        m_grid->addWidget(row.state, line, 4);
        m_grid->addWidget(row.figures, line, 5);
        // The row must be in the hash before refresh() runs, because refresh() looks it up by id
        // and returns when it is not there.
        m_rows.insert(id, row);
        refresh(id);
        ++line;
    }
    // With no destinations the whole widget is hidden instead of leaving an empty strip.
    setVisible(!m_rows.isEmpty());
}

void StreamDesk::toggle(const QString &p_id)
{
    // The recorder is asked, not the button's text, so the click does the right thing even if the
    // label is out of date. The row is not redrawn here; that is left to the recorder's signals.
    if (m_recorder->isRunning(p_id)) {
        qDebug().noquote() << "STREAM: desk stops" << p_id;
        m_recorder->stop(p_id);
        return;
    }
    qDebug().noquote() << "STREAM: desk starts" << p_id;
    QString problem;
    if (!m_recorder->start(p_id, &problem))
        QMessageBox::warning(this, tr("Streaming and Recording"), problem);
}

void StreamDesk::refresh(const QString &p_id)
{
    const auto found = m_rows.constFind(p_id);
    const StreamDestination *destination = m_recorder->destination(p_id);
    // A signal can name a destination that has no row yet, or a row can remain for one that is
    // gone until rebuild() runs. Both are ignored.
    if (found == m_rows.constEnd() || !destination)
        return;
    const Row &row = found.value();
    const bool running = m_recorder->isRunning(p_id);
    const DestinationStatus::Snapshot status = m_recorder->status(p_id);
    // Running and on air are different things. While a stream is connecting, the button can
    // already read "Stop" and the elapsed time show, but the tally stays dark until the state is
    // Live or Recording.
    const bool onAir = status.state == DestinationStatus::Live || status.state == DestinationStatus::Recording;
    row.button->setText(running ? tr("Stop") : tr("Start"));
    row.tally->setText(onAir ? (destination->isNetwork() ? tr("LIVE") : tr("REC")) : QString());
    row.tally->setStyleSheet(onAir ? QStringLiteral("background:#c00000;color:white;font-weight:bold;")
                                   : QStringLiteral("background:#303030;"));
    row.elapsed->setText(running ? elapsedText(status.elapsedMs) : QString());
    QString state = stateText(status.state);
    // The message explains a state that is not on air, for example "Failed: " followed by the
    // reason. On air it is left out.
    if (!status.message.isEmpty() && status.state != DestinationStatus::Live
        && status.state != DestinationStatus::Recording)
        state += QStringLiteral(": ") + status.message;
    row.state->setText(state);
    row.figures->setText(running ? tr("%1 kb/s, %2 dropped").arg(status.bitrateKbps).arg(status.droppedFrames)
                                 : QString());
}

// An unknown id and a destination that is not on air both give an empty text, so the result cannot
// tell them apart.
QString StreamDesk::tallyText(const QString &p_id) const
{
    const auto found = m_rows.constFind(p_id);
    return found == m_rows.constEnd() ? QString() : found->tally->text();
}

// Returns null for an unknown id. The pointer is valid until the next rebuild(), which deletes the
// buttons.
QPushButton *StreamDesk::button(const QString &p_id) const
{
    const auto found = m_rows.constFind(p_id);
    return found == m_rows.constEnd() ? nullptr : found->button;
}
