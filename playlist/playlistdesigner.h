#pragma once

#include "cartwall/soundboard.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class PlaylistRowWidget;
class QListWidget;
class QListWidgetItem;
struct PlaylistDesignerForm;

// The dialog in which an operator builds a board's playlists (up to three)
// by dragging its pads into ordered lists. It edits a copy and hands it to
// the board only on OK.
class PlaylistDesigner : public QDialog
{
    Q_OBJECT

public:
    // Item data roles of the list items.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int ColumnRole = Qt::UserRole + 2;
    static constexpr int DurationRole = Qt::UserRole + 3;
    static constexpr qint64 DefaultEntryMs = 5000;
    static constexpr int SliderMaximumMs = 2000;

    struct AvailableTrack
    {
        QString path;
        int row = 0;
        int column = 0;
    };

    PlaylistDesigner(SoundBoard *p_soundBoard, QWidget *parent = nullptr);
    ~PlaylistDesigner() override;

    // "%1:%2.%3": minutes (not limited to 59), seconds, hundredths.
    static QString formatDuration(qint64 p_ms);
    // Minutes, seconds 0-59 and hundredths 0-99; false for anything else.
    static bool parseDuration(const QString &p_text, qint64 *p_ms);

public slots:
    void crossfadeSliderValueChanged(int value);
    void on_buttonOK_clicked();
    void on_buttonCancel_clicked();
    void addPlaylist();
    void clearPlaylist1();
    void deletePlaylist(int playlistIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *playlistList(int p_index) const;
    int indexOfList(const QListWidget *p_list) const;
    void setupDropList(QListWidget *p_list);
    void buildAvailableTracks();
    void fillAvailableList(QListWidget *p_list);
    void restoreFromBoard();
    void restoreList(int p_index);
    void refreshRows();
    void addRowWidget(QListWidget *p_list, QListWidgetItem *p_item);
    qint64 entryDurationMs(const QListWidgetItem *p_item) const;
    void updateDuration(int p_index);
    void updateAllDurations();
    void showPanel(int p_index);
    void removeRow(QListWidget *p_list, QListWidgetItem *p_item);
    void setRowDuration(QListWidget *p_list, QListWidgetItem *p_item, const QString &p_text);
    PlaylistEntry entryFromItem(QListWidgetItem *p_item, int p_position);
    void collect();
    bool confirm(const QString &p_title, const QString &p_text);
    pad *padOf(const QListWidgetItem *p_item) const;
    bool padEmptied(const QListWidgetItem *p_item) const;
    void setSliderValue(int p_index, int p_value);
    void moveSettings(int p_from, int p_to);
    void resetSettings(int p_index);
    void showKeptPlaylists();
    void markOnAir(pad *p_owner, const QString &p_path);
    void clearOnAir();
    void markEntryOnAirNow();
    PlaylistRowWidget *rowWidget(QListWidget *p_list, int p_row) const;

    std::unique_ptr<PlaylistDesignerForm> ui;
    QPointer<SoundBoard> m_soundBoard;
    QList<AvailableTrack> m_availableTracks;
    QList<BoardPlaylist> m_playlists;
    // Per shown slot: its loop and key came from the board's playlist (they
    // move with it); a slot filled here takes its loop from its pads.
    QList<bool> m_settingsFromBoard;
    // The board's playlists beyond the shown three, handed back unchanged.
    QList<BoardPlaylist> m_keptPlaylists;
    QLabel *m_keptNote = nullptr;
    QList<QListWidget *> m_playlistLists;
    int m_playlistCount = 1;
    // The row marked on air last, kept past its end so that a file listed
    // twice is found at its next place.
    QPointer<QListWidget> m_onAirList;
    int m_onAirRow = -1;
    bool m_confirming = false;
};
