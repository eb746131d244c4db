#include "RuvoCudaCheck.h"

RuvoCudaFailure::RuvoCudaFailure(const std::string& what, cudaError_t error)
    : std::runtime_error(what + ": " + cudaGetErrorString(error)), code(error)
{
}

namespace RuvoCudaCheck
{
void Check(cudaError_t result, const char* what)
{
    if (result == cudaSuccess)
    {
        return;
    }
    // The failed call also left its result as the thread's last error; clear
    // it, so that the next launch check does not report it a second time.
    static_cast<void>(cudaGetLastError());
    if (result == cudaErrorMemoryAllocation)
    {
        throw GPUOutOfMemory();
    }
    throw RuvoCudaFailure(what, result);
}

void CheckLaunch(const char* kernelName)
{
    Check(cudaGetLastError(), kernelName);
}
} // namespace RuvoCudaCheck
