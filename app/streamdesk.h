#pragma once

#include <QHash>
#include <QWidget>

class ProgramRecorder;
class QGridLayout;
class QLabel;
class QPushButton;

// The desk's view of the streams and recordings: per destination a start
// and stop button, a REC or LIVE tally with the elapsed time, the bitrate,
// the frames dropped and the connection state.
class StreamDesk : public QWidget
{
    Q_OBJECT

public:
    explicit StreamDesk(ProgramRecorder *p_recorder, QWidget *p_parent = nullptr);

    // The destinations changed: the rows are made anew.
    void rebuild();

    // The tally text of a destination ("REC", "LIVE" or empty), for tests.
    QString tallyText(const QString &p_id) const;
    QPushButton *button(const QString &p_id) const;

private:
    struct Row
    {
        QLabel *name = nullptr;
        QLabel *tally = nullptr;
        QLabel *elapsed = nullptr;
        QLabel *state = nullptr;
        QLabel *figures = nullptr;
        QPushButton *button = nullptr;
    };

    void toggle(const QString &p_id);
    void refresh(const QString &p_id);

    ProgramRecorder *m_recorder;
    QGridLayout *m_grid = nullptr;
    QHash<QString, Row> m_rows;
};
