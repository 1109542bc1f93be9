#pragma once

#include <QObject>
#include <QPointer>

class SoundBoard;

// Copies one board's grid and pads into another a few pads per event-loop
// turn, so a clone of a full board never holds the desk: each turn stops
// after its time budget, once at least one pad was copied.
class BoardCloner : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 SliceBudgetMs = 15;

    BoardCloner(SoundBoard *p_source, SoundBoard *p_clone, QObject *p_parent = nullptr);

    void start();

signals:
    // The clone holds every pad of the source (or one of the boards went away).
    void finished(SoundBoard *clone);

private:
    void copySlice();
    void copyPad(int p_row, int p_column);
    void finish();

    QPointer<SoundBoard> m_source;
    QPointer<SoundBoard> m_clone;
    int m_rows = 0;
    int m_columns = 0;
    int m_next = 0;   // row-major index of the next pad to copy
};
