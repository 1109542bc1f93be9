/*
 * Reads and writes two user settings through short-lived QSettings objects, and launches the
 * stored video editor. Every access builds its store from the same organization and application
 * names, so getters and setters meet at the same keys. startVideoEditor() goes through
 * videoEditor(), so a changed or removed editor takes effect at the next launch.
 */
#include "appsettings.h"

#include <QDebug>
#include <QProcess>
#include <QSettings>

const QString kDefaultFallbackContent = QStringLiteral(":/content/emergency");

namespace {
const char *const FallbackKey = "PGM/fallbackContent";
const char *const EditorKey = "Video/editor";
}

QString AppSettings::organizationName()
{
    // Together with applicationName() this decides where QSettings keeps its data; changing either
    // leaves values already stored behind.
    return QStringLiteral("Vantrel-Group");
}

QString AppSettings::applicationName()
{
    return QStringLiteral("OrinexTaliverCoVideoPlayer");
}

QString AppSettings::defaultFallbackContent()
{
    return kDefaultFallbackContent;
}

QString AppSettings::fallbackContent()
{
    QSettings settings(organizationName(), applicationName());
    // The default stands in only for a missing key; a stored empty path comes back empty.
    return settings.value(QLatin1String(FallbackKey), defaultFallbackContent()).toString();
}

void AppSettings::setFallbackContent(const QString &p_path)
{
    QSettings settings(organizationName(), applicationName());
    settings.setValue(QLatin1String(FallbackKey), p_path);
    settings.sync();
    qDebug() << "SETTINGS: fallback content stored" << p_path;
}

QString AppSettings::videoEditor()
{
    QSettings settings(organizationName(), applicationName());
    return settings.value(QLatin1String(EditorKey), QString()).toString();
}

void AppSettings::setVideoEditor(const QString &p_path)
{
    QSettings settings(organizationName(), applicationName());
    settings.setValue(QLatin1String(EditorKey), p_path);
    settings.sync();
    qDebug() << "SETTINGS: video editor stored" << p_path;
}

void AppSettings::removeVideoEditor()
{
    QSettings settings(organizationName(), applicationName());
    settings.remove(QLatin1String(EditorKey));
    settings.sync();
    qDebug() << "SETTINGS: video editor removed";
}

bool AppSettings::startVideoEditor(const QString &p_filePath)
{
    const QString editor = videoEditor();
    if (editor.isEmpty()) {
        qDebug() << "SETTINGS: no video editor configured";
        return false;
    }
    // The path travels as one list element, so spaces in it need no quoting. True means the
    // process started, not that it opened the file.
    if (!QProcess::startDetached(editor, {p_filePath})) {
        qWarning() << "SETTINGS: video editor could not be started" << editor << p_filePath;
        return false;
    }
    qDebug() << ">>> VIDEO EDITOR STARTED" << editor << p_filePath;
    return true;
}
