#include "threadrole.h"

#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

struct Task
{
    QPointer<QObject> context;
    std::function<void()> work;
    // Told whether the work ran; for a poster that waits.
    std::function<void(bool)> done;
};

// One per thread that work is posted to; lives on that thread.
class TaskQueue : public QObject
{
    Q_OBJECT

public:
    void push(Task p_task)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(p_task));
            wake = !m_drainQueued;
            m_drainQueued = true;
        }
        // Invoked by name, so Qt builds the call itself and carries no data of ours.
        if (wake)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    // Runs when the thread ends without its loop: whoever waits is told.
    void dropAll()
    {
        std::deque<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (Task &each : tasks) {
            if (each.done)
                each.done(false);
        }
    }

    Q_INVOKABLE void drain()
    {
        std::deque<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
            m_drainQueued = false;
        }
        for (Task &each : tasks) {
            const bool alive = !each.context.isNull();
            if (alive)
                each.work();
            if (each.done)
                each.done(alive);
        }
    }

private:
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
    bool m_drainQueued = false;
};

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<QThread *, TaskQueue *> &registry()
{
    static std::unordered_map<QThread *, TaskQueue *> queues;
    return queues;
}

void forget(QThread *p_thread)
{
    TaskQueue *queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(p_thread);
        if (found == registry().end())
            return;
        queue = found->second;
        registry().erase(found);
    }
    queue->dropAll();
    delete queue;
}

TaskQueue *queueFor(QThread *p_thread)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    TaskQueue *&queue = registry()[p_thread];
    if (!queue) {
        queue = new TaskQueue;
        queue->moveToThread(p_thread);
        // Emitted on the ending thread itself, after its loop: the queue goes with it.
        QObject::connect(p_thread, &QThread::finished, p_thread, [p_thread] { forget(p_thread); },
                         Qt::DirectConnection);
    }
    return queue;
}

} // namespace

namespace ThreadRole {

bool isOn(const QObject *p_object)
{
    return p_object && p_object->thread() == QThread::currentThread();
}

void post(QObject *p_context, std::function<void()> p_work)
{
    if (!p_context || !p_context->thread())
        return;
    queueFor(p_context->thread())->push(Task{p_context, std::move(p_work), {}});
}

bool postAndWait(QObject *p_context, std::function<void()> p_work)
{
    if (!p_context || !p_context->thread())
        return false;
    if (isOn(p_context)) {
        p_work();
        return true;
    }
    QThread *thread = p_context->thread();
    if (!thread->isRunning() && thread != QThread::currentThread())
        return false;
    std::mutex mutex;
    std::condition_variable answered;
    bool finished = false;
    bool ran = false;
    auto done = [&](bool p_ran) {
        std::lock_guard<std::mutex> lock(mutex);
        ran = p_ran;
        finished = true;
        answered.notify_one();
    };
    queueFor(thread)->push(Task{p_context, std::move(p_work), done});
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return finished; });
    return ran;
}

} // namespace ThreadRole

#include "threadrole.moc"
