#pragma once

#include <QByteArray>

// Compares a presented token with the stored one in time that depends only on
// their lengths, so a remote peer cannot find the token byte by byte.
inline bool remoteWebTokenMatches(const QByteArray &p_expected, const QByteArray &p_given)
{
    if (p_expected.isEmpty() || p_expected.size() != p_given.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < p_expected.size(); ++i)
        difference |= static_cast<unsigned char>(p_expected.at(i) ^ p_given.at(i));
    return difference == 0;
}
