/*
 * Translates between OSC datagrams and Qt values with liblo's message functions alone; no liblo
 * server or socket is involved. decode() turns away oversized and bundled packets before liblo
 * parses them, then copies path, type tags and arguments out of the liblo message. encode() builds
 * a liblo message, serialises it and copies the bytes. Nothing is kept between calls.
 */
#include "remoteosccodec.h"

#include <QCoreApplication>

#include <lo/lo.h>

#include <cstdlib>

namespace {

// The class is no QObject, so the translation context is named by hand.
QString tr(const char *p_text)
{
    return QCoreApplication::translate("RemoteOscCodec", p_text);
}

QVariant argumentValue(char p_type, const lo_arg *p_arg)
{
    switch (p_type) {
    case LO_INT32:
        return int(p_arg->i);
    case LO_INT64:
        return qint64(p_arg->h);
    case LO_FLOAT:
        return double(p_arg->f);
    case LO_DOUBLE:
        return p_arg->d;
    case LO_STRING:
    case LO_SYMBOL:
        // s is the first character of a string stored in place, so its address is the start of the
        // text.
        return QString::fromUtf8(&p_arg->s);
    case LO_TRUE:
        return true;
    case LO_FALSE:
        return false;
    default:
        // An unsupported type still fills its slot: "ibs" yields three arguments with an invalid
        // one in the middle, so types and args keep matching indexes.
        return QVariant();
    }
}

void addArgument(lo_message p_message, const QVariant &p_value)
{
    switch (p_value.metaType().id()) {
    case QMetaType::Int:
        lo_message_add_int32(p_message, p_value.toInt());
        break;
    case QMetaType::LongLong:
        lo_message_add_int64(p_message, p_value.toLongLong());
        break;
    case QMetaType::Double:
        lo_message_add_double(p_message, p_value.toDouble());
        break;
    case QMetaType::Bool:
        if (p_value.toBool())
            lo_message_add_true(p_message);
        else
            lo_message_add_false(p_message);
        break;
    default:
        lo_message_add_string(p_message, p_value.toString().toUtf8().constData());
        break;
    }
}

} // namespace

bool RemoteOscCodec::decode(const QByteArray &p_datagram, Message *p_message, QString *p_error)
{
    // A packet of exactly 1024 bytes passes, one of 1025 does not.
    if (p_datagram.size() > MaxPacketBytes) {
        *p_error = tr("packet of %1 bytes is larger than %2").arg(p_datagram.size()).arg(MaxPacketBytes);
        return false;
    }
    if (p_datagram.startsWith("#bundle")) {
        *p_error = tr("bundles are not accepted; send one message per packet");
        return false;
    }
    // liblo reads through non-const pointers; it gets its own copy.
    QByteArray data = p_datagram;
    const char *path = data.isEmpty() ? nullptr : lo_get_path(data.data(), data.size());
    int result = 0;
    lo_message message = path ? lo_message_deserialise(data.data(), size_t(data.size()), &result) : nullptr;
    if (!message || !path || path[0] != '/') {
        if (message)
            lo_message_free(message);
        *p_error = tr("not a well-formed OSC message");
        return false;
    }
    // Filled separately and assigned at the end, so a failed decode leaves the caller's message
    // untouched.
    Message decoded;
    decoded.path = QString::fromUtf8(path);
    const char *types = lo_message_get_types(message);
    decoded.types = QByteArray(types ? types : "");
    lo_arg **argv = lo_message_get_argv(message);
    for (int i = 0; i < decoded.types.size(); ++i)
        decoded.args.append(argumentValue(decoded.types.at(i), argv[i]));
    // Not before this point: types and argv point into the liblo message.
    lo_message_free(message);
    *p_message = decoded;
    return true;
}

QByteArray RemoteOscCodec::encode(const QString &p_path, const QVariantList &p_args)
{
    lo_message message = lo_message_new();
    for (const QVariant &value : p_args)
        addArgument(message, value);
    const QByteArray path = p_path.toUtf8();
    size_t size = 0;
    // With a null target liblo allocates the buffer with malloc, hence the free() once QByteArray
    // has its own copy.
    void *bytes = lo_message_serialise(message, path.constData(), nullptr, &size);
    QByteArray datagram(static_cast<const char *>(bytes), qsizetype(size));
    free(bytes);
    lo_message_free(message);
    return datagram;
}
