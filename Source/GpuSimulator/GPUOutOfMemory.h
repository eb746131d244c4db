#pragma once

#include <stdexcept>

// A device allocation failed for want of memory; Initialize turns it into
// error 18.
class GPUOutOfMemory : public std::runtime_error
{
public:
    GPUOutOfMemory() : std::runtime_error("GPU out of Memory") {}
};
