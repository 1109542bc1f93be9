#pragma once

#include "playlogparser.h"
#include "playstatistics.h"

#include <QDialog>

class PlayLogModel;
class PlayLogReader;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

// The operator's window onto the play log: a colour-coded table of the lines
// and play statistics per media item. The file is read off the GUI thread and
// the views fill as the lines arrive.
class LogMaker : public QDialog
{
    Q_OBJECT

public:
    explicit LogMaker(QWidget *parent = nullptr);
    ~LogMaker() override;

    // True while the file is still being read.
    bool isLoading() const;

signals:
    // Every line of the file is in the views.
    void logLoaded();

public slots:
    void clearLog();
    void updateLog();
    void copyLog();
    void closeLog();
    void showLog();
    void showStatistics();
    void toggleHoveredPads(bool show);

private:
    void buildForm();
    void buildLogTable();
    void buildStatisticsTable();
    void connectButtons();
    void loadLog();
    void appendEntries(const QVector<PlayLogEntry> &p_entries, const PlayStatistics &p_statistics);
    void finishLoading(qint64 p_lines, qint64 p_skipped);
    void rebuildStatistics();
    QString statisticsAsText() const;

    bool m_showHoveredPads = false;

    PlayLogReader *m_reader = nullptr;
    PlayLogModel *m_model = nullptr;
    PlayStatistics m_statistics;
    // Refreshes the statistics now and then while a long log is read.
    QTimer *m_statisticsRefresh = nullptr;

    QPushButton *m_logViewButton = nullptr;
    QPushButton *m_statisticsViewButton = nullptr;
    QPushButton *m_showHoveredPadsButton = nullptr;
    QTableView *m_logTable = nullptr;
    QTableWidget *m_statisticsTable = nullptr;
    QPushButton *m_clearLogButton = nullptr;
    QPushButton *m_updateLogButton = nullptr;
    QPushButton *m_copyLogButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
