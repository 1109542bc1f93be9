#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives a test its own data folder: APPDATA points at a temporary directory
// for the lifetime of the object, so nothing touches the user's data.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    bool isValid() const;
    QString appDataPath() const;
    // APPDATA joined with the application's folder name.
    QString dataFolderPath() const;

    // Points the user-scope settings store (native and INI) at "config" in the
    // temporary directory, so nothing touches the operator's real settings.
    void redirectSettings() const;
    QString settingsPath() const;

    // True when an OpenGL context can be created (false on the offscreen platform).
    static bool hasOpenGL();

private:
    QTemporaryDir m_dir;
    QByteArray m_previousAppData;
    bool m_hadAppData = false;
};
