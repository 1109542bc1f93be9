/*
 * Shows the play log in a dialog, either line by line or as statistics per media, and lets the
 * operator reload, clear or copy it. A load starts in loadLog(); the reader then hands batches to
 * appendEntries(), which feeds the model and merges the counts into m_statistics, and
 * finishLoading() brings both views up to date. The statistics table is only a picture of
 * m_statistics and is redrawn as a whole, at a limited rate while batches arrive. Which table is
 * hidden decides what is refreshed and copied.
 */
#include "logmaker.h"

#include "playlog.h"
#include "playlogmodel.h"
#include "playlogreader.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Batches arriving within this time share one rebuild of the statistics table.
constexpr int StatisticsRefreshMs = 250;

void setUpTable(QTableView *p_table)
{
    p_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    p_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_table->setSelectionMode(QAbstractItemView::SingleSelection);
    p_table->setAlternatingRowColors(true);
}

// The layout that the item is added to takes ownership of it.
QSpacerItem *expandingSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

LogMaker::LogMaker(QWidget *parent)
    : QDialog(parent)
{
    // The order matters: the model must exist before buildForm() attaches it to the table, and the
    // connections and tables must exist before loadLog() starts the reader, whose batches go
    // straight into them.
    m_reader = new PlayLogReader(this);
    m_model = new PlayLogModel(this);
    m_statisticsRefresh = new QTimer(this);
    m_statisticsRefresh->setSingleShot(true);
    m_statisticsRefresh->setInterval(StatisticsRefreshMs);
    connect(m_statisticsRefresh, &QTimer::timeout, this, &LogMaker::rebuildStatistics);
    connect(m_reader, &PlayLogReader::entriesRead, this, &LogMaker::appendEntries);
    connect(m_reader, &PlayLogReader::finished, this, &LogMaker::finishLoading);

    buildForm();
    connectButtons();
    qDebug() << "LOGMAKER: opened";
    loadLog();
}

LogMaker::~LogMaker()
{
    // The worker must not outlive the views it fills.
    m_reader->cancel();
}

bool LogMaker::isLoading() const
{
    return m_reader->isReading();
}

void LogMaker::buildForm()
{
    setObjectName(QStringLiteral("LogMaker"));
    resize(900, 500);
    setWindowTitle(tr("LogViewer"));

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(8, 8, 8, 8);

    auto makeButton = [this](const char *p_name, const QString &p_text, QSize p_minimum) {
        auto *button = new QPushButton(p_text, this);
        button->setObjectName(QLatin1String(p_name));
        button->setMinimumSize(p_minimum);
        // Push buttons in a QDialog are auto-default otherwise, and Enter could press one
        // unintentionally.
        button->setAutoDefault(false);
        return button;
    };

    auto *viewLayout = new QHBoxLayout();
    viewLayout->setObjectName(QStringLiteral("viewLayout"));
    m_logViewButton = makeButton("logViewButton", tr("Log"), QSize(100, 32));
    m_logViewButton->setCheckable(true);
    m_logViewButton->setChecked(true);
    m_statisticsViewButton = makeButton("statisticsViewButton", tr("Statistics"), QSize(100, 32));
    m_statisticsViewButton->setCheckable(true);
    m_showHoveredPadsButton = makeButton("showHoveredPadsButton", tr("Show hovered pads"), QSize(150, 32));
    m_showHoveredPadsButton->setCheckable(true);
    viewLayout->addWidget(m_logViewButton);
    viewLayout->addWidget(m_statisticsViewButton);
    viewLayout->addWidget(m_showHoveredPadsButton);
    viewLayout->addItem(expandingSpacer());
    layout->addLayout(viewLayout);

    // Both tables share one place in the layout. Only one is shown at a time, so the visible one
    // gets the whole space.
    buildLogTable();
    buildStatisticsTable();
    layout->addWidget(m_logTable);
    layout->addWidget(m_statisticsTable);

    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    m_clearLogButton = makeButton("clearLogButton", tr("Clear"), QSize(90, 32));
    m_updateLogButton = makeButton("updateLogButton", tr("Update"), QSize(90, 32));
    m_copyLogButton = makeButton("copyLogButton", tr("Copy"), QSize(90, 32));
    m_closeButton = makeButton("closeButton", tr("Close"), QSize(90, 32));
    buttonLayout->addWidget(m_clearLogButton);
    buttonLayout->addWidget(m_updateLogButton);
    buttonLayout->addWidget(m_copyLogButton);
    buttonLayout->addItem(expandingSpacer());
    buttonLayout->addWidget(m_closeButton);
    layout->addLayout(buttonLayout);
}

void LogMaker::buildLogTable()
{
    m_logTable = new QTableView(this);
    m_logTable->setObjectName(QStringLiteral("logTable"));
    setUpTable(m_logTable);
    m_logTable->setModel(m_model);
    QHeaderView *header = m_logTable->horizontalHeader();
    header->setSectionResizeMode(PlayLogModel::TimestampColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(PlayLogModel::TypeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(PlayLogModel::ActionColumn, QHeaderView::Stretch);
    // One row height for all rows, and no row numbers to measure: a long log
    // is never measured row by row.
    m_logTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_logTable->verticalHeader()->hide();
}

void LogMaker::buildStatisticsTable()
{
    m_statisticsTable = new QTableWidget(0, 3, this);
    m_statisticsTable->setObjectName(QStringLiteral("statisticsTable"));
    setUpTable(m_statisticsTable);
    m_statisticsTable->setHorizontalHeaderLabels({tr("Media"), tr("Put in playback"), tr("Played through")});
    QHeaderView *header = m_statisticsTable->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(1, 130);
    header->resizeSection(2, 130);
    // Key order until the operator sorts by another column.
    header->setSortIndicator(0, Qt::AscendingOrder);
    m_statisticsTable->setSortingEnabled(true);
    m_statisticsTable->hide();
}

void LogMaker::connectButtons()
{
    connect(m_logViewButton, &QPushButton::clicked, this, &LogMaker::showLog);
    connect(m_statisticsViewButton, &QPushButton::clicked, this, &LogMaker::showStatistics);
    // toggled passes the new check state, which the slot takes as its argument.
    connect(m_showHoveredPadsButton, &QPushButton::toggled, this, &LogMaker::toggleHoveredPads);
    connect(m_clearLogButton, &QPushButton::clicked, this, &LogMaker::clearLog);
    connect(m_updateLogButton, &QPushButton::clicked, this, &LogMaker::updateLog);
    connect(m_copyLogButton, &QPushButton::clicked, this, &LogMaker::copyLog);
    connect(m_closeButton, &QPushButton::clicked, this, &LogMaker::closeLog);
}

void LogMaker::loadLog()
{
    m_model->clear();
    // Set before the reader starts, so that the first batch already meets the right filter.
    m_model->setShowAll(m_showHoveredPads);
    const QString path = playLogFilePath();
    switch (m_reader->start(path)) {
    case PlayLogReader::Missing:
        qDebug() << "LOGMAKER: no play log yet, the log stays empty";
        return;
    case PlayLogReader::OpenFailed:
        qWarning() << "LOGMAKER: play log cannot be opened" << path;
        QMessageBox::warning(this, tr("LogViewer"), tr("Unable to open log file:\n") + path);
        return;
    case PlayLogReader::Started:
        qDebug() << "LOGMAKER: loading" << path << "all lines shown:" << m_showHoveredPads;
        // The counts are merged batch by batch, so a reload without this would add the same log a
        // second time. It runs after start(), which requires that batches arrive later through the
        // event loop and not from within start().
        m_statistics.clear();
        return;
    }
}

void LogMaker::appendEntries(const QVector<PlayLogEntry> &p_entries, const PlayStatistics &p_statistics)
{
    QScrollBar *scrollBar = m_logTable->verticalScrollBar();
    // Read before appending, because new rows raise the maximum: a bar at 40 of 40 is at the end,
    // but once the maximum is 50 the same value no longer is. A log too short to scroll has 0 for
    // both and counts as being at the end.
    const bool atEnd = scrollBar->value() == scrollBar->maximum();
    m_model->append(p_entries);
    m_statistics.merge(p_statistics);
    // Follow the end of the log unless the operator has scrolled away from it.
    if (atEnd)
        m_logTable->scrollToBottom();
    // A running timer is left alone, since restarting it with each batch would put the refresh off
    // for as long as batches keep coming. Batches at 0, 100 and 200 ms lead to one rebuild at
    // about 250 ms. While the table is hidden nothing is scheduled; showStatistics() catches up.
    if (!m_statisticsTable->isHidden() && !m_statisticsRefresh->isActive())
        m_statisticsRefresh->start();
}

void LogMaker::finishLoading(qint64 p_lines, qint64 p_skipped)
{
    qDebug() << "LOGMAKER: loaded" << m_model->lineCount() << "of" << p_lines << "lines," << p_skipped
             << "skipped," << m_model->rowCount() << "rows shown";
    // The rebuild below covers all batches, so a pending refresh would only repeat it.
    m_statisticsRefresh->stop();
    rebuildStatistics();
    // Unlike appendEntries(), this goes to the end even if the operator has scrolled away.
    m_logTable->scrollToBottom();
    emit logLoaded();
}

void LogMaker::rebuildStatistics()
{
    const QList<PlayStats> records = m_statistics.records();
    // With sorting on, setting a cell in the sorted column can move its row at once, and the
    // remaining cells of that record would land in another row.
    m_statisticsTable->setSortingEnabled(false);
    m_statisticsTable->clearContents();
    m_statisticsTable->setRowCount(int(records.size()));
    for (int row = 0; row < records.size(); ++row) {
        const PlayStats &record = records.at(row);
        m_statisticsTable->setItem(row, 0, new QTableWidgetItem(record.key));
        auto *putInPlayback = new QTableWidgetItem();
        // Stored as a value, not as text, so that the column sorts by number: 9 comes before 10,
        // whereas as text "10" would come first.
        putInPlayback->setData(Qt::DisplayRole, record.putInPlayback);
        m_statisticsTable->setItem(row, 1, putInPlayback);
        auto *playedThrough = new QTableWidgetItem();
        playedThrough->setData(Qt::DisplayRole, record.playedThrough);
        m_statisticsTable->setItem(row, 2, playedThrough);
    }
    // Sorts at once by the column and direction in the header, so the operator's choice survives
    // each rebuild.
    m_statisticsTable->setSortingEnabled(true);
    qDebug() << "LOGMAKER: statistics of" << records.size() << "media";
}

void LogMaker::clearLog()
{
    // No is the default button, so that a hasty Enter keeps the log.
    const auto answer = QMessageBox::question(this, tr("Clear Log"), tr("Do you really want to clear the entire log?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        qDebug() << "LOGMAKER: clearing declined";
        return;
    }
    // Stops a running load first, or lines of the old contents could still arrive after the views
    // are emptied. Declining above leaves the load running.
    m_reader->cancel();
    QFile file(playLogFilePath());
    // Opening with Truncate already empties the file, so nothing is written. The views are cleared
    // only after this succeeds; on failure they keep their rows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning() << "LOGMAKER: cannot clear" << file.fileName() << file.errorString();
        QMessageBox::warning(this, tr("Clear Log"), tr("Unable to clear the log."));
        return;
    }
    file.close();
    m_model->clear();
    m_statistics.clear();
    m_statisticsRefresh->stop();
    m_statisticsTable->setRowCount(0);
    qDebug() << ">>> PLAY LOG CLEARED";
}

void LogMaker::updateLog()
{
    qDebug() << "LOGMAKER: update";
    loadLog();
}

void LogMaker::copyLog()
{
    // isHidden() reflects the chosen view itself, whether or not the dialog is on screen.
    const bool statistics = !m_statisticsTable->isHidden();
    const QString text = statistics ? statisticsAsText() : m_model->rowsAsText();
    QApplication::clipboard()->setText(text);
    qDebug() << "LOGMAKER: copied" << (statistics ? "statistics" : "log") << text.size() << "characters";
}

// Builds tab-separated lines from the table and not from m_statistics, so the copy has the order
// the operator sorted by. The title line is fixed text, independent of the translated headers.
QString LogMaker::statisticsAsText() const
{
    QString text = QStringLiteral("Media\tPut in playback\tPlayed through\n");
    for (int row = 0; row < m_statisticsTable->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_statisticsTable->columnCount(); ++column) {
            const QTableWidgetItem *item = m_statisticsTable->item(row, column);
            // item() returns null for a cell that was never set; an empty string keeps the columns
            // aligned.
            cells << (item ? item->text() : QString());
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void LogMaker::closeLog()
{
    qDebug() << "LOGMAKER: close";
    // Closing only hides the dialog unless Qt::WA_DeleteOnClose is set. A running load is
    // cancelled by the destructor, not here.
    close();
}

void LogMaker::showLog()
{
    // A click on a checkable button flips it, so clicking the view already shown would uncheck it.
    // Setting both buttons here keeps exactly one checked.
    m_logViewButton->setChecked(true);
    m_statisticsViewButton->setChecked(false);
    m_statisticsTable->hide();
    m_logTable->show();
    m_clearLogButton->show();
    m_updateLogButton->show();
    m_showHoveredPadsButton->show();
    qDebug() << "LOGMAKER: log view";
}

void LogMaker::showStatistics()
{
    m_statisticsViewButton->setChecked(true);
    m_logViewButton->setChecked(false);
    m_logTable->hide();
    m_clearLogButton->hide();
    m_updateLogButton->hide();
    m_showHoveredPadsButton->hide();
    // The table may lag behind m_statistics, because batches do not refresh it while it is hidden.
    rebuildStatistics();
    m_statisticsTable->show();
    qDebug() << "LOGMAKER: statistics view";
}

void LogMaker::toggleHoveredPads(bool show)
{
    qDebug() << "LOGMAKER: all lines shown:" << show;
    // Stored first, since loadLog() passes the member on to the model. The change takes effect by
    // reading the file again.
    m_showHoveredPads = show;
    loadLog();
}
