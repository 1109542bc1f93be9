/*
 * Holds one destination's state for display. The state, its message, the clock and the reconnect
 * count change together under a mutex, while the byte and drop totals are atomics that can be
 * raised without it. Readers take a copy with snapshot().
 */
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <mutex>

// What a destination is doing, written by its muxer's thread and read by the desk.
class DestinationStatus
{
public:
    enum State { Idle, Connecting, Waiting, Live, Recording, Reconnecting, Failed };

    struct Snapshot
    {
        State state = Idle;
        QString message;
        qint64 elapsedMs = 0;   // since it went live or started recording
        quint64 bytes = 0;      // payload written
        quint64 droppedFrames = 0;
        int reconnects = 0;
        int bitrateKbps = 0;    // over the last second, filled in by the recorder
    };

    void setState(State p_state, const QString &p_message = QString())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A clock that already runs is left alone, so a reconnection does not restart it: 60 s
        // live, 5 s reconnecting and live again reads 65 s.
        if ((p_state == Live || p_state == Recording) && !m_running.isValid())
            m_running.start();
        if (p_state == Idle || p_state == Failed)
            m_running.invalidate();
        // Counts each entry into the state, so three failed attempts in a row add three.
        if (p_state == Reconnecting)
            ++m_reconnects;
        m_state = p_state;
        // A call without a message clears the previous reason.
        m_message = p_message;
    }
    void addBytes(quint64 p_bytes) { m_bytes += p_bytes; }
    void addDropped(quint64 p_frames = 1) { m_dropped += p_frames; }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = Idle;
        m_message.clear();
        m_running.invalidate();
        m_reconnects = 0;
        m_bytes = 0;
        m_dropped = 0;
    }

    // bitrateKbps stays 0 here, as no rate is kept in this class.
    Snapshot snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Snapshot s;
        s.state = m_state;
        s.message = m_message;
        s.elapsedMs = m_running.isValid() ? m_running.elapsed() : 0;
        s.bytes = m_bytes.load();
        s.droppedFrames = m_dropped.load();
        s.reconnects = m_reconnects;
        return s;
    }

    static QString stateName(State p_state)
    {
        switch (p_state) {
        case Idle: return QStringLiteral("idle");
        case Connecting: return QStringLiteral("connecting");
        case Waiting: return QStringLiteral("waiting");
        case Live: return QStringLiteral("live");
        case Recording: return QStringLiteral("recording");
        case Reconnecting: return QStringLiteral("reconnecting");
        case Failed: return QStringLiteral("failed");
        }
        return QString();
    }

private:
    mutable std::mutex m_mutex;
    State m_state = Idle;
    QString m_message;
    // Valid only while the clock runs; an invalid timer is reported as 0 ms.
    QElapsedTimer m_running;
    int m_reconnects = 0;
    std::atomic<quint64> m_bytes{0};
    std::atomic<quint64> m_dropped{0};
};
