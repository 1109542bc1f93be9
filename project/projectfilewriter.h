#pragma once

#include "project/projectdocument.h"

#include <QByteArray>
#include <QString>

// Turns a project into its XML text and stores it. The file on disk is replaced
// atomically, so a crash, a kill or a full disk keeps the previous file whole.
class ProjectFileWriter
{
public:
    static QByteArray toXml(const ProjectDocument &p_document);
    // False when the file cannot be written; p_error then says why.
    static bool writeFile(const QString &p_path, const ProjectDocument &p_document,
                          QString *p_error = nullptr);
    // "#rrggbb"; an invalid colour is written as white.
    static QString colorText(const QColor &p_color);
    // Portable key text such as "F5"; empty for no key.
    static QString shortcutText(int p_key);
};
