#pragma once

#include "GPUOutOfMemory.h"
#include "RuvoCudaCompat.h"

#include <stdexcept>
#include <string>

// A runtime call failed in a way that would corrupt the run (a copy that did
// not happen, a launch that was refused, a kernel that faulted).
class RuvoCudaFailure : public std::runtime_error
{
public:
    RuvoCudaFailure(const std::string& what, cudaError_t error);
    cudaError_t Code() const { return code; }

private:
    cudaError_t code;
};

namespace RuvoCudaCheck
{
// Throws GPUOutOfMemory for an allocation failure and RuvoCudaFailure for any
// other failure; what names the call for the message.
void Check(cudaError_t result, const char* what);

// Checks the launch just issued (configuration and earlier device faults).
void CheckLaunch(const char* kernelName);
} // namespace RuvoCudaCheck
