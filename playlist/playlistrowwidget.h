#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// One entry of a playlist list: file name, duration (editable only for
// still pictures, whose time the operator sets) and a remove button.
class PlaylistRowWidget : public QWidget
{
    Q_OBJECT

public:
    PlaylistRowWidget(const QString &p_name, const QString &p_duration, bool p_editableDuration,
                      QWidget *parent = nullptr);

    QString name() const;
    QString durationText() const;
    // The entry on air: a red frame and an "ON AIR" tag, like the pad's tally.
    void setOnAir(bool p_onAir);
    bool isOnAir() const { return m_onAir; }

signals:
    void removeRequested();
    // The text as typed; the designer checks it.
    void durationChanged(QString duration);

private:
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_durationEdit = nullptr;
    QPushButton *m_removeButton = nullptr;
    QLabel *m_onAirTag = nullptr;
    bool m_onAir = false;
};
