/*
 * Turns typed text into a project file name and checks it: fileName trims and completes the text,
 * then isValid judges the result, ending included.
 */
#include "project/projectname.h"

#include <QObject>

#include <algorithm>

namespace {

// Bytes a Linux file name may have.
constexpr int MaxNameBytes = 255;

} // namespace

// Reports the first rule that fails; p_error is emptied on success. Length counts in UTF-8 bytes:
// 126 times "é" plus ".vcw" is 256 bytes and too long, 125 times is 254 and fits.
bool ProjectName::isValid(const QString &p_name, QString *p_error)
{
    QString error;
    if (p_name.trimmed().isEmpty())
        error = QObject::tr("Please enter a preset name.");
    else if (p_name.contains(QLatin1Char('/')) || p_name.contains(QLatin1Char('\\')))
        error = QObject::tr("A project name cannot contain \"/\" or \"\\\": \"%1\".").arg(p_name);
    else if (p_name.startsWith(QLatin1Char('.')))
        error = QObject::tr("A project name cannot start with a dot: \"%1\".").arg(p_name);
    else if (std::any_of(p_name.cbegin(), p_name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        error = QObject::tr("A project name cannot contain control characters.");
    else if (p_name.toUtf8().size() > MaxNameBytes)
        error = QObject::tr("The project name is too long.");
    if (p_error)
        *p_error = error;
    return error.isEmpty();
}

QString ProjectName::fileName(const QString &p_text, QString *p_error)
{
    if (p_error)
        p_error->clear();
    QString name = p_text.trimmed();
    // Returns before isValid, so a blank answer carries no error text.
    if (name.isEmpty())
        return QString();
    if (!name.endsWith(QLatin1String(".vcw"), Qt::CaseInsensitive))
        name += QLatin1String(".vcw");
    return isValid(name, p_error) ? name : QString();
}
