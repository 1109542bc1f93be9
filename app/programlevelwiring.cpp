/*
 * Gives the stored program level to the desk's control and to the bus, then sends each later
 * change to the bus and back into the settings.
 */
#include "app/programlevelwiring.h"

#include "app/sessionsettings.h"
#include "media/programsoundbus.h"
#include "monitor/programlevelcontrol.h"

#include <QDebug>
#include <QObject>

namespace ProgramLevelWiring {

void connect(ProgramLevelControl *p_control, ProgramSoundBus *p_bus)
{
    if (!p_control || !p_bus)
        return;
    const int stored = SessionSettings::programLevelTenthsDb();
    // Set before the signal is connected, so restoring does not write the settings again; the bus
    // therefore needs its own call below.
    p_control->setGainTenthsDb(stored);
    p_bus->setMasterGain(ProgramLevelControl::linearGain(stored));
    qDebug() << "PGM LEVEL: restored" << ProgramLevelControl::readoutText(stored);
    // The bus takes calls from any thread: no hand-over needed.
    QObject::connect(p_control, &ProgramLevelControl::gainChanged, p_control, [p_bus](int p_tenthsDb) {
        p_bus->setMasterGain(ProgramLevelControl::linearGain(p_tenthsDb));
        SessionSettings::setProgramLevelTenthsDb(p_tenthsDb);
    });
}

} // namespace ProgramLevelWiring
