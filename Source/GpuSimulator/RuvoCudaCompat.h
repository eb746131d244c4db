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

#else

#include <cuda_runtime.h>

#if defined(__CUDACC__)
#define RUVO_LAUNCH(kernel, grid, block, stream, ...) kernel<<<(grid), (block), 0, (stream)>>>(__VA_ARGS__)
#define RUVO_LAUNCH_COOPERATIVE(kernel, grid, block, stream, ...)                                            \
    kernel<<<(grid), (block), 0, (stream)>>>(__VA_ARGS__)
#endif

#endif
