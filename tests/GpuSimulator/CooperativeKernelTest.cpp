// Kernels whose threads cooperate: the emulation runs each thread of a block
// as a fiber, so __shared__, __syncthreads and __shfl_down_sync behave as on
// the device. The reduction is the shape the engine's min/max reductions use.
#include "GpuTestSupport.h"

#include "RuvoCudaCompat.h"
#include "RuvoLaunchConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace
{
struct MinOp
{
    static __device__ float Apply(float a, float b) { return fminf(a, b); }
};
struct MaxOp
{
    static __device__ float Apply(float a, float b) { return fmaxf(a, b); }
};

template <typename Op> __device__ float WarpReduce(float value)
{
    for (unsigned int offset = 16; offset > 0; offset /= 2)
    {
        value = Op::Apply(value, __shfl_down_sync(0xffffffffu, value, offset));
    }
    return value;
}

// One value per block of 256: warps reduce by shuffles, lane 0 of each warp
// leaves its result in shared memory, the first warp reduces those.
template <typename Op>
__global__ void BlockReduce(float* out, const float* in, unsigned int n, float identity)
{
    __shared__ float warpResults[32];
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int lane = threadIdx.x % 32;
    const unsigned int warp = threadIdx.x / 32;
    float value = WarpReduce<Op>(k < n ? in[k] : identity);
    if (lane == 0)
    {
        warpResults[warp] = value;
    }
    __syncthreads();
    if (warp == 0)
    {
        value = WarpReduce<Op>(lane < blockDim.x / 32 ? warpResults[lane] : identity);
        if (lane == 0)
        {
            out[blockIdx.x] = value;
        }
    }
}

// A tree in shared memory with a barrier per level, on 16 x 16 blocks.
__global__ void BlockSum2D(float* out, const float* in, unsigned int nx, unsigned int ny)
{
    __shared__ float partial[256];
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    const unsigned int t = threadIdx.y * blockDim.x + threadIdx.x;
    partial[t] = i < nx && j < ny ? in[j * nx + i] : 0.0f;
    __syncthreads();
    for (unsigned int half = 128; half > 0; half /= 2)
    {
        if (t < half)
        {
            partial[t] += partial[t + half];
        }
        __syncthreads();
    }
    if (t == 0)
    {
        out[blockIdx.y * gridDim.x + blockIdx.x] = partial[0];
    }
}

#if !defined(__SANITIZE_THREAD__)
// Lane 0 of the first warp goes to the block barrier while its warp waits for
// it at a shuffle: a kernel that hangs on a device.
__global__ void DivergentBarrier(float* out)
{
    float value = static_cast<float>(threadIdx.x);
    if (threadIdx.x != 0 && threadIdx.x < 32)
    {
        value = __shfl_down_sync(0xffffffffu, value, 1);
    }
    __syncthreads();
    out[threadIdx.x] = value;
}
#endif

template <typename Op> float Reduce(const std::vector<float>& values, float identity)
{
    unsigned int count = static_cast<unsigned int>(values.size());
    float* a = nullptr;
    float* b = nullptr;
    EXPECT_EQ(cudaMalloc(&a, count * sizeof(float)), cudaSuccess);
    EXPECT_EQ(cudaMalloc(&b, RuvoLaunch::Grid1D(count).x * sizeof(float)), cudaSuccess);
    EXPECT_EQ(cudaMemcpy(a, values.data(), count * sizeof(float), cudaMemcpyHostToDevice), cudaSuccess);
    for (;;)
    {
        const unsigned int blocks = RuvoLaunch::Grid1D(count).x;
        RUVO_LAUNCH_COOPERATIVE(BlockReduce<Op>, dim3(blocks), RuvoLaunch::Block1D(), nullptr, b, a, count,
                                identity);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        std::swap(a, b);
        count = blocks;
        if (blocks == 1)
        {
            break;
        }
    }
    float result = 0.0f;
    EXPECT_EQ(cudaMemcpy(&result, a, sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(cudaFree(a), cudaSuccess);
    EXPECT_EQ(cudaFree(b), cudaSuccess);
    return result;
}

class CooperativeKernelTest : public ::testing::Test
{
protected:
    GpuTest::DeviceSettingsGuard guard;
};
} // namespace

TEST_F(CooperativeKernelTest, WarpShuffleReductionFindsMinimumAndMaximum)
{
    // Sizes around the block and warp widths, and one of several passes.
    for (unsigned int n : {1u, 31u, 33u, 256u, 257u, 20001u})
    {
        SCOPED_TRACE(testing::Message() << n << " values");
        std::vector<float> values(n);
        for (unsigned int k = 0; k < n; ++k)
        {
            values[k] = GpuTest::Wiggle(static_cast<int>(k % 997), static_cast<int>(k / 997), 100.0f, 3);
        }
        EXPECT_EQ(Reduce<MinOp>(values, FLT_MAX), *std::min_element(values.begin(), values.end()));
        EXPECT_EQ(Reduce<MaxOp>(values, -FLT_MAX), *std::max_element(values.begin(), values.end()));
    }
}

TEST_F(CooperativeKernelTest, AllNegativeValuesReportTheirTrueMaximum)
{
    std::vector<float> values(1000);
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        values[k] = -1.0f - static_cast<float>((k * 37) % 1000);
    }
    EXPECT_EQ(Reduce<MaxOp>(values, -FLT_MAX), -1.0f);
}

TEST_F(CooperativeKernelTest, SharedMemoryTreeWithBarriersPerLevel)
{
    const unsigned int nx = 37;
    const unsigned int ny = 19;
    std::vector<float> values(nx * ny);
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        values[k] = static_cast<float>(k % 7); // small integers: every partial sum is exact
    }
    float* in = nullptr;
    float* out = nullptr;
    const dim3 grid = RuvoLaunch::Grid2D(nx, ny);
    ASSERT_EQ(cudaMalloc(&in, values.size() * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&out, grid.x * grid.y * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(in, values.data(), values.size() * sizeof(float), cudaMemcpyHostToDevice),
              cudaSuccess);
    RUVO_LAUNCH_COOPERATIVE(BlockSum2D, grid, RuvoLaunch::Block2D(), nullptr, out, in, nx, ny);
    std::vector<float> sums(grid.x * grid.y);
    ASSERT_EQ(cudaMemcpy(sums.data(), out, sums.size() * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    for (unsigned int by = 0; by < grid.y; ++by)
    {
        for (unsigned int bx = 0; bx < grid.x; ++bx)
        {
            float expected = 0.0f;
            for (unsigned int j = by * 16; j < std::min(ny, by * 16 + 16); ++j)
            {
                for (unsigned int i = bx * 16; i < std::min(nx, bx * 16 + 16); ++i)
                {
                    expected += values[j * nx + i];
                }
            }
            EXPECT_EQ(sums[by * grid.x + bx], expected) << "block " << bx << ", " << by;
        }
    }
    ASSERT_EQ(cudaFree(in), cudaSuccess);
    ASSERT_EQ(cudaFree(out), cudaSuccess);
}

// The engine's workers launch from their own host threads at the same time;
// each launch must run all of its own blocks and only those.
TEST_F(CooperativeKernelTest, HostThreadsThatLaunchAtTheSameTimeEachGetTheirOwnResult)
{
    RuvoHost::DeviceSettings settings;
    settings.hostThreads = 3; // fewer pool threads than launching threads
    RuvoHost::SetDeviceSettings(settings);
    constexpr int kLaunchers = 4;
    constexpr int kRounds = 4;
    std::vector<std::future<int>> wrong;
    std::vector<std::thread> launchers;
    for (int t = 0; t < kLaunchers; ++t)
    {
        std::promise<int> done;
        wrong.push_back(done.get_future());
        launchers.emplace_back(
            [t, done = std::move(done)]() mutable
            {
                int mismatches = 0;
                for (int round = 0; round < kRounds; ++round)
                {
                    // Sizes differ per thread, so a block of another launch would show.
                    std::vector<float> values(3000 + 700 * t + 300 * round);
                    for (std::size_t k = 0; k < values.size(); ++k)
                    {
                        values[k] = GpuTest::Wiggle(static_cast<int>(k), t, 1.0f, round);
                    }
                    const float peak = 10.0f * static_cast<float>(t + 1) + static_cast<float>(round);
                    values[(values.size() * 2) / 3] = peak;
                    mismatches += Reduce<MaxOp>(values, -FLT_MAX) == peak ? 0 : 1;
                }
                done.set_value(mismatches);
            });
    }
    for (int t = 0; t < kLaunchers; ++t)
    {
        if (wrong[t].wait_for(std::chrono::seconds(120)) != std::future_status::ready)
        {
            std::fprintf(stderr, "launching thread %d did not finish: a deadlock in the block pool\n", t);
            std::abort();
        }
        EXPECT_EQ(wrong[t].get(), 0) << "launching thread " << t;
    }
    for (std::thread& launcher : launchers)
    {
        launcher.join();
    }
}

TEST_F(CooperativeKernelTest, ThreadsThatWaitOnEachOtherForEverStopTheProgram)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "death tests fork, which ThreadSanitizer does not follow well";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(&out, 256 * sizeof(float)), cudaSuccess);
    EXPECT_DEATH(RUVO_LAUNCH_COOPERATIVE(DivergentBarrier, dim3(1), RuvoLaunch::Block1D(), nullptr, out),
                 "wait on each other for ever");
    ASSERT_EQ(cudaFree(out), cudaSuccess);
#endif
}
