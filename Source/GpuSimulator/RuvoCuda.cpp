/*
 * Probes CUDA device 0 and prints its properties. The probe goes from device count through
 * properties and compute capability to selection, and the first step that fails ends it with a
 * result code, not an exception. Printing queries the properties afresh, so it needs no earlier
 * probe.
 */
#include "RuvoCuda.h"

#include "RuvoCudaCompat.h"

#include <cstdio>

namespace
{
bool RunsOurCode(const cudaDeviceProp& prop)
{
    // The minor number counts only when the majors are equal: with a minimum of 7.5, 8.0 passes
    // although its minor is 0, and 7.0 fails.
    return prop.major > kRuvoMinComputeMajor ||
           (prop.major == kRuvoMinComputeMajor && prop.minor >= kRuvoMinComputeMinor);
}
} // namespace

int RuvoCuda::InitDevice(std::string& deviceName)
{
    int count = 0;
    if (cudaGetDeviceCount(&count) != cudaSuccess || count <= 0)
    {
        // CheckLaunch reads the thread's last error, so one left here would be blamed on a later
        // launch.
        static_cast<void>(cudaGetLastError());
        return Cuda_No_Device;
    }
    cudaDeviceProp prop{};
    if (cudaGetDeviceProperties(&prop, 0) != cudaSuccess)
    {
        static_cast<void>(cudaGetLastError());
        return Cuda_No_Device;
    }
    deviceName = prop.name;
    if (!RunsOurCode(prop))
    {
        return Cuda_Device_Incompatible;
    }
    if (cudaSetDevice(0) != cudaSuccess)
    {
        static_cast<void>(cudaGetLastError());
        return Cuda_No_Device;
    }
    return Cuda_Device_Found;
}

void RuvoCuda::PrintDeviceInfo()
{
    cudaDeviceProp prop{};
    if (cudaGetDeviceProperties(&prop, 0) != cudaSuccess)
    {
        static_cast<void>(cudaGetLastError());
        return;
    }
    std::printf("GPU Name\t\t: %s\n", prop.name);
    std::printf("GPU Compute Capability\t: SM_%d%d\n", prop.major, prop.minor);
    std::printf("GPU SM Count\t\t: %d\n", prop.multiProcessorCount);
    std::printf("GPU Shared Memory(SM)\t: %zdKB\n",
                static_cast<size_t>(prop.sharedMemPerMultiprocessor / 1024));
    std::printf("GPU Shared Memory(Block): %zdKB\n", static_cast<size_t>(prop.sharedMemPerBlock / 1024));
    std::printf("GPU Async Engines\t: %d\n", prop.asyncEngineCount);
    std::printf("GPU Concurrent Kernel\t: %d\n", prop.concurrentKernels);
    std::printf("GPU Max 2D Texture\t: (%d x %d)\n", prop.maxTexture2D[0], prop.maxTexture2D[1]);
    // Decimal megabytes (1e6 bytes), unlike the 1024-byte KB above.
    std::printf("GPU Physical Memory\t: %.2lfMB\n", static_cast<double>(prop.totalGlobalMem) / 1e6);
    std::printf("\n");
}
