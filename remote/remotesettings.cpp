/*
 * Loads and stores the remote control's settings and judges whether listeners may start with them.
 * load() replaces unusable ports and an empty address list with defaults but keeps malformed
 * address texts, which startRefusal() then reports. The token comparison is a static function on
 * two byte arrays, so it works without a settings object.
 */
#include "remotesettings.h"

#include "base/appsettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>

namespace {

// These names tie the code to what is already stored: after renaming one, load() would return the
// default instead of the saved value.
const char *const EnabledKey = "Remote/enabled";
const char *const HttpPortKey = "Remote/httpPort";
const char *const OscPortKey = "Remote/oscPort";
const char *const AddressesKey = "Remote/listenAddresses";
const char *const TokenKey = "Remote/token";

quint16 portValue(const QSettings &p_settings, const char *p_key, quint16 p_default)
{
    bool ok = false;
    const int port = p_settings.value(QLatin1String(p_key), p_default).toInt(&ok);
    // The range is checked as an int before narrowing: 70000 would otherwise wrap to 4464. Zero
    // and text that is no number also give the default.
    return ok && port > 0 && port <= 65535 ? quint16(port) : p_default;
}

bool isLoopback(const QHostAddress &p_address)
{
    return p_address.isLoopback();
}

} // namespace

RemoteSettings RemoteSettings::load()
{
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    RemoteSettings loaded;
    loaded.enabled = settings.value(QLatin1String(EnabledKey), false).toBool();
    loaded.httpPort = portValue(settings, HttpPortKey, DefaultHttpPort);
    loaded.oscPort = portValue(settings, OscPortKey, DefaultOscPort);
    const QStringList addresses = settings.value(QLatin1String(AddressesKey)).toStringList();
    // An absent or empty list keeps the loopback address from the member initialiser.
    if (!addresses.isEmpty())
        loaded.listenAddresses = addresses;
    loaded.token = settings.value(QLatin1String(TokenKey)).toByteArray();
    return loaded;
}

void RemoteSettings::save() const
{
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    settings.setValue(QLatin1String(EnabledKey), enabled);
    settings.setValue(QLatin1String(HttpPortKey), int(httpPort));
    settings.setValue(QLatin1String(OscPortKey), int(oscPort));
    settings.setValue(QLatin1String(AddressesKey), listenAddresses);
    settings.setValue(QLatin1String(TokenKey), token);
    // Writes to the store now rather than when the QSettings object is destroyed.
    settings.sync();
    qDebug() << "SETTINGS: remote control stored" << "enabled =" << enabled << "http =" << httpPort
             << "osc =" << oscPort << "addresses =" << listenAddresses << "token set =" << !token.isEmpty();
}

QList<QHostAddress> RemoteSettings::hostAddresses() const
{
    QList<QHostAddress> addresses;
    for (const QString &text : listenAddresses) {
        QHostAddress address;
        if (address.setAddress(text.trimmed()))
            addresses.append(address);
    }
    return addresses;
}

bool RemoteSettings::isLoopbackOnly() const
{
    const QList<QHostAddress> addresses = hostAddresses();
    // std::all_of is true for an empty range, so having no valid address is ruled out first and
    // does not count as loopback only.
    return !addresses.isEmpty() && std::all_of(addresses.cbegin(), addresses.cend(), isLoopback);
}

QString RemoteSettings::startRefusal() const
{
    // Checked on the raw texts, because hostAddresses() silently drops what does not parse. One
    // entry such as "studio" refuses the whole set, even beside a valid address.
    for (const QString &text : listenAddresses) {
        if (QHostAddress(text.trimmed()).isNull())
            return QCoreApplication::translate("RemoteSettings", "\"%1\" is not an IP address.").arg(text);
    }
    if (hostAddresses().isEmpty())
        return QCoreApplication::translate("RemoteSettings", "No address to listen on.");
    if (httpPort == oscPort)
        return QCoreApplication::translate("RemoteSettings", "The HTTP and OSC ports must differ.");
    if (!isLoopbackOnly() && token.isEmpty())
        return QCoreApplication::translate("RemoteSettings",
                                           "Listening beyond this computer (loopback) needs a token.");
    return QString();
}

bool RemoteSettings::tokenMatches(const QByteArray &p_given) const
{
    return tokenAccepted(token, p_given);
}

// Both sides are hashed first, so neither the length nor the first differing
// byte of the stored token shows in the time taken.
bool RemoteSettings::tokenAccepted(const QByteArray &p_expected, const QByteArray &p_given)
{
    // Without a stored token anything is accepted, even an empty one; startRefusal() allows that
    // state only when every address is loopback.
    if (p_expected.isEmpty())
        return true;
    const QByteArray expected = QCryptographicHash::hash(p_expected, QCryptographicHash::Sha256);
    const QByteArray given = QCryptographicHash::hash(p_given, QCryptographicHash::Sha256);
    unsigned char difference = 0;
    // Both digests are 32 bytes long, so one index serves both. Collecting the differences with OR
    // runs the loop to its end, and a single differing bit leaves the result non-zero.
    for (int i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ given.at(i));
    return difference == 0;
}

QByteArray RemoteSettings::generateToken()
{
    QByteArray raw(16, Qt::Uninitialized);
    // A token is a secret, so its bytes come from the operating system's random source.
    // bounded(256) excludes its limit and gives 0 to 255; the 16 bytes become 32 hexadecimal
    // digits.
    QRandomGenerator *generator = QRandomGenerator::system();
    for (char &byte : raw)
        byte = char(generator->bounded(256));
    return raw.toHex();
}

bool RemoteSettings::operator==(const RemoteSettings &p_other) const
{
    // The address lists are compared in order, so the same addresses in another order count as
    // different settings.
    return enabled == p_other.enabled && httpPort == p_other.httpPort && oscPort == p_other.oscPort
           && listenAddresses == p_other.listenAddresses && token == p_other.token;
}
