#pragma once

// Settings of the emulated device, for tests and developer tools. They are
// process-wide; change them only while no device work is in flight.

#include <cstddef>

namespace RuvoHost
{
enum class FilterWeights;

struct DeviceSettings
{
    int deviceCount = 1;         // 0: the count query reports no device
    bool propertiesFail = false; // the property query of device 0 fails
    int major = 7;               // compute capability
    int minor = 5;
    std::size_t memoryBudget = 0; // bytes of device memory; 0: the host's physical memory
    unsigned int hostThreads = 0; // threads that run blocks; 0: the hardware's count
};

// Replaces the settings; the default record restores the defaults.
void SetDeviceSettings(const DeviceSettings& settings);
DeviceSettings GetDeviceSettings();

void SetFilterWeights(FilterWeights weights);

// Device memory in use (linear memory and arrays), in bytes.
std::size_t DeviceBytesInUse();

// Clears the sticky error that a bad surface write left (as a device reset would).
void ClearStickyError();
} // namespace RuvoHost
