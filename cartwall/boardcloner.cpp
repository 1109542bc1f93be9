#include "cartwall/boardcloner.h"

#include "cartwall/pad.h"
#include "cartwall/soundboard.h"

#include <QDebug>
#include <QElapsedTimer>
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
    QTimer::singleShot(0, this, &BoardCloner::copySlice);
}

void BoardCloner::copySlice()
{
    if (!m_source || !m_clone) {
        qWarning() << ">>> BOARD CLONE ABANDONED: a board went away" << "pads copied =" << m_next;
        finish();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const int total = m_rows * m_columns;
    while (m_next < total) {
        const int row = m_next / m_columns;
        const int column = m_next % m_columns;
        // A new row is made when its first pad is due: rows are the grid's unit of growth.
        m_clone->ensureGridSize(row + 1, m_columns);
        copyPad(row, column);
        ++m_next;
        if (slice.elapsed() >= SliceBudgetMs)
            break;
    }
    if (m_next < total) {
        QTimer::singleShot(0, this, &BoardCloner::copySlice);
        return;
    }
    qDebug() << ">>> BOARD CLONE FINISHED:" << "pads =" << total;
    finish();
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
    to->setLoopEnabled(from->isLoopEnabled());
    if (from->shortcutKey() != Qt::Key_unknown)
        to->setShortcutKey(from->shortcutKey());
}

void BoardCloner::finish()
{
    emit finished(m_clone);
    deleteLater();
}
