#pragma once

#include "RuvoCudaI.h"

// The lowest compute capability that runs the device code this library is
// built with (sm_75 with PTX for compute_75).
constexpr int kRuvoMinComputeMajor = 7;
constexpr int kRuvoMinComputeMinor = 5;

class RuvoCuda : public RuvoCudaI
{
public:
    int InitDevice(std::string& deviceName) override;
    void PrintDeviceInfo() override;
};
