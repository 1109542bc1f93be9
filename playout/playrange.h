#pragma once

#include <QUrl>

// How a deck plays a file: the part of it, its fades and what it leaves on
// air at its end. Carried on the deck's source as a fragment
// "t=in,out&fade=in,out&end=black" (seconds), so the load path and the
// pre-roll's path match stay as they are.
struct PlayRange
{
    qint64 inMs = 0;
    qint64 outMs = 0; // 0: to the end
    int fadeInMs = 0;
    int fadeOutMs = 0;
    bool blackAtEnd = false; // otherwise the last picture stays

    bool operator==(const PlayRange &p_other) const
    {
        return inMs == p_other.inMs && outMs == p_other.outMs && fadeInMs == p_other.fadeInMs
               && fadeOutMs == p_other.fadeOutMs && blackAtEnd == p_other.blackAtEnd;
    }
    bool operator!=(const PlayRange &p_other) const { return !(*this == p_other); }
    bool isWhole() const { return inMs <= 0 && outMs <= 0 && fadeInMs <= 0 && fadeOutMs <= 0 && !blackAtEnd; }
    // p_path as a file URL, with the range when there is one.
    QUrl toUrl(const QString &p_path) const;
    // The range of p_source; a source without one (or a bad one) plays whole.
    static PlayRange fromUrl(const QUrl &p_source);
};
