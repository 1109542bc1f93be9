/*
 * Holds decoded frames between a deck and the program's refresh and hands out one for each
 * refresh. push() keeps the queue in ascending media time within one serial, so the choosers can
 * walk it from the oldest. take() picks by due time as soon as one waiting frame has one,
 * otherwise by arrival, and drops whatever lies before its choice. The phase of the last frame
 * taken by due time is the target for the next choice, until clear() forgets it.
 */
#include "playout/waitingframes.h"

#include "log/framelog.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int WaitingAsTheyCome = 2;

} // namespace

// With times 40, 80 and 120 waiting, pushing 80 removes 120 (counted) and the old 80 (not counted)
// and keeps 40, so the result is 1. A frame of another serial empties the whole queue.
int WaitingFrames::push(const DecodedFrame &p_frame, qint64 p_arrivalNs)
{
    int givenUp = 0;
    while (!m_frames.empty()) {
        const DecodedFrame &last = m_frames.back().frame;
        const bool sameSerial = last.serial() == p_frame.serial();
        if (sameSerial && last.time() < p_frame.time())
            break;
        m_frames.pop_back();
        givenUp += sameSerial && last.time() == p_frame.time() ? 0 : 1; // the same picture again only takes its place
    }
    if (givenUp > 0)
        qCDebug(frameLog) << "MEDIATRANSPORTER: frame back in time replaced" << givenUp << "waiting frame(s)";
    // Room is made before the frame goes in, so a frame without a due time ends up with at most
    // one older frame beside it.
    const int room = p_frame.dueNs() > 0 ? Capacity : WaitingAsTheyCome;
    while (int(m_frames.size()) >= room) {
        m_frames.pop_front();
        ++givenUp;
    }
    // Waiting::dueNs holds the arrival time when the frame has no due time, so haveDueTimes() has
    // to ask the frame itself.
    m_frames.push_back({p_frame, p_frame.dueNs() > 0 ? p_frame.dueNs() : p_arrivalNs});
    return givenUp;
}

bool WaitingFrames::haveDueTimes() const
{
    return std::any_of(m_frames.begin(), m_frames.end(),
                       [](const Waiting &p_waiting) { return p_waiting.frame.dueNs() > 0; });
}

int WaitingFrames::chooseByDueTime(qint64 p_refreshNs, qint64 p_periodNs) const
{
    // Example with a 20 ms period and target 0: phases of -12, -3, 9 and 25 ms give late, best,
    // farther than best, and stop, so index 1 is chosen. If all frames are due later, the result
    // is -1 and nothing is taken.
    const qint64 target = m_hasPhase ? m_phaseNs : 0;
    int late = -1;
    int best = -1;
    for (int index = 0; index < int(m_frames.size()); ++index) {
        const qint64 phase = m_frames[size_t(index)].dueNs - p_refreshNs;
        if (phase > target + p_periodNs / 2)
            break; // this and every later frame are for a later refresh
        if (phase <= target - p_periodNs / 2) {
            late = index;
            continue;
        }
        // Two within the half periods (a faster source): the nearer one.
        if (best < 0 || std::llabs(phase - target) < std::llabs(m_frames[size_t(best)].dueNs - p_refreshNs - target))
            best = index;
    }
    return best >= 0 ? best : late;
}

int WaitingFrames::chooseByArrival(qint64 p_refreshNs, qint64 p_periodNs) const
{
    if (m_frames.size() < 2)
        return m_frames.empty() ? -1 : 0;
    // The newer one is held back only if it came in the last quarter of the
    // period before this refresh, a good half period after the older.
    const qint64 older = m_frames[0].dueNs;
    // With a 20 ms period, a newer frame that came 3 ms before the refresh and 15 ms after the
    // older one waits; had it come 8 ms before, it would be shown now.
    const qint64 newer = m_frames[1].dueNs;
    const bool newerJustCame = p_refreshNs - newer < p_periodNs / 4;
    const bool apart = newer - older > p_periodNs / 2;
    if (newerJustCame && apart) {
        qCDebug(frameLog) << "MEDIATRANSPORTER: frame that came just before the refresh waits for the next one";
        return 0;
    }
    return 1;
}

DecodedFrame WaitingFrames::take(qint64 p_refreshNs, qint64 p_periodNs, int *p_replaced)
{
    // Without a period there are no half or quarter periods to compare with.
    if (p_periodNs <= 0)
        return takeNewest(p_replaced);
    const bool byDueTime = haveDueTimes();
    const int chosen = byDueTime ? chooseByDueTime(p_refreshNs, p_periodNs) : chooseByArrival(p_refreshNs, p_periodNs);
    if (chosen < 0)
        return DecodedFrame();
    // Copied first, because the erase destroys the chosen entry along with those before it. The
    // count is added to *p_replaced, so the caller must initialise it.
    const Waiting taken = m_frames[size_t(chosen)];
    m_frames.erase(m_frames.begin(), m_frames.begin() + chosen + 1);
    *p_replaced += chosen;
    if (byDueTime) {
        const qint64 phase = taken.dueNs - p_refreshNs;
        if (m_hasPhase && std::llabs(phase - m_phaseNs) > p_periodNs / 2)
            qCDebug(frameLog) << "MEDIATRANSPORTER: frames now shown" << phase / 1000 << "us before their due time, were"
                              << m_phaseNs / 1000;
        // A frame 50 ms late at a 20 ms period stores -10 ms, which keeps one late frame from
        // pulling the target far off.
        m_phaseNs = std::clamp(phase, -p_periodNs / 2, p_periodNs / 2);
        m_hasPhase = true;
    }
    return taken.frame;
}

DecodedFrame WaitingFrames::takeNewest(int *p_replaced)
{
    if (m_frames.empty())
        return DecodedFrame();
    *p_replaced += int(m_frames.size()) - 1;
    const DecodedFrame taken = m_frames.back().frame;
    m_frames.clear();
    return taken;
}

void WaitingFrames::clear()
{
    m_frames.clear();
    m_hasPhase = false;
}
