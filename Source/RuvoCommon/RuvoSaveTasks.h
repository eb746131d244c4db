#pragma once

#include "RuvoEnums.h"
#include "RuvoGridProps.h"
#include "RuvoOutputTypes.h"
#include "RuvoSimulatorI.h"

#include <string>
#include <vector>

// The work items of an engine's file-writer thread (KxWorker). Each task owns
// the values it writes, so the caller may reuse or free its buffers as soon
// as the task is queued. A grid that cannot be written is reported on
// standard error as "<name>, ERROR <message>", and its code returned so that
// the engine can end the run.
namespace RuvoUtility
{
// Writes one snapshot grid to name plus the suffix of type, then hands the
// values to display (when not null), whatever the outcome of the write.
int SaveGridTask(RuvoGridProps props, std::vector<float> data, std::string name, RuvoSaveFileType type,
                 RuvoRealTimeDisplayI* display, RuvoOutputKinds::RuvoOutputTypes outputType, int domainIndex);

// Writes one end-of-run grid (maxima, minima, arrival times) to name plus the
// suffix of type.
int SaveSummaryGridTask(std::vector<float> data, RuvoGridProps props, std::string name,
                        RuvoSaveFileType type);

// What a user is told of a grid that one of the tasks could not write: the
// file and the reason.
std::string GridWriteFailure(const std::string& name, RuvoSaveFileType type, int code);
} // namespace RuvoUtility
