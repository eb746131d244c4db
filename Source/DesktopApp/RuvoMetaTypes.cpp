/*
 * Makes the project's types known to Qt's meta-type system at run time, so that queued signals can
 * carry them.
 */
#include "RuvoMetaTypes.h"

namespace RuvoUtility
{
void RegisterProjectMetaTypes()
{
    // Queued connections made by signature look types up by name, so each string must match the
    // spelling used in the signals.
    qRegisterMetaType<RuvoDomain>("RuvoDomain");
    qRegisterMetaType<RuvoFaultInput>("RuvoFaultInput");
    qRegisterMetaType<RuvoSimulationOptions>("RuvoSimulationOptions");
    qRegisterMetaType<RuvoDomainEquationType>("RuvoDomainEquationType");
    qRegisterMetaType<RuvoSimulatorType>("RuvoSimulatorType");
    qRegisterMetaType<RuvoSaveFileType>("RuvoSaveFileType");
    qRegisterMetaType<RuvoFrictionType>("RuvoFrictionType");
    qRegisterMetaType<RuvoPeriodAxis>("RuvoPeriodAxis");
    qRegisterMetaType<std::string>("std::string");
}
} // namespace RuvoUtility
