/*
 * Runs the blocks of a kernel launch on host threads and gives kernels working barriers and warp
 * shuffles. RunGrid keeps a GridJob on its own stack, and the launching thread and GridPool's
 * helpers draw block numbers from the job's counter until it runs out. In a cooperative launch the
 * block function calls RunBlockAsFibers, which leases a BlockScheduler and publishes it in
 * tScheduler. The barrier and shuffle functions find it there and switch back to its loop when
 * they have to wait. The index variables are thread-local, so host threads can work on different
 * blocks at once.
 */
#include "RuvoHostControl.h"
#include "RuvoHostCuda.h"
#include "RuvoHostFiber.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The fibers of a block share their host thread's copy, so BlockScheduler::Run sets it again
// before each resume.
thread_local uint3 threadIdx RUVO_HOST_TLS = {0, 0, 0};
thread_local uint3 blockIdx RUVO_HOST_TLS = {0, 0, 0};
thread_local dim3 blockDim RUVO_HOST_TLS = {1, 1, 1};
thread_local dim3 gridDim RUVO_HOST_TLS = {1, 1, 1};

namespace RuvoHost
{
unsigned int HostThreadSetting();          // RuvoHostRuntime.cpp
void RecordLaunchError(cudaError_t error); // RuvoHostRuntime.cpp

namespace
{
constexpr unsigned int kMaxThreadsPerBlock = 1024;

// One launch: its blocks are handed out through an atomic counter to the
// launching thread and to any pool thread that joins in.
struct GridJob
{
    dim3 grid;
    dim3 block;
    BlockFunction run = nullptr;
    void* context = nullptr;
    unsigned int total = 0;
    // Runs past total at the end, since each participant draws one number too many before it
    // stops.
    std::atomic<unsigned int> next{0};
    // Participants add their count after their last block, so done reaches total when the blocks
    // have finished, not when they have been handed out.
    unsigned int done = 0;    // guarded by the pool's mutex
    unsigned int helpers = 0; // pool threads inside the job, guarded too
};

// Runs blocks of job until none is left; returns how many it ran.
unsigned int RunBlocksOf(GridJob& job)
{
    blockDim = job.block;
    gridDim = job.grid;
    const unsigned int columns = job.grid.x;
    const unsigned int perLayer = job.grid.x * job.grid.y;
    unsigned int ran = 0;
    for (;;)
    {
        // Relaxed order is enough: the counter only has to give out each number once, while the
        // job's fields and the blocks' results are published through the pool's mutex.
        const unsigned int b = job.next.fetch_add(1, std::memory_order_relaxed);
        if (b >= job.total)
        {
            return ran;
        }
        // x runs fastest, then y, then z. In a 4 x 3 x 2 grid block 17 has columns 4 and perLayer
        // 12, so it becomes (17 % 4, 5 / 4, 17 / 12) = (1, 1, 1).
        blockIdx = uint3{b % columns, (b % perLayer) / columns, b / perLayer};
        job.run(job.context);
        ++ran;
    }
}

// The host threads that run blocks next to the launching thread. Several
// host threads may launch at once; each launch waits only for its own blocks.
class GridPool
{
public:
    explicit GridPool(unsigned int helperCount)
    {
        for (unsigned int t = 0; t < helperCount; ++t)
        {
            // Threads start in the constructor body, after the members have been initialised, so
            // HelperLoop can use the mutex and stopping at once.
            helpers.emplace_back([this] { HelperLoop(); });
        }
    }

    ~GridPool()
    {
        {
            // The flag changes under the lock, so a helper cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers)
        {
            t.join();
        }
    }

    GridPool(const GridPool&) = delete;
    GridPool& operator=(const GridPool&) = delete;

    unsigned int HelperCount() const { return static_cast<unsigned int>(helpers.size()); }

    // The job lives on the caller's stack, so this must not return while a helper still points to
    // it. Erasing the job keeps new helpers out, and helpers == 0 shows that those inside have let
    // go.
    void Run(GridJob& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(&job);
        }
        wake.notify_all();
        const unsigned int ran = RunBlocksOf(job);
        std::unique_lock<std::mutex> lock(mutex);
        job.done += ran;
        jobs.erase(std::remove(jobs.begin(), jobs.end(), &job), jobs.end());
        finished.wait(lock, [&job] { return job.done == job.total && job.helpers == 0; });
    }

private:
    GridJob* FindWork()
    {
        for (GridJob* job : jobs)
        {
            // A job whose numbers are used up stays listed until its launching thread erases it,
            // so it has to be skipped here.
            if (job->next.load(std::memory_order_relaxed) < job->total)
            {
                return job;
            }
        }
        return nullptr;
    }

    void HelperLoop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            GridJob* job = nullptr;
            wake.wait(lock,
                      [this, &job]
                      {
                          job = FindWork();
                          return stopping || job != nullptr;
                      });
            if (stopping)
            {
                return;
            }
            // Counted before the lock is released; otherwise the launching thread could see no
            // helpers, return and destroy the job while this thread is about to use it.
            ++job->helpers;
            lock.unlock();
            const unsigned int ran = RunBlocksOf(*job);
            lock.lock();
            job->done += ran;
            --job->helpers;
            if (job->done == job->total && job->helpers == 0)
            {
                // Several launches may wait on this one condition variable, so all are woken and
                // each tests its own job.
                finished.notify_all();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<GridJob*> jobs;
    std::vector<std::thread> helpers;
    bool stopping = false;
};

// The launching thread works too and takes one place: a setting of 8 gives 7 helpers. Setting 0
// asks the hardware, whose answer may be 0 when unknown; that counts as one thread and gives no
// helpers.
unsigned int WantedHelpers()
{
    const unsigned int setting = HostThreadSetting();
    const unsigned int threads = setting != 0 ? setting : std::max(1u, std::thread::hardware_concurrency());
    return threads - 1;
}

std::mutex gPoolMutex;
std::shared_ptr<GridPool> gPool;

// The pool for the current thread setting, made when first needed.
std::shared_ptr<GridPool> Pool()
{
    const unsigned int wanted = WantedHelpers();
    std::lock_guard<std::mutex> lock(gPoolMutex);
    if (!gPool || gPool->HelperCount() != wanted)
    {
        // A launch still running on the old pool holds its own shared_ptr, so the pool is
        // destroyed by its last holder and not under that launch. When no helpers are wanted the
        // result is null and RunGrid stays on the calling thread.
        gPool = wanted > 0 ? std::make_shared<GridPool>(wanted) : nullptr;
    }
    return gPool;
}

// ---------------------------------------------------------------------------
// Cooperative blocks: every device thread is a fiber on the host thread that
// runs the block. Barriers count arrivals; a thread that must wait yields to
// the scheduler, which resumes the threads round-robin until all are done.
class BlockScheduler
{
public:
    BlockScheduler() = default;

    ~BlockScheduler()
    {
        for (Fiber& f : fibers)
        {
            DestroyFiber(f.context);
        }
    }

    BlockScheduler(const BlockScheduler&) = delete;
    BlockScheduler& operator=(const BlockScheduler&) = delete;

    // Every block starts its fibers afresh, so a scheduler may serve any host
    // thread; it takes the calling thread's context as the one to return to.
    void Run(ThreadFunction function, void* functionContext)
    {
        InitMainContext(mainContext);
        const dim3 size = blockDim;
        const unsigned int count = size.x * size.y * size.z;
        PrepareBlock(count, size);
        thread = function;
        context = functionContext;
        unsigned int alive = count;
        while (alive > 0)
        {
            const std::uint64_t progressBefore = progress;
            for (unsigned int k = 0; k < count; ++k)
            {
                if (fibers[k].done)
                {
                    continue;
                }
                current = k;
                threadIdx = fibers[k].index;
                SwitchFiber(mainContext, fibers[k].context);
                if (fibers[k].done)
                {
                    --alive;
                }
            }
            // Releases, waiters leaving a barrier and finishing threads all raise progress, so a
            // pass without any means that every live thread is stuck. With two threads, one in
            // SyncThreads and one in ShuffleDown, both barriers stand at 1 of 2 and neither can
            // open.
            if (alive > 0 && progress == progressBefore)
            {
                std::fprintf(stderr,
                             "Host emulation: the threads of block (%u, %u, %u) wait on each other "
                             "for ever (a barrier that not every thread reaches)\n",
                             blockIdx.x, blockIdx.y, blockIdx.z);
                std::abort();
            }
        }
    }

    void SyncThreads()
    {
        // A release resets the count and moves the generation on. Waiters watch the generation and
        // not the count, because a fast thread may already be arriving at the next barrier while
        // others have yet to leave this one.
        const std::uint64_t generation = blockGeneration;
        if (++blockArrived == blockActive)
        {
            ReleaseBlock();
            return;
        }
        while (blockGeneration == generation)
        {
            Yield();
        }
        ++progress;
    }

    // Exchanges one 64-bit value per thread of the calling warp and returns
    // that of lane + delta (within segments of width lanes), or the caller's
    // own when that lane does not exist.
    std::uint64_t ShuffleDown(std::uint64_t value, unsigned int delta, int width)
    {
        Fiber& self = fibers[current];
        // Shuffles alternate between two buffers. A thread that leaves the barrier early may start
        // its next shuffle before slower ones have read this one, and must not overwrite their
        // source. It cannot get two ahead, since the next barrier waits for those threads.
        const unsigned int parity = self.shuffleParity;
        self.shuffleParity ^= 1u;
        slots[parity][current] = value;
        WarpBarrier(self.warp);
        // A width outside 1 to warpSize means the whole warp of 32. With width 16 and delta 8,
        // lane 3 reads lane 11, while lane 10 would need lane 18, beyond its segment, and keeps
        // its own value.
        const unsigned int segment = width > 0 && width <= warpSize ? static_cast<unsigned int>(width) : 32u;
        // Other fibers ran during the wait, but the scheduler sets current back to this thread
        // before resuming it.
        const unsigned int lane = current % 32u;
        const unsigned int source = current + delta;
        // The last warp may be partly filled: in a block of 40 threads, thread 36 with delta 8
        // would read thread 44. fibers may be longer than the block, so threadCount is the limit
        // that counts.
        if ((lane % segment) + delta >= segment || source >= fibers.size() || source >= threadCount)
        {
            return value;
        }
        return slots[parity][source];
    }

private:
    struct Fiber
    {
        FiberContext context;
        std::unique_ptr<FiberStack> stack;
        uint3 index{0, 0, 0};
        unsigned int warp = 0;
        unsigned int shuffleParity = 0;
        bool done = false;
    };

    static void Entry();

    void PrepareBlock(unsigned int count, dim3 size)
    {
        // Growing may move the Fiber records, so it happens only here, between blocks, when no
        // fiber is suspended. The vector does not shrink, and smaller blocks reuse its stacks.
        if (fibers.size() < count)
        {
            fibers.resize(count);
        }
        threadCount = count;
        // Rounds up: 40 threads make two warps, and the loop below counts 32 and 8 active threads
        // into them.
        const unsigned int warps = (count + 31) / 32;
        warpActive.assign(warps, 0);
        warpArrived.assign(warps, 0);
        warpGeneration.assign(warps, 0);
        slots[0].assign(count, 0);
        slots[1].assign(count, 0);
        for (unsigned int k = 0; k < count; ++k)
        {
            Fiber& f = fibers[k];
            if (!f.stack)
            {
                f.stack = std::make_unique<FiberStack>(FiberStackBytes());
            }
            PrepareFiber(f.context, *f.stack, &BlockScheduler::Entry);
            // In a 4 x 2 x 2 block thread 13 gets (13 % 4, 3 % 2, 13 / 8) = (1, 1, 1).
            f.index = uint3{k % size.x, (k / size.x) % size.y, k / (size.x * size.y)};
            f.warp = k / 32;
            f.shuffleParity = 0;
            f.done = false;
            ++warpActive[f.warp];
        }
        blockActive = count;
        blockArrived = 0;
        blockGeneration = 0;
    }

    // Comes back when a later pass of Run resumes this fiber, whether or not its barrier has
    // opened, so callers loop on their condition.
    void Yield() { SwitchFiber(fibers[current].context, mainContext); }

    void ReleaseBlock()
    {
        blockArrived = 0;
        ++blockGeneration;
        ++progress;
    }

    void ReleaseWarp(unsigned int warp)
    {
        warpArrived[warp] = 0;
        ++warpGeneration[warp];
        ++progress;
    }

    // Works as SyncThreads does, but with counts for each group of 32 consecutive threads, so one
    // warp can shuffle while another is elsewhere.
    void WarpBarrier(unsigned int warp)
    {
        const std::uint64_t generation = warpGeneration[warp];
        if (++warpArrived[warp] == warpActive[warp])
        {
            ReleaseWarp(warp);
            return;
        }
        while (warpGeneration[warp] == generation)
        {
            Yield();
        }
        ++progress;
    }

    // A finished thread no longer counts at the barriers of its block and warp.
    void ThreadFinished()
    {
        Fiber& self = fibers[current];
        self.done = true;
        ++progress;
        --blockActive;
        // The departure may be what the others wait for: with 3 threads and 2 at the barrier,
        // active drops to 2 and the barrier opens. The test for > 0 avoids a release when nobody
        // waits, as when the last thread ends with 0 of 0.
        if (blockArrived > 0 && blockArrived == blockActive)
        {
            ReleaseBlock();
        }
        --warpActive[self.warp];
        if (warpArrived[self.warp] > 0 && warpArrived[self.warp] == warpActive[self.warp])
        {
            ReleaseWarp(self.warp);
        }
    }

    FiberContext mainContext;
    std::vector<Fiber> fibers;
    ThreadFunction thread = nullptr;
    void* context = nullptr;
    unsigned int current = 0;
    unsigned int threadCount = 0;
    unsigned int blockActive = 0;
    unsigned int blockArrived = 0;
    std::uint64_t blockGeneration = 0;
    std::vector<unsigned int> warpActive;
    std::vector<unsigned int> warpArrived;
    std::vector<std::uint64_t> warpGeneration;
    std::vector<std::uint64_t> slots[2];
    // Only compared for change within a pass, so it carries on from block to block without a
    // reset.
    std::uint64_t progress = 0;
};

// Set while RunBlockAsFibers runs a block on this host thread and null otherwise. Entry and the
// kernel functions receive no scheduler argument and find theirs here.
thread_local BlockScheduler* tScheduler = nullptr;

// ThreadFinished has to mark the fiber done before ExitFiber, because Run tests the mark right
// after the switch and would otherwise resume a fiber that has ended.
void BlockScheduler::Entry()
{
    BlockScheduler& s = *tScheduler;
    FiberStarted(s.mainContext);
    s.thread(s.context);
    s.ThreadFinished();
    ExitFiber(s.fibers[s.current].context, s.mainContext);
}

// Schedulers (each with a block's worth of fiber stacks) are shared by the
// host threads: one is made only when every existing one is busy. Under
// ThreadSanitizer, whose per-fiber state is costly to make, at most two blocks
// cooperate at a time (still two threads, so races stay visible).
class SchedulerPool
{
public:
    std::unique_ptr<BlockScheduler> Take()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // made does not fall again, so at the limit a caller sleeps until Give brings a scheduler
        // back.
        available.wait(lock, [this] { return !idle.empty() || made < kLimit; });
        if (idle.empty())
        {
            ++made;
            return std::make_unique<BlockScheduler>();
        }
        std::unique_ptr<BlockScheduler> scheduler = std::move(idle.back());
        idle.pop_back();
        return scheduler;
    }

    void Give(std::unique_ptr<BlockScheduler> scheduler)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            idle.push_back(std::move(scheduler));
        }
        available.notify_one();
    }

private:
#if defined(__SANITIZE_THREAD__)
    static constexpr unsigned int kLimit = 2;
#else
    static constexpr unsigned int kLimit = ~0u;
#endif
    std::mutex mutex;
    std::condition_variable available;
    std::vector<std::unique_ptr<BlockScheduler>> idle;
    unsigned int made = 0;
};

SchedulerPool& Schedulers()
{
    static SchedulerPool pool;
    return pool;
}

// Holds a scheduler for the length of one block; the destructor gives it back with its stacks for
// the next block to use.
class SchedulerLease
{
public:
    SchedulerLease() : scheduler(Schedulers().Take()) {}
    ~SchedulerLease() { Schedulers().Give(std::move(scheduler)); }
    SchedulerLease(const SchedulerLease&) = delete;
    SchedulerLease& operator=(const SchedulerLease&) = delete;

    BlockScheduler& Get() { return *scheduler; }

private:
    std::unique_ptr<BlockScheduler> scheduler;
};

BlockScheduler& Scheduler()
{
    if (tScheduler == nullptr)
    {
        std::fprintf(stderr, "Host emulation: a kernel that uses __syncthreads or __shfl_down_sync must be "
                             "launched with RUVO_LAUNCH_COOPERATIVE\n");
        std::abort();
    }
    return *tScheduler;
}

template <typename T> T Shuffle(T value, unsigned int delta, int width)
{
    // T must be trivially copyable and at most 8 bytes. The bit pattern travels unconverted, so
    // negative ints and NaNs arrive unchanged, and the zero fills the bytes a 4-byte type leaves.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    bits = Scheduler().ShuffleDown(bits, delta, width);
    T result;
    std::memcpy(&result, &bits, sizeof(T));
    return result;
}
} // namespace

bool CheckLaunch(dim3 grid, dim3 block)
{
    // Multiplied in 64 bits: a block of 2147483649 x 2 x 1 gives 4294967298 and is refused, where
    // a 32-bit product would wrap to 2 and pass.
    const unsigned long long threads =
        static_cast<unsigned long long>(block.x) * block.y * static_cast<unsigned long long>(block.z);
    const bool valid = grid.x > 0 && grid.y > 0 && grid.z > 0 && grid.y <= 65535 && grid.z <= 65535 &&
                       threads > 0 && threads <= kMaxThreadsPerBlock && block.z <= 64;
    if (!valid)
    {
        // Not sticky: the next cudaGetLastError reports it.
        RecordLaunchError(cudaErrorInvalidConfiguration);
    }
    return valid;
}

void RunGrid(dim3 grid, dim3 block, BlockFunction run, void* context)
{
    GridJob job;
    job.grid = grid;
    job.block = block;
    job.run = run;
    job.context = context;
    job.total = grid.x * grid.y * grid.z;
    // A single block leaves nothing to share, so the pool is neither made nor woken for it.
    std::shared_ptr<GridPool> pool = job.total > 1 ? Pool() : nullptr;
    if (!pool)
    {
        RunBlocksOf(job);
        return;
    }
    pool->Run(job);
}

void RunBlockAsFibers(ThreadFunction function, void* context)
{
    SchedulerLease lease;
    // Must be set before Run, since Entry reads it as soon as the first fiber starts.
    tScheduler = &lease.Get();
    lease.Get().Run(function, context);
    tScheduler = nullptr;
}
} // namespace RuvoHost

void __syncthreads()
{
    RuvoHost::Scheduler().SyncThreads();
}

// The unnamed first argument is ignored: the exchange waits for every unfinished thread of the
// warp.
float __shfl_down_sync(unsigned int, float value, unsigned int delta, int width)
{
    return RuvoHost::Shuffle(value, delta, width);
}

int __shfl_down_sync(unsigned int, int value, unsigned int delta, int width)
{
    return RuvoHost::Shuffle(value, delta, width);
}

unsigned int __shfl_down_sync(unsigned int, unsigned int value, unsigned int delta, int width)
{
    return RuvoHost::Shuffle(value, delta, width);
}

double __shfl_down_sync(unsigned int, double value, unsigned int delta, int width)
{
    return RuvoHost::Shuffle(value, delta, width);
}
