#pragma once

#include <deque>
#include <functional>
#include <mutex>

// A small queue between the reader thread and the engine. It never blocks:
// the reader asks hasRoom() before it decodes more, and each pop calls the
// wake-up function so a waiting reader goes on. Capacity is in units of the
// weight given with each item (frames, or samples per channel).
template<typename T>
class DecodedQueue
{
public:
    explicit DecodedQueue(long p_capacity = 1) : m_capacity(p_capacity) {}

    void setCapacity(long p_capacity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_capacity = p_capacity;
    }
    void setWakeUp(std::function<void()> p_wakeUp) { m_wakeUp = std::move(p_wakeUp); }

    bool hasRoom() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_used < m_capacity;
    }
    void push(T p_item, long p_weight)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back({std::move(p_item), p_weight});
        m_used += p_weight;
    }
    bool isEmpty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.empty();
    }
    bool peek(T *p_item) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return false;
        *p_item = m_items.front().item;
        return true;
    }
    bool pop(T *p_item)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_items.empty())
                return false;
            *p_item = std::move(m_items.front().item);
            m_used -= m_items.front().weight;
            m_items.pop_front();
        }
        wake();
        return true;
    }
    void clear()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.clear();
            m_used = 0;
        }
        wake();
    }

private:
    struct Entry
    {
        T item;
        long weight;
    };
    void wake()
    {
        if (m_wakeUp)
            m_wakeUp();
    }

    mutable std::mutex m_mutex;
    std::deque<Entry> m_items;
    long m_capacity;
    long m_used = 0;
    std::function<void()> m_wakeUp;
};
