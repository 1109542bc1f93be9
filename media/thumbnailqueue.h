#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;
class QTimer;
class ThumbnailGenerator;

// Runs the thumbnail work of every pad on a small pool, so a board of hundreds
// of pads keeps a fixed number of files open and decoding. Answers come back
// on the GUI thread and reach a generator only while it still waits for them.
// A job whose file stops answering (a read blocked in the kernel, which no
// deadline interrupts) is given up: its request fails and its thread no longer
// counts against the pool, so neither its pad nor any other waits for it.
class ThumbnailQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxInFlight = 4;
    // A job still running this long past its own deadline is given up.
    static constexpr int AbandonGraceMs = 2000;

    struct Request
    {
        quint64 id = 0;
        QString filePath;
        QSize bound;
        int timeoutMs = 0;
    };

    // What a job shares with the queue; lives as long as either needs it.
    struct JobState
    {
        Request request;
        std::atomic<bool> cancelled{false};
        // Milliseconds on the queue's clock when the job began (-1: not yet).
        std::atomic<qint64> startedMs{-1};
        bool abandoned = false; // GUI thread only
    };

    // The way back from the workers; cut when the queue goes.
    struct Link
    {
        std::mutex mutex;
        ThumbnailQueue *queue = nullptr;
        // Runs p_call on the queue's thread, unless the queue is gone.
        void post(std::function<void(ThumbnailQueue *)> p_call);
    };

    static ThumbnailQueue *instance();

    void submit(ThumbnailGenerator *p_generator, const Request &p_request);
    // The generator no longer waits for this request; a job not started yet is skipped.
    void forget(quint64 p_id);

    // From worker threads: runs p_call on the GUI thread with the generator
    // still waiting for p_id (nothing when it stopped waiting).
    static void post(const std::shared_ptr<Link> &p_link, quint64 p_id,
                     std::function<void(ThumbnailGenerator *)> p_call);
    // Milliseconds on the clock that job start times are read from.
    static qint64 nowMs();

    // The grace from now on (AbandonGraceMs unless set); deadlines are
    // checked at least as often.
    void setAbandonGrace(int p_ms);
    int abandonGraceMs() const { return m_abandonGraceMs; }

    int pendingJobs() const { return m_pending; }
    // Jobs given up whose threads have not come back yet.
    int abandonedJobs() const { return m_abandoned; }

private:
    friend class ThumbnailJob;

    explicit ThumbnailQueue(QObject *p_parent);
    ~ThumbnailQueue() override;
    void deliver(quint64 p_id, const std::function<void(ThumbnailGenerator *)> &p_call);
    void jobFinished(quint64 p_id);
    void checkDeadlines();
    void abandon(JobState &p_job);

    QThreadPool *m_pool;
    QTimer *m_watchdog;
    std::shared_ptr<Link> m_link;
    QHash<quint64, QPointer<ThumbnailGenerator>> m_waiting;
    // Every job submitted whose thread has not finished it yet.
    QHash<quint64, std::shared_ptr<JobState>> m_jobs;
    int m_abandonGraceMs = AbandonGraceMs;
    int m_pending = 0;
    int m_abandoned = 0;
};
