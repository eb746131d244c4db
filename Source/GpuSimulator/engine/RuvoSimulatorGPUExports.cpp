#include "RuvoSimulatorGPUExports.h"

#include "RuvoSimulatorGPU.h"

#include <cstdio>
#include <exception>

RuvoSimulatorI* CreateCudaSimulator(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults)
{
    // No exception crosses the C boundary: an engine that cannot be made is null.
    try
    {
        return new RuvoSimulatorGPU(domains, faults);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "GPU engine cannot be created: %s\n", error.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "GPU engine cannot be created\n");
    }
    return nullptr;
}

void DeleteCudaSimulator(RuvoSimulatorI* engine)
{
    delete engine;
}
