/*
 * Declares a read-only view that turns the live objects reached through a RemoteLinks into JSON;
 * its non-static methods are const and return their result by value.
 */
#pragma once

#include "remote/remotelinks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class SoundBoard;

// Reads the state JSON of the remote API off the live objects; changes nothing.
class RemoteStateBuilder
{
public:
    explicit RemoteStateBuilder(const RemoteLinks &p_links);

    QJsonObject state() const;
    QJsonArray boards() const;
    QJsonObject program() const;
    QJsonObject countdown() const;
    QJsonArray streams() const;
    QString clock() const;

    static QString typeWord(const pad *p_pad);

private:
    QJsonObject board(int p_index, const SoundBoard *p_board, const pad *p_owner) const;
    QJsonObject padEntry(const SoundBoard *p_board, const pad *p_pad, int p_row, int p_column,
                         const pad *p_owner) const;
    QString ownerWord(const pad *p_owner) const;
    int boardIndexOf(const SoundBoard *p_board) const;
    QString stateWord() const;

    // A reference, not a copy: the RemoteLinks it is bound to must outlive the builder.
    const RemoteLinks &m_links;
};
