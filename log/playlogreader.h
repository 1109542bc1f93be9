#pragma once

#include "playlogparser.h"
#include "playstatistics.h"

#include <QObject>
#include <QVector>

#include <memory>

class QThread;

// Reads the play log on a worker thread and hands the parsed lines to the GUI
// thread in slices, so a long log never holds up the program on air.
class PlayLogReader : public QObject
{
    Q_OBJECT

public:
    enum StartResult { Started, Missing, OpenFailed };

    // Lines the worker parses before it hands them over.
    static constexpr int ChunkLines = 2000;
    // Lines handed to the GUI thread in one event-loop turn at the most.
    static constexpr int LinesPerTurn = 5000;

    explicit PlayLogReader(QObject *parent = nullptr);
    ~PlayLogReader() override;

    // Stops any read under way and starts reading p_path from its beginning.
    StartResult start(const QString &p_path);
    // Stops the read under way; nothing more is emitted for it.
    void cancel();
    bool isReading() const;

signals:
    // One slice of lines, in file order, and what they add to the statistics.
    void entriesRead(const QVector<PlayLogEntry> &p_entries, const PlayStatistics &p_statistics);
    // The whole file has been handed over; p_skipped lines were blank or broken.
    void finished(qint64 p_lines, qint64 p_skipped);

private:
    struct Chunk;
    struct Shared;

    static void readAll(std::shared_ptr<Shared> p_shared, PlayLogReader *p_reader);
    static void handOver(Shared &p_shared, Chunk &&p_chunk, PlayLogReader *p_reader);
    void drain();

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
};
