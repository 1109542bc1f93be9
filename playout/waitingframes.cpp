#include "playout/waitingframes.h"

#include "log/framelog.h"

#include <QDebug>

bool WaitingFrames::push(const DecodedFrame &p_frame, qint64 p_arrivalNs)
{
    const bool full = m_count == 2;
    if (full)
        dropOldest();
    m_frames[m_count] = p_frame;
    m_arrivalNs[m_count] = p_arrivalNs;
    ++m_count;
    return full;
}

DecodedFrame WaitingFrames::take(qint64 p_nowNs, qint64 p_periodNs, int *p_replaced)
{
    if (m_count == 2) {
        // The newer one is held back only if it came in the last quarter of
        // the period before this refresh, a good half period after the older.
        const bool newerJustCame = p_nowNs - m_arrivalNs[1] < p_periodNs / 4;
        const bool apart = m_arrivalNs[1] - m_arrivalNs[0] > p_periodNs / 2;
        if (newerJustCame && apart) {
            qCDebug(frameLog) << "MEDIATRANSPORTER: frame that came just before the refresh waits for the next one";
        } else {
            dropOldest();
            ++*p_replaced;
        }
    }
    if (m_count == 0)
        return DecodedFrame();
    const DecodedFrame taken = m_frames[0];
    dropOldest();
    return taken;
}

DecodedFrame WaitingFrames::takeNewest(int *p_replaced)
{
    if (m_count == 2) {
        dropOldest();
        ++*p_replaced;
    }
    const DecodedFrame taken = m_count ? m_frames[0] : DecodedFrame();
    clear();
    return taken;
}

void WaitingFrames::clear()
{
    m_frames[0] = m_frames[1] = DecodedFrame();
    m_count = 0;
}

void WaitingFrames::dropOldest()
{
    if (m_count == 0)
        return;
    m_frames[0] = m_frames[1];
    m_arrivalNs[0] = m_arrivalNs[1];
    m_frames[1] = DecodedFrame();
    --m_count;
}
