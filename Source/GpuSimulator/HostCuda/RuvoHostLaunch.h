#pragma once

// Kernel launches of the host emulation. RuvoCudaCompat.h maps its launch
// macros onto these templates; the kernel is a template argument, so each
// device thread is a direct (inlinable) call.
//
// Plain launches run the blocks in parallel on a pool of host threads (blocks
// are independent) and the threads of a block in order. Cooperative launches
// run every thread of a block as a fiber on one host thread, so that
// __syncthreads and __shfl_down_sync can suspend a thread until its block or
// warp has caught up.

#include <tuple>
#include <type_traits>
#include <utility>

namespace RuvoHost
{
using BlockFunction = void (*)(void* context);
using ThreadFunction = void (*)(void* context);

// Checks a launch configuration; a bad one sets the last error and returns false.
bool CheckLaunch(dim3 grid, dim3 block);

// Runs run(context) once per block, with blockIdx, blockDim and gridDim set on
// the host thread that runs it. Returns when every block is done.
void RunGrid(dim3 grid, dim3 block, BlockFunction run, void* context);

// Runs every thread of the current block (blockDim) as a fiber.
void RunBlockAsFibers(ThreadFunction thread, void* context);

template <typename... P> std::tuple<std::decay_t<P>...> KernelParameters(void (*)(P...));

template <auto Kernel> using KernelTuple = decltype(KernelParameters(Kernel));

template <auto Kernel> void RunBlockInOrder(void* context)
{
    auto& parameters = *static_cast<KernelTuple<Kernel>*>(context);
    const dim3 size = blockDim;
    for (unsigned int z = 0; z < size.z; ++z)
    {
        for (unsigned int y = 0; y < size.y; ++y)
        {
            for (unsigned int x = 0; x < size.x; ++x)
            {
                threadIdx = uint3{x, y, z};
                std::apply(Kernel, parameters);
            }
        }
    }
}

template <auto Kernel> void RunThread(void* context)
{
    std::apply(Kernel, *static_cast<KernelTuple<Kernel>*>(context));
}

template <auto Kernel> void RunBlockCooperatively(void* context)
{
    RunBlockAsFibers(&RunThread<Kernel>, context);
}

template <auto Kernel, typename... A>
void Launch(dim3 grid, dim3 block, cudaStream_t /*stream: work runs in issue order*/, A&&... arguments)
{
    if (!CheckLaunch(grid, block))
    {
        return;
    }
    KernelTuple<Kernel> parameters(std::forward<A>(arguments)...);
    RunGrid(grid, block, &RunBlockInOrder<Kernel>, &parameters);
}

template <auto Kernel, typename... A>
void LaunchCooperative(dim3 grid, dim3 block, cudaStream_t /*stream*/, A&&... arguments)
{
    if (!CheckLaunch(grid, block))
    {
        return;
    }
    KernelTuple<Kernel> parameters(std::forward<A>(arguments)...);
    RunGrid(grid, block, &RunBlockCooperatively<Kernel>, &parameters);
}
} // namespace RuvoHost
