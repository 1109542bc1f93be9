/*
 * Swaps APPDATA for a temporary folder during the object's life and restores it afterwards; the
 * settings redirect is a separate call and outlasts the object.
 */
#include "testenvironment.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>

TestEnvironment::TestEnvironment()
{
    // qgetenv() gives an empty array for both unset and empty, so this flag decides between
    // restoring and unsetting.
    m_hadAppData = qEnvironmentVariableIsSet("APPDATA");
    m_previousAppData = qgetenv("APPDATA");
    if (m_dir.isValid())
        qputenv("APPDATA", QDir::toNativeSeparators(m_dir.path()).toUtf8());
}

TestEnvironment::~TestEnvironment()
{
    if (m_hadAppData)
        qputenv("APPDATA", m_previousAppData);
    else
        qunsetenv("APPDATA");
}

bool TestEnvironment::isValid() const
{
    return m_dir.isValid();
}

QString TestEnvironment::appDataPath() const
{
    return m_dir.path();
}

QString TestEnvironment::dataFolderPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("OrinexTaliverCoVideoPlayer"));
}

QString TestEnvironment::settingsPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("config"));
}

void TestEnvironment::redirectSettings() const
{
    // Affects only QSettings objects created afterwards, so call it before the code under test
    // opens its settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath());
}

bool TestEnvironment::hasOpenGL()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    // A context can only be made current on a surface of compatible format.
    surface.setFormat(context.format());
    surface.create();
    return surface.isValid() && context.makeCurrent(&surface);
}
