#pragma once

#include <QListWidget>

// A playlist's entries. Its drags also carry the playlist-remove format, so
// dropping an entry on a pad takes that pad out of the playlists.
class PlaylistListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit PlaylistListWidget(QWidget *parent = nullptr);

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
};
