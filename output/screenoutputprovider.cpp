/*
 * Builds the list of possible outputs from the screens Qt reports at the moment of the call. For
 * each screen, outputs() derives the connector kind from the screen's name and the readable name
 * from its manufacturer and model. Both helpers work on plain texts and keep no state.
 */
#include "output/screenoutputprovider.h"

#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace {

struct ConnectorPrefix
{
    const char *prefix;
    const char *connector;
};

// Longer prefixes first: "eDP" before "DP", "DVI" before anything shorter.
const ConnectorPrefix ConnectorPrefixes[] = {
    {"edp", "Internal Display"}, {"lvds", "Internal Display"}, {"dsi", "Internal Display"},
    {"usb-c", "USB-C"},          {"usbc", "USB-C"},            {"type-c", "USB-C"},
    {"hdmi", "HDMI"},            {"dp", "DisplayPort"},        {"displayport", "DisplayPort"},
    {"dvi", "DVI"},              {"vga", "VGA"},               {"sdi", "SDI"},
};

} // namespace

QString ScreenOutputProvider::connectorForOutputName(const QString &p_name)
{
    // The kind is the name without its trailing index ("HDMI-A-1" -> "hdmi-a").
    static const QRegularExpression index(QStringLiteral("[-_]?\\d+$"));
    // Lower case lets one table entry match any spelling: "eDP-1" becomes "edp", "DP-2" becomes
    // "dp".
    const QString kind = p_name.trimmed().toLower().remove(index);
    for (const ConnectorPrefix &each : ConnectorPrefixes) {
        const QLatin1String prefix(each.prefix);
        // A prefix must be the whole kind or end at a separator, so "hdmi-a" matches "hdmi" while
        // "edp" can't match "dp".
        if (kind == prefix || kind.startsWith(prefix + QLatin1Char('-')) || kind.startsWith(prefix + QLatin1Char('_')))
            return QString::fromLatin1(each.connector);
    }
    return QStringLiteral("Other");
}

// A model that already starts with the manufacturer is used alone: "Acme" and "ACME 27Q" give
// "ACME 27Q", while "Acme" and "27Q" give "Acme 27Q".
QString ScreenOutputProvider::displayNameOf(const QString &p_manufacturer, const QString &p_model)
{
    const QString manufacturer = p_manufacturer.trimmed();
    const QString model = p_model.trimmed();
    if (manufacturer.isEmpty() || model.startsWith(manufacturer, Qt::CaseInsensitive))
        return model;
    return model.isEmpty() ? manufacturer : manufacturer + QLatin1Char(' ') + model;
}

QList<OutputInfo> ScreenOutputProvider::outputs() const
{
    QList<OutputInfo> result;
    for (QScreen *screen : QGuiApplication::screens()) {
        OutputInfo info;
        info.connector = connectorForOutputName(screen->name());
        info.displayName = displayNameOf(screen->manufacturer(), screen->model());
        info.screenName = screen->name();
        info.position = screen->geometry().topLeft();
        info.size = screen->geometry().size();
        // Stored as a QPointer, so the record may outlive the screen.
        info.screen = screen;
        info.connected = true;
        qDebug() << "OUTPUTPROVIDER: output" << screen->name() << "connector =" << info.connector
                 << "name =" << info.displayName << "geometry =" << screen->geometry();
        result.append(info);
    }
    return result;
}
