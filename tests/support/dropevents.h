#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

// Sends a drag enter as the window system would; true when the widget takes the drag.
inline bool deliverDragEnter(QWidget *p_target, const QMimeData *p_data, const QPoint &p_pos,
                             Qt::DropActions p_actions)
{
    QDragEnterEvent enter(p_pos, p_actions, p_data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p_target, &enter);
    return enter.isAccepted();
}

// Delivers a drop as a real drag does: the enter first, which makes the widget
// the drop target, then the drop itself unless the enter was refused. Tells
// whether the widget took the drop.
inline bool deliverDrop(QWidget *p_target, const QMimeData *p_data, const QPoint &p_pos,
                        Qt::DropActions p_actions)
{
    if (!deliverDragEnter(p_target, p_data, p_pos, p_actions))
        return false;
    QDropEvent drop(QPointF(p_pos), p_actions, p_data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p_target, &drop);
    return drop.isAccepted();
}

// Drags rows of one item view onto the end of another, through the source's own
// drag data and a drop on the target's viewport; the event loop then runs once,
// for what the target does after a drop.
inline bool dragRows(QAbstractItemView *p_from, const QList<int> &p_rows, QAbstractItemView *p_to)
{
    QModelIndexList indexes;
    for (int row : p_rows)
        indexes << p_from->model()->index(row, 0);
    QMimeData *data = p_from->model()->mimeData(indexes);
    if (!data)
        return false;
    const QPoint below(p_to->viewport()->width() / 2, p_to->viewport()->height() - 2);
    const bool taken = deliverDrop(p_to->viewport(), data, below, Qt::CopyAction | Qt::MoveAction);
    delete data;
    QCoreApplication::processEvents();
    return taken;
}
