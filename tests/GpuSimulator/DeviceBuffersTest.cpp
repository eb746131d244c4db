#include "GpuTestSupport.h"

#include "CudaVector.h"
#include "GPUOutOfMemory.h"
#include "RuvoDeviceState.h"
#include "RuvoGpuConstants.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using GpuTest::HostGrid;

namespace
{
class DeviceBuffersTest : public ::testing::Test
{
protected:
    void LimitMemoryTo(std::size_t bytesMore)
    {
        RuvoHost::DeviceSettings settings;
        settings.memoryBudget = RuvoHost::DeviceBytesInUse() + bytesMore;
        RuvoHost::SetDeviceSettings(settings);
    }

    GpuTest::DeviceSettingsGuard guard;
};

std::vector<float> Read(const CudaVector<float>& v)
{
    std::vector<float> host(v.Size());
    v.DownloadAsync(host.data(), 0, v.Size(), nullptr);
    return host;
}
} // namespace

TEST_F(DeviceBuffersTest, VectorCapacityGrowsInStepsOf256)
{
    struct Case
    {
        std::size_t size, capacity;
    };
    for (const Case& c : {Case{1, 256}, Case{256, 256}, Case{257, 512}, Case{1000, 1024}})
    {
        CudaVector<float> v(c.size);
        EXPECT_EQ(v.Size(), c.size);
        EXPECT_EQ(v.Capacity(), c.capacity);
    }
    CudaVector<float> v(257);
    const float* block = v.Data();
    v.Resize(300);
    EXPECT_EQ(v.Data(), block) << "a resize within the capacity keeps the block";
    EXPECT_EQ(v.Size(), 300u);
    EXPECT_EQ(v.Capacity(), 512u);
    v.Resize(10);
    EXPECT_EQ(v.Capacity(), 512u) << "the capacity never shrinks";
}

TEST_F(DeviceBuffersTest, VectorKeepsItsElementsWhenItGrowsAndCopies)
{
    std::vector<float> host(200);
    std::iota(host.begin(), host.end(), 1.0f);
    CudaVector<float> v;
    v.Upload(host.data(), host.size());
    EXPECT_EQ(v.Capacity(), 256u);
    v.Resize(600);
    EXPECT_EQ(v.Capacity(), 768u);
    v.Resize(200);
    EXPECT_EQ(Read(v), host);

    const CudaVector<float> copy(v);
    EXPECT_NE(copy.Data(), v.Data());
    EXPECT_EQ(copy.Capacity(), v.Capacity());
    EXPECT_EQ(Read(copy), host);

    std::vector<CudaVector<float>> many;
    for (int k = 0; k < 5; ++k)
    {
        many.push_back(v); // growing the outer vector moves or copies its elements
    }
    EXPECT_EQ(Read(many[0]), host);
}

TEST_F(DeviceBuffersTest, UploadReplacesTheBlockOnlyWhenItMustGrow)
{
    CudaVector<SimConstantsGPU> constants(1);
    const SimConstantsGPU* block = constants.Data();
    SimConstantsGPU sim;
    sim.dt = 0.5f;
    constants.Upload(&sim, 1);
    EXPECT_EQ(constants.Data(), block);
    std::vector<DomainConstantsGPU> domains(300);
    CudaVector<DomainConstantsGPU> d(2);
    d.Upload(domains.data(), domains.size());
    EXPECT_EQ(d.Size(), 300u);
    EXPECT_EQ(d.Capacity(), 512u);
}

TEST_F(DeviceBuffersTest, ReleaseFreesEverything)
{
    const std::size_t before = RuvoHost::DeviceBytesInUse();
    {
        CudaVector<float4> v(1000);
        DomainStateGPU state(40, 30);
        EXPECT_GT(RuvoHost::DeviceBytesInUse(), before);
        v.Release();
        EXPECT_EQ(v.Data(), nullptr);
        EXPECT_EQ(v.Size(), 0u);
        EXPECT_EQ(v.Capacity(), 0u);
    }
    EXPECT_EQ(RuvoHost::DeviceBytesInUse(), before);
}

TEST_F(DeviceBuffersTest, OutOfMemoryRaisesGpuOutOfMemoryAndLeaksNothing)
{
    LimitMemoryTo(3 * 40 * 30 * sizeof(float)); // three of the five grids of a state
    const std::size_t before = RuvoHost::DeviceBytesInUse();
    try
    {
        DomainStateGPU state(40, 30);
        FAIL() << "the fourth grid cannot fit";
    }
    catch (const GPUOutOfMemory& e)
    {
        EXPECT_STREQ(e.what(), "GPU out of Memory");
    }
    EXPECT_EQ(RuvoHost::DeviceBytesInUse(), before) << "the grids made before the failure are released";
    EXPECT_THROW(CudaVector<float>(100000), GPUOutOfMemory);
    CudaVector<float> small(100);
    EXPECT_THROW(small.Resize(100000), GPUOutOfMemory);
    EXPECT_EQ(small.Size(), 100u) << "a failed resize leaves the vector as it was";
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the failure is not reported a second time";
}

TEST_F(DeviceBuffersTest, GridHoldsItsDataAndItsViews)
{
    const HostGrid host(21, 17, [](int i, int j) { return static_cast<float>(i * 3 - j); });
    CudaGrid grid = GpuTest::Upload(host);
    EXPECT_EQ(grid.Kind(), CudaGridKind::Float);
    EXPECT_EQ(grid.Width(), 21u);
    EXPECT_EQ(grid.Height(), 17u);
    EXPECT_NE(grid.Texture(), 0u);
    EXPECT_NE(grid.Surface(), 0u);
    EXPECT_EQ(GpuTest::Download(grid).values, host.values);

    const cudaTextureObject_t oldTexture = grid.Texture();
    grid.CreateViews();
    EXPECT_NE(grid.Texture(), 0u);
    static_cast<void>(oldTexture);

    const CudaGrid copy(grid);
    EXPECT_NE(copy.Texture(), grid.Texture());
    EXPECT_EQ(GpuTest::Download(copy).values, host.values);

    std::vector<CudaGrid> grids(3);
    grids.push_back(grid);
    EXPECT_EQ(GpuTest::Download(grids.back()).values, host.values);
}

TEST_F(DeviceBuffersTest, EmptyGridIsAPlaceholder)
{
    const std::size_t before = RuvoHost::DeviceBytesInUse();
    CudaGrid empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Texture(), 0u);
    EXPECT_EQ(empty.Surface(), 0u);
    empty.Release();
    const CudaGrid copy(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(RuvoHost::DeviceBytesInUse(), before);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST_F(DeviceBuffersTest, Float4GridFiltersEveryChannel)
{
    std::vector<float4> texels{make_float4(0, 1, 2, 3), make_float4(4, 5, 6, 7)};
    const CudaGrid grid(CudaGridKind::Float4, 2, 1, texels.data());
    EXPECT_EQ(grid.TexelBytes(), 16u);
    std::vector<float4> back(2);
    grid.DownloadAsync(back.data(), nullptr);
    EXPECT_EQ(back[1].w, 7.0f);
    const float4 mean = tex2D<float4>(grid.Texture(), 1.0f, 0.5f);
    EXPECT_EQ(mean.x, 2.0f);
    EXPECT_EQ(mean.w, 5.0f);
}

TEST_F(DeviceBuffersTest, FaultInputHoldsItsSlots)
{
    const HostGrid eta(5, 4, 1.0f);
    const HostGrid mx(5, 4, 2.0f);
    const HostGrid ny(5, 4, 3.0f);
    const FaultInputGPU levelOnly(5, 4, eta.Data(), 30.0f);
    EXPECT_FALSE(levelOnly.hasFlux);
    EXPECT_EQ(levelOnly.time, 30.0f);
    EXPECT_FALSE(levelOnly.grids[0].IsEmpty());
    EXPECT_TRUE(levelOnly.grids[1].IsEmpty());
    const FaultInputGPU withFlux(5, 4, eta.Data(), mx.Data(), ny.Data(), 0.0f);
    EXPECT_TRUE(withFlux.hasFlux);
    EXPECT_EQ(GpuTest::Download(withFlux.grids[1]).values, mx.values);
    EXPECT_EQ(GpuTest::Download(withFlux.grids[2]).values, ny.values);
    EXPECT_TRUE(withFlux.grids[3].IsEmpty());
}
