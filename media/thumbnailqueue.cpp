#include "thumbnailqueue.h"

#include "thumbnailgenerator.h"
#include "thumbnailjob.h"

#include <QCoreApplication>
#include <QDebug>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Idle pool threads go away soon: between loads nothing should stay behind.
constexpr int ThreadExpiryMs = 2000;
} // namespace

ThumbnailQueue::ThumbnailQueue(QObject *p_parent)
    : QObject(p_parent)
{
    m_pool.setMaxThreadCount(MaxInFlight);
    m_pool.setExpiryTimeout(ThreadExpiryMs);
}

ThumbnailQueue::~ThumbnailQueue()
{
    for (const auto &flag : std::as_const(m_cancelFlags))
        flag->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

ThumbnailQueue *ThumbnailQueue::instance()
{
    static QPointer<ThumbnailQueue> queue;
    if (!queue)
        queue = new ThumbnailQueue(QCoreApplication::instance());
    return queue;
}

void ThumbnailQueue::submit(ThumbnailGenerator *p_generator, const Request &p_request)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_waiting.insert(p_request.id, p_generator);
    m_cancelFlags.insert(p_request.id, cancelled);
    ++m_pending;
    qDebug() << "[THUMBNAIL] queued" << p_request.id << p_request.filePath << "pending =" << m_pending.load();
    m_pool.start(new ThumbnailJob(this, p_request, std::move(cancelled)));
}

void ThumbnailQueue::forget(quint64 p_id)
{
    m_waiting.remove(p_id);
    if (const auto flag = m_cancelFlags.take(p_id))
        flag->store(true);
}

void ThumbnailQueue::post(quint64 p_id, std::function<void(ThumbnailGenerator *)> p_call)
{
    QMetaObject::invokeMethod(
        this, [this, p_id, call = std::move(p_call)] { deliver(p_id, call); }, Qt::QueuedConnection);
}

void ThumbnailQueue::deliver(quint64 p_id, const std::function<void(ThumbnailGenerator *)> &p_call)
{
    const QPointer<ThumbnailGenerator> generator = m_waiting.value(p_id);
    if (generator)
        p_call(generator);
}

void ThumbnailQueue::jobFinished()
{
    if (--m_pending > 0)
        return;
#ifdef __GLIBC__
    // Decoders free tens of megabytes each; give them back once the queue is empty.
    malloc_trim(0);
#endif
}
