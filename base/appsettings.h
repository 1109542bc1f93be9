#pragma once

#include <QString>

// Resource path of the compiled-in picture the emergency pads play until the
// operator picks other fallback content.
extern const QString kDefaultFallbackContent;

// The two per-user settings kept outside the projects. Every access opens the
// store, touches one key and closes it again; writes are synced at once.
class AppSettings
{
public:
    static QString organizationName();
    static QString applicationName();

    // The compiled-in picture used when no other fallback content is chosen.
    static QString defaultFallbackContent();

    static QString fallbackContent();
    static void setFallbackContent(const QString &p_path);

    // Full path of the external video editor; empty when none is configured.
    static QString videoEditor();
    static void setVideoEditor(const QString &p_path);
    static void removeVideoEditor();

    // Starts the configured editor detached with the file as its only
    // argument (no shell involved). False when no editor is configured or it
    // could not be started.
    static bool startVideoEditor(const QString &p_filePath);
};
