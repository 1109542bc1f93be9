#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

// OSC messages to and from datagrams, through liblo. A decoded message keeps
// its type tags, so the address space can insist on them.
class RemoteOscCodec
{
public:
    // Commands are a few short strings and integers; a token fits beside them.
    static constexpr int MaxPacketBytes = 1024;

    struct Message
    {
        QString path;
        QByteArray types;
        // int for i, qint64 for h, double for f and d, QString for s and S,
        // bool for T and F; an invalid QVariant for anything else.
        QVariantList args;
    };

    // False with a clear reason for oversized, bundled or malformed packets.
    static bool decode(const QByteArray &p_datagram, Message *p_message, QString *p_error);
    // Arguments: int (i), qint64 (h), double (d), bool (T/F), anything else as a string.
    static QByteArray encode(const QString &p_path, const QVariantList &p_args);
};
