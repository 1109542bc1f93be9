#pragma once

#include <QUrl>

// The part of a file a deck plays, carried on the deck's source as a
// fragment "t=in,out" (seconds, as media fragments write it), so the load
// path and the pre-roll's path match stay as they are.
struct PlayRange
{
    qint64 inMs = 0;
    qint64 outMs = 0; // 0: to the end

    bool isWhole() const { return inMs <= 0 && outMs <= 0; }
    // p_path as a file URL, with the range when there is one.
    QUrl toUrl(const QString &p_path) const;
    // The range of p_source; a source without one (or a bad one) plays whole.
    static PlayRange fromUrl(const QUrl &p_source);
};
