#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulatorI.h"

#include <vector>

#define RUVO_MORVIK_EXPORT extern "C" __attribute__((visibility("default")))

// The only entry points of the second CPU engine's library. The caller owns
// the engine and destroys it through DeleteMorvikSimulator (or the virtual
// destructor); both lists must outlive it.
RUVO_MORVIK_EXPORT RuvoSimulatorI* CreateMorvikSimulator(std::vector<RuvoDomain>* domains,
                                                         std::vector<RuvoFaultInput>* faults);
RUVO_MORVIK_EXPORT void DeleteMorvikSimulator(RuvoSimulatorI* simulator);
