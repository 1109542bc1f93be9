#pragma once

#include <QtGlobal>

#include <algorithm>
#include <climits>

// How long a still picture of a playlist stays on air before its transition
// starts: its duration, less the transition out when something follows, and
// less its own transition in when it came by a crossfade.
inline qint64 imageTransitionDelay(qint64 p_durationMs, int p_crossfadeMs, bool p_hasNextMedia, bool p_afterCrossfade)
{
    const qint64 transition = std::max(0, p_crossfadeMs);
    qint64 delay = p_durationMs;
    if (p_hasNextMedia)
        delay -= transition;
    if (p_afterCrossfade)
        delay -= transition;
    return std::clamp<qint64>(delay, 0, INT_MAX);
}
