#pragma once

#include <QObject>
#include <QPointer>

class SoundBoard;

// Copies one board's grid and pads into another one step per event-loop
// turn, so a clone of a full board never holds the desk: a step makes one
// pad ahead of its row, places a row of pads made before, or copies one pad.
// A pad not copied yet is empty and keyless, so nothing on the clone fires
// other content than the source's.
class BoardCloner : public QObject
{
    Q_OBJECT

public:
    BoardCloner(SoundBoard *p_source, SoundBoard *p_clone, QObject *p_parent = nullptr);

    void start();

signals:
    // The clone holds every pad of the source (or one of the boards went away).
    void finished(SoundBoard *clone);

private:
    void step();
    // One piece of work toward the next pad: false once every pad is copied.
    bool advance();
    void copyPad(int p_row, int p_column);
    void finish();

    QPointer<SoundBoard> m_source;
    QPointer<SoundBoard> m_clone;
    int m_rows = 0;
    int m_columns = 0;
    int m_next = 0;   // row-major index of the next pad to copy
};
