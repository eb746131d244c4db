/*
 * Makes and destroys the second CPU engine, handing the caller's two lists straight to its
 * constructor.
 */
#include "RuvoSimulatorMorvikExports.h"

#include "RuvoSimulatorMorvik.h"

RuvoSimulatorI* CreateMorvikSimulator(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults)
{
    return new RuvoSimulatorMorvik(domains, faults);
}

void DeleteMorvikSimulator(RuvoSimulatorI* simulator)
{
    delete simulator;
}
