#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The remote control's settings in the per-user store. Off by default and on
// loopback only; any other address needs a token. The token is kept here and
// never written to a log.
class RemoteSettings
{
public:
    static constexpr quint16 DefaultHttpPort = 7373;
    static constexpr quint16 DefaultOscPort = 7374;
    static QString defaultListenAddress() { return QStringLiteral("127.0.0.1"); }

    bool enabled = false;
    quint16 httpPort = DefaultHttpPort;
    quint16 oscPort = DefaultOscPort;
    // IPv4 or IPv6 addresses of the interfaces to listen on ("0.0.0.0": all).
    QStringList listenAddresses = {defaultListenAddress()};
    QByteArray token;

    static RemoteSettings load();
    void save() const;

    // The addresses that parse, in order; invalid entries are left out.
    QList<QHostAddress> hostAddresses() const;
    bool isLoopbackOnly() const;
    // Why the listeners must not start with these settings; empty when they may.
    QString startRefusal() const;

    // A given token is accepted when no token is set or when it equals the
    // stored one. Compared in constant time.
    bool tokenMatches(const QByteArray &p_given) const;
    static bool tokenAccepted(const QByteArray &p_expected, const QByteArray &p_given);
    // A random token of 32 hexadecimal digits.
    static QByteArray generateToken();

    bool operator==(const RemoteSettings &p_other) const;
    bool operator!=(const RemoteSettings &p_other) const { return !(*this == p_other); }
};
