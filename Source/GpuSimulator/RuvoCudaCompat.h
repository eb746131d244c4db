#pragma once

// The one place that decides, per build, what the GPU engine runs on: the CUDA
// runtime of the toolkit, or the host emulation (HostCuda/) on machines
// without a device. Kernels and host code include this header only, and
// launch kernels through the macros below instead of the <<< >>> syntax:
//
//   RUVO_LAUNCH(Kernel, grid, block, stream, arguments...)
//       kernels whose threads are independent;
//   RUVO_LAUNCH_COOPERATIVE(Kernel, grid, block, stream, arguments...)
//       kernels whose threads meet at __syncthreads or exchange values with
//       __shfl_down_sync (the emulation runs their threads as fibers).

#if defined(RUVO_GPU_HOST_EMULATION)

#include "HostCuda/RuvoHostCuda.h"

#define RUVO_LAUNCH(kernel, grid, block, stream, ...)                                                        \
    ::RuvoHost::Launch<&kernel>((grid), (block), (stream), __VA_ARGS__)
#define RUVO_LAUNCH_COOPERATIVE(kernel, grid, block, stream, ...)                                            \
    ::RuvoHost::LaunchCooperative<&kernel>((grid), (block), (stream), __VA_ARGS__)

#include "HostCuda/RuvoHostControl.h"

// Bounds the host threads that run the blocks of a launch (0: one per core),
// so that a run's thread count holds for the emulated device too.
inline void RuvoBoundHostThreads(unsigned int threads)
{
    RuvoHost::DeviceSettings settings = RuvoHost::GetDeviceSettings();
    settings.hostThreads = threads;
    RuvoHost::SetDeviceSettings(settings);
}

#else

#include <cuda_runtime.h>

// A device runs its blocks on its own cores.
inline void RuvoBoundHostThreads(unsigned int) {}

#if defined(__CUDACC__)
#define RUVO_LAUNCH(kernel, grid, block, stream, ...) kernel<<<(grid), (block), 0, (stream)>>>(__VA_ARGS__)
#define RUVO_LAUNCH_COOPERATIVE(kernel, grid, block, stream, ...)                                            \
    kernel<<<(grid), (block), 0, (stream)>>>(__VA_ARGS__)
#endif

#endif
