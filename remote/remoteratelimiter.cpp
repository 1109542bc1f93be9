/*
 * Decides whether a peer may run a command by keeping a bucket of fractional tokens, topped up
 * from the elapsed time when it is looked at, without a timer. allow() finds or creates the
 * bucket, refills it and takes one token. Idle peers are cleared out only when a new peer meets a
 * full table.
 */
#include "remoteratelimiter.h"

#include <QDebug>

RemoteRateLimiter::RemoteRateLimiter(int p_burst, int p_perSecond)
{
    setLimits(p_burst, p_perSecond);
    m_monotonic.start();
}

void RemoteRateLimiter::setLimits(int p_burst, int p_perSecond)
{
    // Both are at least 1: a burst of 0 could never hold the token allow() takes, and a rate of 0
    // would never refill.
    m_burst = qMax(1, p_burst);
    m_perSecond = qMax(1, p_perSecond);
    m_buckets.clear();
}

void RemoteRateLimiter::setClock(std::function<qint64()> p_clock)
{
    m_clock = std::move(p_clock);
    // The stored times came from the previous clock and cannot be compared with the new one, so
    // every peer starts again with a full bucket.
    m_buckets.clear();
}

bool RemoteRateLimiter::allow(const QString &p_peerHost)
{
    const qint64 now = m_clock ? m_clock() : m_monotonic.elapsed();
    auto found = m_buckets.find(p_peerHost);
    if (found == m_buckets.end()) {
        if (m_buckets.size() >= MaxPeers)
            forgetIdlePeers(now);
        // Still full means that no known peer has refilled completely; the newcomer is refused and
        // the known peers keep their buckets.
        if (m_buckets.size() >= MaxPeers) {
            qWarning() << "REMOTE: peer table full, command refused" << "peer =" << p_peerHost;
            return false;
        }
        found = m_buckets.insert(p_peerHost, Bucket{double(m_burst), now});
    }
    refill(found.value(), now);
    if (found->tokens < 1.0)
        return false;
    found->tokens -= 1.0;
    return true;
}

void RemoteRateLimiter::refill(Bucket &p_bucket, qint64 p_now) const
{
    const qint64 elapsed = qMax<qint64>(0, p_now - p_bucket.lastMs);
    // At 10 per second, 250 ms add 2.5 tokens; the burst is the ceiling, however long the pause.
    p_bucket.tokens = qMin(double(m_burst), p_bucket.tokens + double(elapsed) * m_perSecond / 1000.0);
    p_bucket.lastMs = p_now;
}

// A peer whose bucket has filled up again has been quiet long enough to forget.
void RemoteRateLimiter::forgetIdlePeers(qint64 p_now)
{
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        refill(it.value(), p_now);
        // Forgetting a full bucket loses nothing, because a returning peer is given a full one
        // anyway.
        it = it->tokens >= m_burst ? m_buckets.erase(it) : std::next(it);
    }
}

QString RemoteRateLimiter::hostOf(const QString &p_peer)
{
    const int colon = p_peer.lastIndexOf(QLatin1Char(':'));
    const int bracket = p_peer.lastIndexOf(QLatin1Char(']'));
    const int space = p_peer.indexOf(QLatin1Char(' '));
    // A bare IPv6 address has colons but no port: keep it whole.
    const bool bareIpv6 = bracket < 0 && p_peer.indexOf(QLatin1Char(':')) != colon;
    if (colon <= space || colon < bracket || bareIpv6)
        return p_peer;
    return p_peer.left(colon);
}
