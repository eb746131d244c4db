#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulatorI.h"

#include <vector>

#if defined(_WIN32)
#define RUVO_CPU_EXPORT __declspec(dllexport)
#else
#define RUVO_CPU_EXPORT __attribute__((visibility("default")))
#endif

// The only entry points of the engine library. The caller owns the engine and
// destroys it through DeleteCPUSimulator (or the virtual destructor); both
// lists must outlive it.
extern "C"
{
    RUVO_CPU_EXPORT RuvoSimulatorI* CreateCPUSimulator(std::vector<RuvoDomain>* domains,
                                                       std::vector<RuvoFaultInput>* faults);
    RUVO_CPU_EXPORT void DeleteCPUSimulator(RuvoSimulatorI* simulator);
}
