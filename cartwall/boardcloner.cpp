/*
 * Copies a board through a chain of zero-delay timers: step() does one piece of work through
 * advance() and schedules the next, until m_next has passed the last cell. The grid size is read
 * once, at construction, so rows added to the source later are not copied. The object deletes
 * itself after finished(), so a caller must not keep a plain pointer to it.
 */
#include "cartwall/boardcloner.h"

#include "cartwall/pad.h"
#include "cartwall/soundboard.h"

#include <QDebug>
#include <QTimer>

BoardCloner::BoardCloner(SoundBoard *p_source, SoundBoard *p_clone, QObject *p_parent)
    : QObject(p_parent), m_source(p_source), m_clone(p_clone)
{
    if (p_source) {
        m_rows = p_source->rowCount();
        m_columns = p_source->columnCount();
    }
}

void BoardCloner::start()
{
    qDebug() << ">>> BOARD CLONE STARTED:" << "grid =" << m_rows << "x" << m_columns;
    QTimer::singleShot(0, this, &BoardCloner::step);
}

void BoardCloner::step()
{
    if (!m_source || !m_clone) {
        qWarning() << ">>> BOARD CLONE ABANDONED: a board went away" << "pads copied =" << m_next;
        finish();
        return;
    }
    if (advance()) {
        QTimer::singleShot(0, this, &BoardCloner::step);
        return;
    }
    qDebug() << ">>> BOARD CLONE FINISHED:" << "pads =" << m_rows * m_columns;
    finish();
}

bool BoardCloner::advance()
{
    // An empty grid leaves here, so the division by m_columns below is not reached with zero.
    if (m_next >= m_rows * m_columns)
        return false;
    // With 4 columns, m_next = 6 gives row 1, and column 2 at the copy below.
    const int row = m_next / m_columns;
    // A row is placed once its pads are made: rows are the grid's unit of growth.
    if (m_clone->padsMissingFor(row + 1, m_columns) > 0) {
        m_clone->prepareSparePad();
        return true;
    }
    if (m_clone->rowCount() < row + 1 || m_clone->columnCount() < m_columns) {
        m_clone->ensureGridSize(row + 1, m_columns);
        return true;
    }
    copyPad(row, m_next % m_columns);
    ++m_next;
    return m_next < m_rows * m_columns;
}

void BoardCloner::copyPad(int p_row, int p_column)
{
    pad *from = m_source->padAt(p_row, p_column);
    pad *to = m_clone->padAt(p_row, p_column);
    if (!from || !to)
        return;
    if (!from->filePath().isEmpty())
        to->setMedia(from->filePath());
    to->setColor(from->color());
    to->setCueSettings(from->cueSettings());
    to->setLoopEnabled(from->isLoopEnabled());
    if (from->shortcutKey() != Qt::Key_unknown)
        to->setShortcutKey(from->shortcutKey());
}

void BoardCloner::finish()
{
    // The pointer sent is null when the clone itself went away.
    emit finished(m_clone);
    deleteLater();
}
