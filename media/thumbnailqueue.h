#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class ThumbnailGenerator;

// Runs the thumbnail work of every pad on a small pool, so a board of hundreds
// of pads keeps a fixed number of files open and decoding. Answers come back
// on the GUI thread and reach a generator only while it still waits for them.
class ThumbnailQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxInFlight = 4;

    struct Request
    {
        quint64 id = 0;
        QString filePath;
        QSize bound;
        int timeoutMs = 0;
    };

    static ThumbnailQueue *instance();

    void submit(ThumbnailGenerator *p_generator, const Request &p_request);
    // The generator no longer waits for this request; a job not started yet is skipped.
    void forget(quint64 p_id);

    // From worker threads: runs p_call on the GUI thread with the generator
    // still waiting for p_id (nothing when it stopped waiting).
    void post(quint64 p_id, std::function<void(ThumbnailGenerator *)> p_call);
    void jobFinished();

    int pendingJobs() const { return m_pending.load(); }

private:
    explicit ThumbnailQueue(QObject *p_parent);
    ~ThumbnailQueue() override;
    void deliver(quint64 p_id, const std::function<void(ThumbnailGenerator *)> &p_call);

    QThreadPool m_pool;
    QHash<quint64, QPointer<ThumbnailGenerator>> m_waiting;
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> m_cancelFlags;
    std::atomic<int> m_pending{0};
};
