/*
 * Parses the play log on a worker thread and passes the result to the reader's own thread through
 * a queue guarded by a mutex. start() opens the file and launches readAll(), which fills chunks
 * and queues them with handOver(); drain() then takes them out, emits a slice and schedules itself
 * again while chunks remain. Each read has its own Shared object, held by both sides, so a late
 * drain() can tell that its read is over. cancel() ends a read both on request and after the last
 * slice.
 */
#include "playlogreader.h"

#include "base/threadrole.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

struct PlayLogReader::Chunk
{
    QVector<PlayLogEntry> entries;
    PlayStatistics statistics;
};

// What the worker and the GUI thread share for one read.
struct PlayLogReader::Shared
{
    QFile file;
    std::atomic_bool cancelled{false};
    QMutex mutex;
    QQueue<Chunk> chunks;
    // Guarded by the mutex, like chunks, lines and skipped; the two totals are set only at the end
    // of the read.
    bool done = false;
    qint64 lines = 0;
    qint64 skipped = 0;
};

PlayLogReader::PlayLogReader(QObject *parent)
    : QObject(parent)
{
}

PlayLogReader::~PlayLogReader()
{
    cancel();
}

PlayLogReader::StartResult PlayLogReader::start(const QString &p_path)
{
    // The previous read is stopped first, so it is gone even when this call returns Missing or
    // OpenFailed.
    cancel();
    if (!QFile::exists(p_path)) {
        qDebug() << "LOGREADER: no play log at" << p_path;
        return Missing;
    }
    auto shared = std::make_shared<Shared>();
    shared->file.setFileName(p_path);
    if (!shared->file.open(QIODevice::ReadOnly)) {
        qWarning() << "LOGREADER: cannot open" << p_path << shared->file.errorString();
        return OpenFailed;
    }
    qDebug() << "LOGREADER: reading" << p_path << shared->file.size() << "bytes";
    m_shared = shared;
    m_thread = QThread::create(&PlayLogReader::readAll, shared, this);
    m_thread->setObjectName(QStringLiteral("PlayLogReader"));
    m_thread->start(QThread::LowPriority);
    return Started;
}

void PlayLogReader::cancel()
{
    if (!m_thread)
        return;
    qDebug() << "LOGREADER: read stopped";
    m_shared->cancelled = true;
    // Deleting a running QThread is fatal, so the caller blocks here until the worker has noticed
    // the flag, which it checks once per line.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Drops chunks not yet emitted and makes a drain() still pending for this read return at once.
    m_shared.reset();
}

bool PlayLogReader::isReading() const
{
    return m_thread != nullptr;
}

void PlayLogReader::readAll(std::shared_ptr<Shared> p_shared, PlayLogReader *p_reader)
{
    Chunk chunk;
    PlayLogEntry entry;
    qint64 lines = 0;
    qint64 skipped = 0;
    while (!p_shared->cancelled && !p_shared->file.atEnd()) {
        QByteArray bytes = p_shared->file.readLine();
        // The file is opened without text translation, so a line may end in CR LF and both
        // characters must go.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        ++lines;
        // Broken lines are passed over: one bad line never ends the reading.
        if (!PlayLogParser::parseLine(QString::fromUtf8(bytes), &entry)) {
            ++skipped;
            continue;
        }
        chunk.statistics.count(entry.action);
        chunk.entries.append(std::move(entry));
        entry = PlayLogEntry();
        if (chunk.entries.size() >= ChunkLines)
            handOver(*p_shared, std::exchange(chunk, Chunk()), p_reader);
    }
    // The last, partly filled chunk and the done flag are published under one lock, so drain()
    // cannot see the end without the remaining lines.
    QMutexLocker lock(&p_shared->mutex);
    if (!chunk.entries.isEmpty())
        p_shared->chunks.enqueue(std::move(chunk));
    p_shared->lines = lines;
    p_shared->skipped = skipped;
    p_shared->done = true;
    lock.unlock();
    ThreadRole::post(p_reader, [p_reader] { p_reader->drain(); });
}

void PlayLogReader::handOver(Shared &p_shared, Chunk &&p_chunk, PlayLogReader *p_reader)
{
    QMutexLocker lock(&p_shared.mutex);
    const bool wasEmpty = p_shared.chunks.isEmpty();
    p_shared.chunks.enqueue(std::move(p_chunk));
    lock.unlock();
    // One pending hand-over at a time; the GUI thread asks again while chunks remain.
    if (wasEmpty)
        ThreadRole::post(p_reader, [p_reader] { p_reader->drain(); });
}

void PlayLogReader::drain()
{
    // Keeps this read's Shared alive through the emit, so a new read cannot reuse its address and
    // pass the comparison below.
    const std::shared_ptr<Shared> current = m_shared;
    if (!current)
        return;
    Chunk slice;
    QMutexLocker lock(&m_shared->mutex);
    // Whole chunks are taken while the slice is below LinesPerTurn: full chunks of 2000 bring it
    // to 2000, 4000, then 6000 lines, where it stops.
    while (!m_shared->chunks.isEmpty() && slice.entries.size() < LinesPerTurn) {
        Chunk chunk = m_shared->chunks.dequeue();
        slice.entries.append(std::move(chunk.entries));
        slice.statistics.merge(chunk.statistics);
    }
    const bool more = !m_shared->chunks.isEmpty();
    const bool done = m_shared->done && !more;
    const qint64 lines = m_shared->lines;
    const qint64 skipped = m_shared->skipped;
    // Released before emitting, so the worker can go on queueing and a receiver may call cancel()
    // without a deadlock.
    lock.unlock();

    if (!slice.entries.isEmpty())
        emit entriesRead(slice.entries, slice.statistics);
    // A receiver may have stopped or restarted the reading meanwhile.
    if (m_shared != current)
        return;
    if (more) {
        QTimer::singleShot(0, this, &PlayLogReader::drain);
        return;
    }
    if (!done)
        return;
    // Joins the ended worker before the signal, so isReading() is already false and a receiver may
    // start a new read.
    cancel();
    qDebug() << "LOGREADER: finished" << lines << "lines," << skipped << "skipped";
    emit finished(lines, skipped);
}
