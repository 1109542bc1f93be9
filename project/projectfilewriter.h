#pragma once

#include "project/projectdocument.h"

#include <QByteArray>
#include <QString>

// Turns a project into its XML text and stores it. The file on disk is replaced
// atomically, so a crash, a kill or a full disk keeps the previous file whole.
class ProjectFileWriter
{
public:
    // p_ok, when given, is false when the XML writer reported an error.
    static QByteArray toXml(const ProjectDocument &p_document, bool *p_ok = nullptr);
    // False when the file cannot be written; p_error then says why (the
    // system's reason, such as "No space left on device") and the previous
    // file is left as it was.
    static bool writeFile(const QString &p_path, const ProjectDocument &p_document,
                          QString *p_error = nullptr);
    // The same atomic, verified replacement for bytes already made.
    static bool writeBytes(const QString &p_path, const QByteArray &p_bytes, QString *p_error = nullptr);
    // "#rrggbb"; an invalid colour is written as white.
    static QString colorText(const QColor &p_color);
    // Portable key text such as "F5"; empty for no key.
    static QString shortcutText(int p_key);
};
