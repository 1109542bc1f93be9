#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

// A token bucket per peer: a burst of commands at once, then a steady rate.
// Peers are keyed by host (the transport and address, not the port: a flood
// can pick a new port for every packet). The table is bounded, so invented
// senders cannot grow it. Not thread-safe: each thread keeps its own.
class RemoteRateLimiter
{
public:
    static constexpr int DefaultBurst = 20;
    static constexpr int DefaultPerSecond = 10;
    static constexpr int MaxPeers = 256;

    RemoteRateLimiter(int p_burst = DefaultBurst, int p_perSecond = DefaultPerSecond);

    void setLimits(int p_burst, int p_perSecond);
    int burst() const { return m_burst; }
    int perSecond() const { return m_perSecond; }
    // Milliseconds on a monotonic clock (tests drive their own).
    void setClock(std::function<qint64()> p_clock);

    // Takes one command from the peer's bucket; false when it is empty.
    bool allow(const QString &p_peerHost);

    // "osc 127.0.0.1:9000" -> "osc 127.0.0.1"; "http [::1]:80" -> "http [::1]".
    static QString hostOf(const QString &p_peer);

private:
    struct Bucket
    {
        double tokens = 0.0;
        qint64 lastMs = 0;
    };

    void refill(Bucket &p_bucket, qint64 p_now) const;
    void forgetIdlePeers(qint64 p_now);

    int m_burst;
    int m_perSecond;
    QElapsedTimer m_monotonic;
    std::function<qint64()> m_clock;
    QHash<QString, Bucket> m_buckets;
};
