#pragma once

#include "RuvoCudaI.h"

#define RUVO_GPU_EXPORT __attribute__((visibility("default")))

// The C entry points of the RuvoSimulatorGPU library.
extern "C"
{
    // A new device probe; the caller owns it and frees it with DeleteCudaEntry.
    RUVO_GPU_EXPORT RuvoCudaI* CreateCudaEntry();
    // Frees a probe made by CreateCudaEntry; null is ignored.
    RUVO_GPU_EXPORT void DeleteCudaEntry(RuvoCudaI* probe);
}
