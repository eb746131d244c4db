// The host emulation of the device runtime: what the kernels rely on from
// textures, surfaces, launches and memory.
#include "GpuTestSupport.h"

#include "CudaGrid.h"
#include "RuvoCudaCompat.h"
#include "RuvoLaunchConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using GpuTest::HostGrid;

namespace
{
// One float per probe point: the texture fetched at (x[k], y[k]).
__global__ void FetchAt(float* out, cudaTextureObject_t texture, const float2* at, unsigned int count)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    if (k < count)
    {
        out[k] = tex2D<float>(texture, at[k].x, at[k].y);
    }
}

__global__ void FetchAt1D(float* out, cudaTextureObject_t texture, const float* at, unsigned int count)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    if (k < count)
    {
        out[k] = tex1D<float>(texture, at[k]);
    }
}

__global__ void WriteCell(cudaSurfaceObject_t surface, int i, int j, float value)
{
    surf2Dwrite(value, surface, i * static_cast<int>(sizeof(float)), j);
}

__global__ void MarkCells(unsigned int* hits, unsigned int nx, unsigned int ny)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i < nx && j < ny)
    {
        reinterpret_cast<std::atomic<unsigned int>*>(hits)[j * nx + i].fetch_add(1);
    }
}

std::vector<float> Fetch(const CudaGrid& grid, const std::vector<float2>& points)
{
    float2* at = nullptr;
    float* out = nullptr;
    const unsigned int count = static_cast<unsigned int>(points.size());
    EXPECT_EQ(cudaMalloc(&at, count * sizeof(float2)), cudaSuccess);
    EXPECT_EQ(cudaMalloc(&out, count * sizeof(float)), cudaSuccess);
    EXPECT_EQ(cudaMemcpy(at, points.data(), count * sizeof(float2), cudaMemcpyHostToDevice), cudaSuccess);
    RUVO_LAUNCH(FetchAt, RuvoLaunch::Grid1D(count), RuvoLaunch::Block1D(), nullptr, out, grid.Texture(), at,
                count);
    std::vector<float> result(count);
    EXPECT_EQ(cudaMemcpy(result.data(), out, count * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(cudaFree(at), cudaSuccess);
    EXPECT_EQ(cudaFree(out), cudaSuccess);
    return result;
}

float FetchOne(const CudaGrid& grid, float x, float y)
{
    return Fetch(grid, {make_float2(x, y)})[0];
}

// 19 x 3 cells with value i + 100 j: every mean of two or four cells is exact.
HostGrid Ramp()
{
    return HostGrid(19, 3, [](int i, int j) { return static_cast<float>(i + 100 * j); });
}

class HostEmulationTest : public ::testing::Test
{
protected:
    GpuTest::DeviceSettingsGuard guard;
};
} // namespace

TEST_F(HostEmulationTest, TextureFetchesAtCentresFacesAndCorners)
{
    const HostGrid host = Ramp();
    const CudaGrid grid = GpuTest::Upload(host);
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 19; ++i)
        {
            SCOPED_TRACE(testing::Message() << "cell " << i << ", " << j);
            EXPECT_EQ(FetchOne(grid, i + 0.5f, j + 0.5f), host(i, j));
            EXPECT_EQ(FetchOne(grid, i + 1.0f, j + 0.5f), (host(i, j) + host(i + 1, j)) / 2);
            EXPECT_EQ(FetchOne(grid, i + 0.5f, j + 1.0f), (host(i, j) + host(i, j + 1)) / 2);
            EXPECT_EQ(FetchOne(grid, i + 1.0f, j + 1.0f),
                      (host(i, j) + host(i + 1, j) + host(i, j + 1) + host(i + 1, j + 1)) / 4);
        }
    }
}

TEST_F(HostEmulationTest, TextureFetchesClampToTheBorder)
{
    const HostGrid host = Ramp();
    const CudaGrid grid = GpuTest::Upload(host);
    struct Case
    {
        float x, y, expected;
    };
    const Case cases[] = {
        {-3.0f, 0.5f, host(0, 0)}, {19.0f + 5.0f, 0.5f, host(18, 0)}, {0.5f, -7.0f, host(0, 0)},
        {0.5f, 40.0f, host(0, 2)}, {-1.0f, -1.0f, host(0, 0)},        {25.0f, 25.0f, host(18, 2)},
        {0.0f, 0.5f, host(0, 0)},  {19.0f, 2.5f, host(18, 2)}, // half a cell beyond: the border cell
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        EXPECT_EQ(FetchOne(grid, c.x, c.y), c.expected);
    }
}

TEST_F(HostEmulationTest, CentreFetchIsExactBesideAValueThatIsNotFinite)
{
    HostGrid host(3, 3, 1.0f);
    host.Cell(2, 1) = std::numeric_limits<float>::infinity();
    host.Cell(1, 2) = std::numeric_limits<float>::quiet_NaN();
    const CudaGrid grid = GpuTest::Upload(host);
    EXPECT_EQ(FetchOne(grid, 1.5f, 1.5f), 1.0f);
    EXPECT_TRUE(std::isinf(FetchOne(grid, 2.0f, 1.5f)));
}

TEST_F(HostEmulationTest, LinearWeightsBetweenCentres)
{
    const HostGrid host(4, 1, [](int i, int) { return static_cast<float>(8 * i); });
    const CudaGrid grid = GpuTest::Upload(host);
    // A quarter of the way from cell 1 to cell 2.
    EXPECT_FLOAT_EQ(FetchOne(grid, 1.75f, 0.5f), 10.0f);
    // A third of the way: exact weights give 8 + 8/3; 8-bit weights round the
    // fraction to 85/256, as the hardware does.
    const float third = 1.5f + 1.0f / 3.0f;
    EXPECT_NEAR(FetchOne(grid, third, 0.5f), 8.0f + 8.0f / 3.0f, 1e-5f);
    RuvoHost::SetFilterWeights(RuvoHost::FilterWeights::Hardware8Bit);
    EXPECT_FLOAT_EQ(FetchOne(grid, third, 0.5f), 8.0f + 8.0f * 85.0f / 256.0f);
    EXPECT_EQ(FetchOne(grid, 2.0f, 0.5f), 12.0f); // half-way weights are exact in both
}

TEST_F(HostEmulationTest, OneDimensionalGrids)
{
    const std::vector<float> values{1.0f, 3.0f, 7.0f};
    const CudaGrid grid(CudaGridKind::Float, 3, 1, values.data());
    EXPECT_EQ(FetchOne(grid, 1.5f, 0.5f), 3.0f);
    EXPECT_EQ(FetchOne(grid, 2.0f, 0.5f), 5.0f);

    const std::vector<float> at{0.5f, 1.0f, 2.5f, -2.0f, 10.0f};
    float* dAt = nullptr;
    float* dOut = nullptr;
    ASSERT_EQ(cudaMalloc(&dAt, at.size() * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&dOut, at.size() * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(dAt, at.data(), at.size() * sizeof(float), cudaMemcpyHostToDevice), cudaSuccess);
    RUVO_LAUNCH(FetchAt1D, dim3(1), RuvoLaunch::Block1D(), nullptr, dOut, grid.Texture(), dAt, 5u);
    std::vector<float> out(at.size());
    ASSERT_EQ(cudaMemcpy(out.data(), dOut, out.size() * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 2.0f, 7.0f, 1.0f, 7.0f}));
    ASSERT_EQ(cudaFree(dAt), cudaSuccess);
    ASSERT_EQ(cudaFree(dOut), cudaSuccess);
}

TEST_F(HostEmulationTest, SurfaceWritesLandInTheirCell)
{
    const CudaGrid grid = GpuTest::Upload(HostGrid(17, 5, 0.0f));
    RUVO_LAUNCH(WriteCell, dim3(1), dim3(1), nullptr, grid.Surface(), 16, 4, 2.5f);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    const HostGrid back = GpuTest::Download(grid);
    EXPECT_EQ(back(16, 4), 2.5f);
    EXPECT_EQ(back(15, 4), 0.0f);
    EXPECT_EQ(back(16, 3), 0.0f);
}

TEST_F(HostEmulationTest, SurfaceWriteOutsideRecordsAStickyErrorAndWritesNothing)
{
    const CudaGrid grid = GpuTest::Upload(HostGrid(17, 5, 1.0f));
    const int outside[][2] = {{17, 0}, {0, 5}, {-1, 2}, {3, -1}};
    for (const auto& cell : outside)
    {
        SCOPED_TRACE(testing::Message() << "cell " << cell[0] << ", " << cell[1]);
        RUVO_LAUNCH(WriteCell, dim3(1), dim3(1), nullptr, grid.Surface(), cell[0], cell[1], 9.0f);
        EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaErrorIllegalAddress);
        EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress);
        EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress) << "the error is sticky";
        RuvoHost::ClearStickyError();
    }
    const HostGrid back = GpuTest::Download(grid);
    for (float v : back.values)
    {
        ASSERT_EQ(v, 1.0f);
    }
}

TEST_F(HostEmulationTest, LaunchGeometry)
{
    const dim3 grid2D = RuvoLaunch::Grid2D(17, 16);
    EXPECT_EQ(grid2D.x, 2u);
    EXPECT_EQ(grid2D.y, 1u);
    EXPECT_EQ(grid2D.z, 1u);
    EXPECT_EQ(RuvoLaunch::Block2D().x, 16u);
    EXPECT_EQ(RuvoLaunch::Block2D().y, 16u);
    EXPECT_EQ(RuvoLaunch::Grid1D(256).x, 1u);
    EXPECT_EQ(RuvoLaunch::Grid1D(257).x, 2u);
    EXPECT_EQ(RuvoLaunch::Block1D().x, 256u);
}

TEST_F(HostEmulationTest, EveryCellRunsOnceOnAnyNumberOfHostThreads)
{
    for (unsigned int threads : {1u, 3u, 0u})
    {
        SCOPED_TRACE(testing::Message() << threads << " host threads");
        RuvoHost::DeviceSettings settings;
        settings.hostThreads = threads;
        RuvoHost::SetDeviceSettings(settings);
        const unsigned int nx = 37;
        const unsigned int ny = 21;
        unsigned int* hits = nullptr;
        ASSERT_EQ(cudaMalloc(&hits, nx * ny * sizeof(unsigned int)), cudaSuccess);
        ASSERT_EQ(cudaMemset(hits, 0, nx * ny * sizeof(unsigned int)), cudaSuccess);
        RUVO_LAUNCH(MarkCells, RuvoLaunch::Grid2D(nx, ny), RuvoLaunch::Block2D(), nullptr, hits, nx, ny);
        std::vector<unsigned int> host(nx * ny);
        ASSERT_EQ(cudaMemcpy(host.data(), hits, host.size() * sizeof(unsigned int), cudaMemcpyDeviceToHost),
                  cudaSuccess);
        for (unsigned int h : host)
        {
            ASSERT_EQ(h, 1u);
        }
        ASSERT_EQ(cudaFree(hits), cudaSuccess);
    }
}

TEST_F(HostEmulationTest, BadLaunchConfigurationIsTheNextLastError)
{
    const CudaGrid grid = GpuTest::Upload(HostGrid(2, 2, 0.0f));
    RUVO_LAUNCH(WriteCell, dim3(1), dim3(1024, 2), nullptr, grid.Surface(), 0, 0, 1.0f);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    RUVO_LAUNCH(WriteCell, dim3(0), dim3(1), nullptr, grid.Surface(), 0, 0, 1.0f);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
    EXPECT_EQ(GpuTest::Download(grid)(0, 0), 0.0f);
}

TEST_F(HostEmulationTest, MemoryBudgetRefusesWhatDoesNotFit)
{
    RuvoHost::DeviceSettings settings;
    settings.memoryBudget = RuvoHost::DeviceBytesInUse() + (1u << 20);
    RuvoHost::SetDeviceSettings(settings);
    const std::size_t before = RuvoHost::DeviceBytesInUse();
    void* big = nullptr;
    EXPECT_EQ(cudaMalloc(&big, 2u << 20), cudaErrorMemoryAllocation);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    void* fits = nullptr;
    ASSERT_EQ(cudaMalloc(&fits, 1u << 19), cudaSuccess);
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    EXPECT_EQ(cudaMallocArray(&array, &desc, 512, 512, cudaArraySurfaceLoadStore), cudaErrorMemoryAllocation);
    EXPECT_EQ(RuvoHost::DeviceBytesInUse(), before + (1u << 19));
    ASSERT_EQ(cudaFree(fits), cudaSuccess);
    EXPECT_EQ(RuvoHost::DeviceBytesInUse(), before);
    static_cast<void>(cudaGetLastError());
}

TEST_F(HostEmulationTest, CopiesOutsideAnAllocationAreRefused)
{
    float* block = nullptr;
    ASSERT_EQ(cudaMalloc(&block, 16 * sizeof(float)), cudaSuccess);
    std::vector<float> host(32, 1.0f);
    EXPECT_EQ(cudaMemcpy(block, host.data(), 32 * sizeof(float), cudaMemcpyHostToDevice),
              cudaErrorInvalidValue);
    EXPECT_EQ(cudaMemcpy(host.data(), block + 8, 9 * sizeof(float), cudaMemcpyDeviceToHost),
              cudaErrorInvalidValue);
    EXPECT_EQ(cudaMemcpy(host.data(), block + 8, 8 * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(cudaMemset(block, 0, 17 * sizeof(float)), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(block + 1), cudaErrorInvalidDevicePointer);
    ASSERT_EQ(cudaFree(block), cudaSuccess);
    static_cast<void>(cudaGetLastError());
}

TEST_F(HostEmulationTest, ArrayCopiesCheckTheirRegion)
{
    cudaArray_t a = nullptr;
    cudaArray_t b = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    ASSERT_EQ(cudaMallocArray(&a, &desc, 5, 3, cudaArraySurfaceLoadStore), cudaSuccess);
    ASSERT_EQ(cudaMallocArray(&b, &desc, 5, 3, cudaArraySurfaceLoadStore), cudaSuccess);
    std::vector<float> host(15);
    for (int k = 0; k < 15; ++k)
    {
        host[k] = static_cast<float>(k);
    }
    const std::size_t row = 5 * sizeof(float);
    EXPECT_EQ(cudaMemcpy2DToArray(a, 0, 0, host.data(), row, row, 3, cudaMemcpyHostToDevice), cudaSuccess);
    EXPECT_EQ(cudaMemcpy2DToArray(a, 0, 1, host.data(), row, row, 3, cudaMemcpyHostToDevice),
              cudaErrorInvalidValue);
    EXPECT_EQ(cudaMemcpy2DArrayToArray(b, 0, 0, a, 0, 0, row, 3, cudaMemcpyDeviceToDevice), cudaSuccess);
    std::vector<float> back(15, -1.0f);
    EXPECT_EQ(cudaMemcpy2DFromArrayAsync(back.data(), row, b, 0, 0, row, 3, cudaMemcpyDeviceToHost, nullptr),
              cudaSuccess);
    EXPECT_EQ(back, host);
    // One column in the middle, into a pitched buffer.
    std::vector<float> column(3, -1.0f);
    EXPECT_EQ(cudaMemcpy2DFromArray(column.data(), sizeof(float), b, 2 * sizeof(float), 0, sizeof(float), 3,
                                    cudaMemcpyDeviceToHost),
              cudaSuccess);
    EXPECT_EQ(column, (std::vector<float>{2.0f, 7.0f, 12.0f}));
    ASSERT_EQ(cudaFreeArray(a), cudaSuccess);
    ASSERT_EQ(cudaFreeArray(b), cudaSuccess);
    static_cast<void>(cudaGetLastError());
}

TEST_F(HostEmulationTest, SurfacesNeedTheLoadStoreFlag)
{
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    ASSERT_EQ(cudaMallocArray(&array, &desc, 4, 4), cudaSuccess);
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    cudaSurfaceObject_t surface = 0;
    EXPECT_EQ(cudaCreateSurfaceObject(&surface, &resource), cudaErrorInvalidValue);
    ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
    static_cast<void>(cudaGetLastError());
}

TEST_F(HostEmulationTest, StreamsAreCheckedHandles)
{
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaErrorInvalidResourceHandle);
    static_cast<void>(cudaGetLastError());
}
