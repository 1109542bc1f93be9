#include "threadrole.h"

#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *p_address);
extern "C" void __tsan_release(void *p_address);
#endif

namespace {

struct Task
{
    QPointer<QObject> context;
    std::function<void()> work;
    // Told whether the work ran; for a poster that waits.
    std::function<void(bool)> done;
};

// One per thread that work is posted to; lives on that thread. Each task is
// one queued call of its own, so tasks keep their place among the thread's
// other events; the call carries only the task's number.
class TaskQueue : public QObject
{
    Q_OBJECT

public:
    void push(Task p_task)
    {
        quint64 number = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_lastNumber;
            m_tasks.emplace(number, std::move(p_task));
        }
        QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection, Q_ARG(qulonglong, number));
    }

    // Runs when the thread ends without its loop: whoever waits is told.
    void dropAll()
    {
        std::map<quint64, Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto &each : tasks) {
            if (each.second.done)
                each.second.done(false);
        }
    }

    // On this queue's thread: what was posted to p_context so far, in order.
    void runFor(const QObject *p_context)
    {
        std::vector<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto each = m_tasks.begin(); each != m_tasks.end();) {
                if (each->second.context.data() == p_context) {
                    tasks.push_back(std::move(each->second));
                    each = m_tasks.erase(each);
                } else
                    ++each;
            }
        }
        for (Task &each : tasks)
            run(each);
    }

    // Nothing when the task already ran through runFor().
    Q_INVOKABLE void runOne(qulonglong p_number)
    {
        Task task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_tasks.find(p_number);
            if (found == m_tasks.end())
                return;
            task = std::move(found->second);
            m_tasks.erase(found);
        }
        run(task);
    }

private:
    static void run(Task &p_task)
    {
        const bool alive = !p_task.context.isNull();
        if (alive)
            p_task.work();
        if (p_task.done)
            p_task.done(alive);
    }

    std::mutex m_mutex;
    std::map<quint64, Task> m_tasks;
    quint64 m_lastNumber = 0;
};

// Never destroyed: a thread may end after the statics of the exit.
std::mutex &registryMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<QThread *, TaskQueue *> &registry()
{
    static auto *queues = new std::unordered_map<QThread *, TaskQueue *>;
    return *queues;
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
        // A thread deleted without having run: its address may be taken again.
        QObject::connect(p_thread, &QObject::destroyed, [p_thread] { forget(p_thread); });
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

void runPosted(QObject *p_context)
{
    Q_ASSERT(isOn(p_context));
    if (!isOn(p_context))
        return;
    queueFor(p_context->thread())->runFor(p_context);
}

void handOver(const void *p_token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(p_token));
#else
    (void)p_token;
#endif
}

void takeOver(const void *p_token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(p_token));
#else
    (void)p_token;
#endif
}

} // namespace ThreadRole

#include "threadrole.moc"
