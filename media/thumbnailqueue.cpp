/*
 * Keeps the books of the thumbnail jobs and brings their answers back to the queue's thread.
 * Submitting records the waiting generator and the job's shared state under the request id, then
 * starts the job on the pool. Workers reach the queue only through the link, whose pointer is
 * cleared first at shutdown. A timer runs while jobs exist and gives up those that overstay; the
 * books are otherwise touched only on the queue's thread and need no lock.
 */
#include "thumbnailqueue.h"

#include "base/threadrole.h"
#include "thumbnailgenerator.h"
#include "thumbnailjob.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Idle pool threads go away soon: between loads nothing should stay behind.
constexpr int ThreadExpiryMs = 2000;
constexpr int WatchdogIntervalMs = 500;
// At exit, jobs told to stop get this long before the pool is left behind.
constexpr int ExitWaitMs = 3000;
} // namespace

void ThumbnailQueue::Link::post(std::function<void(ThumbnailQueue *)> p_call)
{
    // Held across the posting, so the destructor cannot clear the pointer between the check and
    // the use of the queue.
    std::lock_guard<std::mutex> lock(mutex);
    if (!queue)
        return;
    ThumbnailQueue *target = queue;
    ThreadRole::post(target, [target, call = std::move(p_call)] { call(target); });
}

ThumbnailQueue::ThumbnailQueue(QObject *p_parent)
    : QObject(p_parent)
    , m_pool(new QThreadPool)
    , m_watchdog(new QTimer(this))
    , m_link(std::make_shared<Link>())
{
    m_link->queue = this;
    m_pool->setMaxThreadCount(MaxInFlight);
    m_pool->setExpiryTimeout(ThreadExpiryMs);
    m_watchdog->setInterval(WatchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &ThumbnailQueue::checkDeadlines);
}

ThumbnailQueue::~ThumbnailQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->queue = nullptr;
    }
    for (const auto &job : std::as_const(m_jobs))
        job->cancelled = true;
    m_pool->clear();
    // With no job given up, the wait has no limit, as cancelled jobs are expected to return.
    // Otherwise it ends after ExitWaitMs and the pool, which has no parent, is not deleted: its
    // destructor would wait for the blocked threads.
    if (m_abandoned == 0 || m_pool->waitForDone(ExitWaitMs)) {
        m_pool->waitForDone();
        delete m_pool;
        return;
    }
    // A thread blocked in a read would keep the process from ending: leave it.
    qWarning() << "[THUMBNAIL] leaving" << m_abandoned << "reads that do not return";
}

ThumbnailQueue *ThumbnailQueue::instance()
{
    static QPointer<ThumbnailQueue> queue;
    if (!queue)
        queue = new ThumbnailQueue(QCoreApplication::instance());
    return queue;
}

qint64 ThumbnailQueue::nowMs()
{
    // Started once by the first caller, so workers and watchdog measure from the same zero.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void ThumbnailQueue::submit(ThumbnailGenerator *p_generator, const Request &p_request)
{
    auto job = std::make_shared<JobState>();
    job->request = p_request;
    m_waiting.insert(p_request.id, p_generator);
    m_jobs.insert(p_request.id, job);
    ++m_pending;
    qDebug() << "[THUMBNAIL] queued" << p_request.id << p_request.filePath << "pending =" << m_pending;
    if (!m_watchdog->isActive())
        m_watchdog->start();
    auto *runnable = new ThumbnailJob(m_link, std::move(job));
    ThreadRole::handOver(runnable);
    m_pool->start(runnable);
}

void ThumbnailQueue::setAbandonGrace(int p_ms)
{
    m_abandonGraceMs = p_ms;
    // The interval follows a short grace: 50 gives 50 ms, 0 gives 10 ms, and 3000 stays at 500 ms.
    m_watchdog->setInterval(std::clamp(p_ms, 10, WatchdogIntervalMs));
}

void ThumbnailQueue::forget(quint64 p_id)
{
    m_waiting.remove(p_id);
    // The job stays in m_jobs until its thread returns, so the watchdog still covers it.
    if (const auto job = m_jobs.value(p_id))
        job->cancelled = true;
}

void ThumbnailQueue::post(const std::shared_ptr<Link> &p_link, quint64 p_id,
                          std::function<void(ThumbnailGenerator *)> p_call)
{
    p_link->post([p_id, call = std::move(p_call)](ThumbnailQueue *p_queue) { p_queue->deliver(p_id, call); });
}

void ThumbnailQueue::deliver(quint64 p_id, const std::function<void(ThumbnailGenerator *)> &p_call)
{
    // An unknown id gives a null pointer, as does a generator deleted meanwhile, and the answer is
    // dropped.
    const QPointer<ThumbnailGenerator> generator = m_waiting.value(p_id);
    if (generator)
        p_call(generator);
}

void ThumbnailQueue::jobFinished(quint64 p_id)
{
    const auto job = m_jobs.take(p_id);
    // Balances the releaseThread() of abandon(); without it the pool would keep one thread too
    // many.
    if (job && job->abandoned) {
        // Its thread counts against the pool again.
        m_pool->reserveThread();
        --m_abandoned;
        qDebug() << "[THUMBNAIL] given-up job came back" << p_id << job->request.filePath;
    }
    if (m_jobs.isEmpty())
        m_watchdog->stop();
    if (--m_pending > 0)
        return;
#ifdef __GLIBC__
    // Decoders free tens of megabytes each; give them back once the queue is empty.
    malloc_trim(0);
#endif
}

void ThumbnailQueue::checkDeadlines()
{
    const qint64 now = nowMs();
    for (const auto &job : std::as_const(m_jobs)) {
        const qint64 started = job->startedMs.load();
        // A job still waiting has -1 and is skipped, and one given up is not released twice. With
        // a deadline of 10000 ms and a grace of 2000 ms, a job is given up at the first check
        // later than 12000 ms after its start.
        if (!job->abandoned && started >= 0 && now - started > job->request.timeoutMs + m_abandonGraceMs)
            abandon(*job);
    }
}

void ThumbnailQueue::abandon(JobState &p_job)
{
    p_job.abandoned = true;
    p_job.cancelled = true;
    ++m_abandoned;
    // The blocked thread stops counting, so the next job can start.
    m_pool->releaseThread();
    qWarning() << "[THUMBNAIL] giving up on" << p_job.request.filePath << "after"
               << p_job.request.timeoutMs + m_abandonGraceMs << "ms: its reads do not return";
    deliver(p_job.request.id, [](ThumbnailGenerator *p_generator) {
        p_generator->fail(ThumbnailGenerator::tr("Unable to decode video"));
    });
}
