/*
 * Pairs new and delete of the engine inside this library, behind its C entry points.
 */
#include "RuvoSimulatorCPUExports.h"

#include "RuvoSimulatorCPU.h"

RuvoSimulatorI* CreateCPUSimulator(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults)
{
    return new RuvoSimulatorCPU(domains, faults);
}

void DeleteCPUSimulator(RuvoSimulatorI* simulator)
{
    delete simulator;
}
