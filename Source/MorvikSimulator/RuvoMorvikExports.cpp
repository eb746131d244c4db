#include "RuvoSimulatorMorvik.h"

#define RUVO_MORVIK_EXPORT extern "C" __attribute__((visibility("default")))

RUVO_MORVIK_EXPORT RuvoSimulatorI* CreateMorvikSimulator(std::vector<RuvoDomain>* domains,
                                                         std::vector<RuvoFaultInput>* faults)
{
    return new RuvoSimulatorMorvik(domains, faults);
}

RUVO_MORVIK_EXPORT void DeleteMorvikSimulator(RuvoSimulatorI* simulator)
{
    delete simulator;
}
