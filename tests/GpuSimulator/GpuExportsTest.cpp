// The deliverable's C entry points, called through the shared library.
#include "RuvoGpuExports.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

TEST(GpuExportsTest, ProbeIsMadeAndFreedThroughTheLibrary)
{
    RuvoCudaI* probe = CreateCudaEntry();
    ASSERT_NE(probe, nullptr);
    std::string name;
    EXPECT_EQ(probe->InitDevice(name), Cuda_Device_Found);
    EXPECT_FALSE(name.empty());
    DeleteCudaEntry(probe);
    DeleteCudaEntry(nullptr);
}

TEST(GpuExportsTest, OnlyTheEntryPointsAreExported)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_NE(dlsym(self, "CreateCudaEntry"), nullptr);
    EXPECT_NE(dlsym(self, "DeleteCudaEntry"), nullptr);
    // The emulated runtime is inside the library, not part of its interface.
    EXPECT_EQ(dlsym(self, "cudaMalloc"), nullptr);
    dlclose(self);
}
