#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulatorI.h"

#include <vector>

#define RUVO_GPU_ENGINE_EXPORT __attribute__((visibility("default")))

// The engine's C entry points.
extern "C"
{
    // A new GPU engine on the caller's lists, which it keeps without owning
    // them; null when it cannot be made (no device memory). The caller owns
    // the engine and destroys it through its virtual destructor.
    RUVO_GPU_ENGINE_EXPORT RuvoSimulatorI* CreateCudaSimulator(std::vector<RuvoDomain>* domains,
                                                               std::vector<RuvoFaultInput>* faults);
    // Destroys an engine made by CreateCudaSimulator; null is ignored.
    RUVO_GPU_ENGINE_EXPORT void DeleteCudaSimulator(RuvoSimulatorI* engine);
}
