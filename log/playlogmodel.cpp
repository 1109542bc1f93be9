/*
 * Serves log lines to table views, either all of them or just the on-air ones, from a single
 * stored list. m_onAir holds positions in m_entries; append grows the two together and clear
 * empties both. Switching m_showAll moves no lines, it only changes how entryAt translates a row.
 * Display and copying both go through entryAt, so the copied text matches the rows on show.
 */
#include "playlogmodel.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace {
// A cell copied as one line of text: line breaks in it are written as the log writes them.
QString copiedCell(const QString &p_text)
{
    // Backslashes are not doubled here, unlike in escapePlayLogText, so a path is copied as it
    // reads in the table.
    if (!p_text.contains(QLatin1Char('\n')) && !p_text.contains(QLatin1Char('\r')))
        return p_text;
    QString text = p_text;
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}
// Frees the lines of a cleared log on a pool thread: a million lines take
// longer to free than the GUI thread may stand still.
class EntryDisposal : public QRunnable
{
public:
    explicit EntryDisposal(QVector<PlayLogEntry> &&p_entries)
        : m_entries(std::move(p_entries))
    {
    }
    // The lines are released inside run(), on the pool thread. The pool then deletes the runnable
    // itself, as QRunnable does by default.
    void run() override { m_entries = QVector<PlayLogEntry>(); }

private:
    QVector<PlayLogEntry> m_entries;
};
} // namespace

PlayLogModel::PlayLogModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int PlayLogModel::rowCount(const QModelIndex &p_parent) const
{
    // Table cells have no children, so a valid parent has no rows.
    if (p_parent.isValid())
        return 0;
    return m_showAll ? int(m_entries.size()) : int(m_onAir.size());
}

int PlayLogModel::columnCount(const QModelIndex &p_parent) const
{
    return p_parent.isValid() ? 0 : ColumnCount;
}

QVariant PlayLogModel::data(const QModelIndex &p_index, int p_role) const
{
    // An index kept from before a clear or a change of view can lie past the last row, and entryAt
    // does no check of its own.
    if (!p_index.isValid() || p_index.row() >= rowCount())
        return QVariant();
    const PlayLogEntry &entry = entryAt(p_index.row());
    if (p_role == Qt::ForegroundRole) {
        const QColor colour = PlayLogParser::colourOf(entry.tone);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    if (p_role != Qt::DisplayRole)
        return QVariant();
    switch (p_index.column()) {
    case TimestampColumn:
        return entry.timestamp;
    case TypeColumn:
        return entry.type;
    case ActionColumn:
        return entry.action;
    default:
        return QVariant();
    }
}

QVariant PlayLogModel::headerData(int p_section, Qt::Orientation p_orientation, int p_role) const
{
    // The base class supplies the row numbers of the vertical header.
    if (p_orientation != Qt::Horizontal || p_role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(p_section, p_orientation, p_role);
    switch (p_section) {
    case TimestampColumn:
        return QCoreApplication::translate("LogMaker", "Timestamp");
    case TypeColumn:
        return QCoreApplication::translate("LogMaker", "Type");
    case ActionColumn:
        return QCoreApplication::translate("LogMaker", "Action");
    default:
        return QVariant();
    }
}

void PlayLogModel::append(const QVector<PlayLogEntry> &p_entries)
{
    if (p_entries.isEmpty())
        return;
    // The on-air positions are collected first because beginInsertRows needs the number of new
    // rows before the data changes. With 10 lines held and a batch whose first and third lines are
    // on air, they are 10 and 12.
    QVector<int> onAir;
    for (int i = 0; i < p_entries.size(); ++i) {
        if (p_entries.at(i).onAir)
            onAir.append(int(m_entries.size()) + i);
    }
    const int added = m_showAll ? int(p_entries.size()) : int(onAir.size());
    const int first = rowCount();
    // A batch without on-air lines may add no visible row, and an empty range must not be
    // announced. Its lines are still stored, ready for a switch to all lines.
    if (added > 0)
        beginInsertRows(QModelIndex(), first, first + added - 1);
    m_entries.append(p_entries);
    m_onAir.append(onAir);
    if (added > 0)
        endInsertRows();
}

void PlayLogModel::clear()
{
    beginResetModel();
    // The exchange leaves m_entries empty at once, so the model is consistent before the old lines
    // have been freed.
    if (!m_entries.isEmpty())
        QThreadPool::globalInstance()->start(new EntryDisposal(std::exchange(m_entries, QVector<PlayLogEntry>())));
    m_onAir.clear();
    endResetModel();
}

void PlayLogModel::setShowAll(bool p_showAll)
{
    if (p_showAll == m_showAll)
        return;
    // A full reset is needed because the same row number now stands for a different line.
    beginResetModel();
    m_showAll = p_showAll;
    endResetModel();
}

bool PlayLogModel::showsAll() const
{
    return m_showAll;
}

int PlayLogModel::lineCount() const
{
    return int(m_entries.size());
}

QString PlayLogModel::rowsAsText() const
{
    const int rows = rowCount();
    // The first pass adds up the lengths, with 3 for the two tabs and the line feed of each row,
    // so the text is normally built in one allocation. Escaped line breaks can make it slightly
    // longer.
    qsizetype length = 0;
    for (int row = 0; row < rows; ++row) {
        const PlayLogEntry &entry = entryAt(row);
        length += entry.timestamp.size() + entry.type.size() + entry.action.size() + 3;
    }
    QString text;
    text.reserve(length);
    for (int row = 0; row < rows; ++row) {
        const PlayLogEntry &entry = entryAt(row);
        text.append(copiedCell(entry.timestamp)).append(QLatin1Char('\t'));
        text.append(copiedCell(entry.type)).append(QLatin1Char('\t'));
        text.append(copiedCell(entry.action)).append(QLatin1Char('\n'));
    }
    return text;
}

const PlayLogEntry &PlayLogModel::entryAt(int p_row) const
{
    // With m_onAir holding 10 and 12, row 1 of the on-air view is entry 12. The row must be below
    // rowCount().
    return m_showAll ? m_entries.at(p_row) : m_entries.at(m_onAir.at(p_row));
}
