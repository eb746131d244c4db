#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulatorI.h"

#include <vector>

#if defined(_WIN32)
#define RUVO_MORVIK_EXPORT __declspec(dllexport)
#else
#define RUVO_MORVIK_EXPORT __attribute__((visibility("default")))
#endif

// The only entry points of the second CPU engine's library. The caller owns
// the engine and destroys it through DeleteMorvikSimulator (or the virtual
// destructor); both lists must outlive it.
extern "C"
{
    RUVO_MORVIK_EXPORT RuvoSimulatorI* CreateMorvikSimulator(std::vector<RuvoDomain>* domains,
                                                             std::vector<RuvoFaultInput>* faults);
    RUVO_MORVIK_EXPORT void DeleteMorvikSimulator(RuvoSimulatorI* simulator);
}
