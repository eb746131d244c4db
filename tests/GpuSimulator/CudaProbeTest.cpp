#include "GpuTestSupport.h"

#include "RuvoCuda.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CudaProbeTest : public ::testing::Test
{
protected:
    void Use(int count, int major, int minor, bool propertiesFail = false)
    {
        RuvoHost::DeviceSettings settings;
        settings.deviceCount = count;
        settings.major = major;
        settings.minor = minor;
        settings.propertiesFail = propertiesFail;
        RuvoHost::SetDeviceSettings(settings);
    }

    GpuTest::DeviceSettingsGuard guard;
    RuvoCuda probe;
};
} // namespace

TEST_F(CudaProbeTest, AcceptsOnlyDevicesThatRunTheBuiltCode)
{
    struct Case
    {
        int major, minor, expected;
    };
    // The device code is built for sm_75 (PTX compute_75): older devices cannot run it.
    const Case cases[] = {{7, 5, Cuda_Device_Found},        {8, 6, Cuda_Device_Found},
                          {12, 0, Cuda_Device_Found},       {7, 0, Cuda_Device_Incompatible},
                          {6, 1, Cuda_Device_Incompatible}, {3, 0, Cuda_Device_Incompatible},
                          {2, 1, Cuda_Device_Incompatible}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "compute capability " << c.major << "." << c.minor);
        Use(1, c.major, c.minor);
        std::string name = "before";
        EXPECT_EQ(probe.InitDevice(name), c.expected);
        EXPECT_EQ(name, "Host emulation") << "the name is filled in either case";
    }
}

TEST_F(CudaProbeTest, NoDeviceLeavesTheNameAsItWas)
{
    Use(0, 7, 5);
    std::string name = "unchanged";
    EXPECT_EQ(probe.InitDevice(name), Cuda_No_Device);
    EXPECT_EQ(name, "unchanged");

    Use(1, 7, 5, true);
    EXPECT_EQ(probe.InitDevice(name), Cuda_No_Device) << "a failed property query is no device";
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the probe leaves no error behind";
}

TEST_F(CudaProbeTest, PrintsTheDeviceProperties)
{
    Use(1, 8, 6);
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    testing::internal::CaptureStdout();
    probe.PrintDeviceInfo();
    const std::string printed = testing::internal::GetCapturedStdout();
    char memory[64];
    std::snprintf(memory, sizeof(memory), "%.2lf", static_cast<double>(prop.totalGlobalMem) / 1e6);
    const std::string expected = "GPU Name\t\t: Host emulation\n"
                                 "GPU Compute Capability\t: SM_86\n"
                                 "GPU SM Count\t\t: " +
                                 std::to_string(prop.multiProcessorCount) +
                                 "\n"
                                 "GPU Shared Memory(SM)\t: 64KB\n"
                                 "GPU Shared Memory(Block): 48KB\n"
                                 "GPU Async Engines\t: 0\n"
                                 "GPU Concurrent Kernel\t: 1\n"
                                 "GPU Max 2D Texture\t: (131072 x 65536)\n"
                                 "GPU Physical Memory\t: " +
                                 std::string(memory) + "MB\n\n";
    EXPECT_EQ(printed, expected);
}

TEST_F(CudaProbeTest, PhysicalMemoryIsTheBudget)
{
    RuvoHost::DeviceSettings settings;
    settings.memoryBudget = 2500000000u;
    RuvoHost::SetDeviceSettings(settings);
    testing::internal::CaptureStdout();
    probe.PrintDeviceInfo();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("GPU Physical Memory\t: 2500.00MB\n"), std::string::npos) << printed;
}
