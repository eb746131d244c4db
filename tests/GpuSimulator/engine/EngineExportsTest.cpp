// The engine's C entry points, through its shared library.
#include "RuvoSimulatorGPUExports.h"

#include <gtest/gtest.h>

TEST(EngineExports, FactoryMakesAnIdleEngineThatTheDeleterFrees)
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulatorI* engine = CreateCudaSimulator(&domains, &faults);
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->IsRunning());
    engine->Stop(); // no run thread attached
    DeleteCudaSimulator(engine);
    DeleteCudaSimulator(nullptr);
}
