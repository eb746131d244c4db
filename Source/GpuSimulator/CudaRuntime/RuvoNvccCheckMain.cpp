// Links the toolkit build of the device code; it is not run (there may be no
// device), but if it is, it probes the device and prints what it found.
#include "RuvoCuda.h"
#include "RuvoSimPipeline.h"
#include "SphericalPhiGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    RuvoCuda probe;
    std::string name;
    const int result = probe.InitDevice(name);
    std::printf("probe result %d, device \"%s\"\n", result, name.c_str());
    if (result == Cuda_Device_Found && argc > 1)
    {
        probe.PrintDeviceInfo();
    }
    // Reference every launcher so that the linker must resolve them all.
    const void* launchers[] = {reinterpret_cast<const void*>(&LaunchApplyMass),
                               reinterpret_cast<const void*>(&LaunchHalfStepDepth),
                               reinterpret_cast<const void*>(&LaunchApplyMomentum),
                               reinterpret_cast<const void*>(&LaunchPassthroughIntermediate),
                               reinterpret_cast<const void*>(&LaunchApplyFault),
                               reinterpret_cast<const void*>(&LaunchApplyFaultWithFlux),
                               reinterpret_cast<const void*>(&LaunchApplySerie),
                               reinterpret_cast<const void*>(&LaunchApplySerieWithFlux),
                               reinterpret_cast<const void*>(&LaunchMomentumTopDown),
                               reinterpret_cast<const void*>(&LaunchGenerateSphericalParams)};
    (void)argv;
    return launchers[0] != nullptr ? 0 : 1;
}
