#pragma once

#include "RuvoDomain.h"
#include "RuvoEnums.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulationOptions.h"

#include <QMetaType>

#include <string>
#include <vector>

// The project records and enums that travel in the program's signals. Declared
// once here, so that signal spies and queued connections know them.
Q_DECLARE_METATYPE(RuvoDomain)
Q_DECLARE_METATYPE(RuvoFaultInput)
Q_DECLARE_METATYPE(RuvoSimulationOptions)
Q_DECLARE_METATYPE(RuvoDomainEquationType)
Q_DECLARE_METATYPE(RuvoSimulatorType)
Q_DECLARE_METATYPE(RuvoSaveFileType)
Q_DECLARE_METATYPE(RuvoFrictionType)
Q_DECLARE_METATYPE(RuvoPeriodAxis)
Q_DECLARE_METATYPE(std::string)

namespace RuvoUtility
{
// Registers every type above; safe to call more than once.
void RegisterProjectMetaTypes();
} // namespace RuvoUtility
