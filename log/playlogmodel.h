#pragma once

#include "playlogparser.h"

#include <QAbstractTableModel>
#include <QVector>

// The rows of the log view: every line read, of which only the on-air lines
// (PLAYING, STOPPED, ENDED) are rows unless all lines are asked for. Holding
// the lines in one model keeps a log of a million lines cheap to show.
class PlayLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimestampColumn, TypeColumn, ActionColumn, ColumnCount };

    explicit PlayLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &p_parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &p_parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &p_index, int p_role = Qt::DisplayRole) const override;
    QVariant headerData(int p_section, Qt::Orientation p_orientation, int p_role = Qt::DisplayRole) const override;

    void append(const QVector<PlayLogEntry> &p_entries);
    void clear();

    void setShowAll(bool p_showAll);
    bool showsAll() const;
    // Lines read, shown or not.
    int lineCount() const;

    // The shown rows as tab-separated text, one line each.
    QString rowsAsText() const;

private:
    const PlayLogEntry &entryAt(int p_row) const;

    QVector<PlayLogEntry> m_entries;
    // Indexes into m_entries of the on-air lines.
    QVector<int> m_onAir;
    bool m_showAll = false;
};
