/*
 * Keeps a few session values in the user's QSettings store under fixed keys. Setters go through
 * write() and getters through read(), with nothing cached in memory, so a getter sees what was
 * stored last. Setters store the value as given; the autosave and program level getters check it
 * on the way out, so bad stored data is dealt with on reading.
 */
#include "app/sessionsettings.h"

#include "base/appsettings.h"
#include "monitor/programlevelcontrol.h"
#include "project/projectrecovery.h"

#include <QDebug>
#include <QSettings>

namespace {

const char *const ReopenKey = "Session/reopenLastProject";
const char *const LastProjectKey = "Session/lastProject";
const char *const AutosaveKey = "Session/autosaveSeconds";
const char *const ProgramLevelKey = "Audio/programLevelTenthsDb";

void write(const char *p_key, const QVariant &p_value)
{
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    settings.setValue(QLatin1String(p_key), p_value);
    settings.sync();
}

QVariant read(const char *p_key, const QVariant &p_default)
{
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    return settings.value(QLatin1String(p_key), p_default);
}

} // namespace

bool SessionSettings::reopenLastProject()
{
    return read(ReopenKey, true).toBool();
}

void SessionSettings::setReopenLastProject(bool p_reopen)
{
    write(ReopenKey, p_reopen);
    qDebug() << "SETTINGS: reopen last project stored" << p_reopen;
}

QString SessionSettings::lastProject()
{
    return read(LastProjectKey, QString()).toString();
}

void SessionSettings::setLastProject(const QString &p_name)
{
    write(LastProjectKey, p_name);
}

int SessionSettings::autosaveSeconds()
{
    bool ok = false;
    // A stored "abc" fails toInt() and a stored -5 fails the range check, so both give the
    // default; a stored 0 passes and is kept.
    const int seconds = read(AutosaveKey, ProjectRecovery::DefaultIntervalSeconds).toInt(&ok);
    return ok && seconds >= 0 ? seconds : ProjectRecovery::DefaultIntervalSeconds;
}

void SessionSettings::setAutosaveSeconds(int p_seconds)
{
    write(AutosaveKey, p_seconds);
    qDebug() << "SETTINGS: autosave interval stored" << p_seconds;
}

int SessionSettings::programLevelTenthsDb()
{
    bool ok = false;
    const int tenths = read(ProgramLevelKey, 0).toInt(&ok);
    // Text that is not a number gives 0; a number is clamped to the control's range.
    return ok ? qBound(ProgramLevelControl::MinTenthsDb, tenths, ProgramLevelControl::MaxTenthsDb) : 0;
}

void SessionSettings::setProgramLevelTenthsDb(int p_tenthsDb)
{
    write(ProgramLevelKey, p_tenthsDb);
}
