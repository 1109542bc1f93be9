#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// A queue between two threads that never makes the producer wait: a push
// into a full queue is refused and the producer counts the loss.
template<class T>
class BoundedQueue
{
public:
    explicit BoundedQueue(size_t p_capacity) : m_capacity(p_capacity) {}

    // False when full or closed; p_item is then left to the caller.
    bool tryPush(T &&p_item)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed || m_items.size() >= m_capacity)
                return false;
            m_items.push_back(std::move(p_item));
        }
        m_ready.notify_one();
        return true;
    }

    // Waits up to p_timeout for an item; empty when none came or the queue closed.
    std::optional<T> pop(std::chrono::milliseconds p_timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait_for(lock, p_timeout, [this] { return m_closed || !m_items.empty(); });
        if (m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    // Wakes the consumer; later pushes are refused, what is queued can still be taken.
    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

    bool isClosed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    size_t m_capacity;
    bool m_closed = false;
};
