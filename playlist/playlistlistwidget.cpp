/*
 * Extends the drags of a playlist's list widget with one more data format and logs each drag.
 */
#include "playlist/playlistlistwidget.h"

#include "cartwall/pad.h"

#include <QDebug>
#include <QMimeData>

PlaylistListWidget::PlaylistListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

QMimeData *PlaylistListWidget::mimeData(const QList<QListWidgetItem *> &items) const
{
    qDebug() << "PLAYLIST mimeData() called" << "items =" << items.size();
    // The base class's data is kept and only added to, so ordinary list drops still find their
    // format. It may be null when there is nothing to drag, hence the check.
    QMimeData *data = QListWidget::mimeData(items);
    if (data)
        data->setData(QLatin1String(pad::PlaylistRemoveMimeType), QByteArray("1"));
    qDebug() << "PLAYLIST MIME FORMATS =" << (data ? data->formats() : QStringList());
    return data;
}

void PlaylistListWidget::startDrag(Qt::DropActions supportedActions)
{
    qDebug() << "PLAYLIST startDrag actions =" << supportedActions;
    QListWidget::startDrag(supportedActions);
}
