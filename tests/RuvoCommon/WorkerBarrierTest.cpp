/*
 * Exercises a task queue with one worker thread and a reusable thread barrier, using real threads.
 * The worker tests queue tasks that write to plain locals and read them after Stop, whose join
 * makes that possible without a lock. The barrier tests have several threads writing at once, so
 * they count with atomics. Calls that could block for good run inside CallWithin under a label.
 */
#include "KxWorker.h"
#include "RuvoBarrier.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Filled only by the worker's own thread and read after Stop has joined it.
using Trace = std::vector<int>;

bool ReadyInTime(std::future<void>& future)
{
    // A bounded wait, so that a lost task fails the test instead of hanging it; a timeout gives
    // false.
    return future.wait_for(kDeadlockTimeout) == std::future_status::ready;
}

TEST(KxWorkerTest, StopRunsQueuedTasksInOrderAndStartResumes)
{
    KxWorker worker;
    // Destroyed before worker, so the queue has to be drained by Stop before this scope ends.
    Trace trace;
    for (int i = 1; i <= 3; ++i)
    {
        worker.Enqueue([&trace, i] { trace.push_back(i); });
    }
    EXPECT_TRUE(trace.empty()); // no thread yet: the tasks wait for Start
    worker.Start();
    CallWithin("Stop", [&] { worker.Stop(); });
    EXPECT_EQ(trace, (Trace{1, 2, 3}));

    // The queue accepts tasks between Stop and Start. The trace still holds 1, 2, 3, so a restart
    // that ran old tasks again would show.
    worker.Enqueue([&trace] { trace.push_back(4); });
    worker.Start();
    CallWithin("Stop after restart", [&] { worker.Stop(); });
    EXPECT_EQ(trace, (Trace{1, 2, 3, 4}));
}

TEST(KxWorkerTest, TasksQueuedWhileDrainingRunBeforeStopReturns)
{
    KxWorker worker;
    Trace trace;
    worker.Start();
    // The inner Enqueue comes from the worker's own thread, perhaps while Stop is already waiting.
    // It must neither deadlock nor be left in the queue.
    worker.Enqueue(
        [&]
        {
            trace.push_back(1);
            worker.Enqueue([&trace] { trace.push_back(2); });
        });
    CallWithin("Stop", [&] { worker.Stop(); });
    EXPECT_EQ(trace, (Trace{1, 2}));
}

TEST(KxWorkerTest, ThrowingTaskIsReportedAndWorkerGoesOn)
{
    KxWorker worker;
    Trace trace;
    worker.Start();
    ::testing::internal::CaptureStderr();
    std::future<void> failed = worker.Enqueue([] { throw std::runtime_error("disk full"); });
    // Becomes ready only if the thread outlived the exception of the task before it.
    std::future<void> next = worker.Enqueue([&trace] { trace.push_back(1); });
    ASSERT_TRUE(ReadyInTime(next));
    CallWithin("Stop", [&] { worker.Stop(); });
    // Read after the join, when the worker can no longer be writing its report.
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(trace, (Trace{1}));
    EXPECT_NE(errors.find("disk full"), std::string::npos) << errors;
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(KxWorkerTest, BindsCopiesOfArgumentsAndAcceptsMoveOnlyData)
{
    KxWorker worker;
    std::string seen;
    int seenValue = 0;
    std::string name = "before";
    // Bound while name is "before" but run only after Start; a stored reference would see "after".
    worker.Enqueue([&seen](const std::string& text) { seen = text; }, name);
    name = "after";
    auto owned = std::make_unique<int>(42);
    // A unique_ptr can't be copied, so this compiles only if arguments are moved all the way into
    // the call.
    worker.Enqueue([&seenValue](std::unique_ptr<int> value) { seenValue = *value; }, std::move(owned));
    // The engines queue their workers' member functions with the object.
    struct Counter
    {
        int total = 0;
        void Add(int amount) { total += amount; }
    } counter;
    worker.Enqueue(&Counter::Add, &counter, 5);
    worker.Start();
    CallWithin("Stop", [&] { worker.Stop(); });

    EXPECT_EQ(seen, "before");
    EXPECT_EQ(seenValue, 42);
    EXPECT_EQ(counter.total, 5);
}

// Counts its copies and moves, as a stand-in for a snapshot grid.
struct CountedGrid
{
    // Lives outside the grids and is shared by all copies of one source, so the numbers outlast
    // the temporaries.
    struct Counts
    {
        int copies = 0;
        int moves = 0;
    };

    explicit CountedGrid(Counts& c) : counts(&c) {}
    CountedGrid(const CountedGrid& other) : counts(other.counts) { ++counts->copies; }
    CountedGrid(CountedGrid&& other) noexcept : counts(other.counts) { ++counts->moves; }
    CountedGrid& operator=(const CountedGrid&) = delete;
    CountedGrid& operator=(CountedGrid&&) = delete;

    Counts* counts;
};

TEST(KxWorkerTest, BoundArgumentsAreMovedIntoTheCall)
{
    // Written by the task on the worker's thread, read after Stop has joined it.
    CountedGrid::Counts movedIn;
    CountedGrid::Counts copiedIn;
    int calls = 0;
    // The by-value parameter needs one construction per call: a move if the worker passes an
    // rvalue, else a copy, which would raise copiedIn.copies to 2.
    auto takeByValue = [&calls](CountedGrid grid) { calls += grid.counts != nullptr ? 1 : 0; };

    KxWorker worker;
    CountedGrid moved(movedIn);
    worker.Enqueue(takeByValue, std::move(moved));
    const CountedGrid kept(copiedIn);
    worker.Enqueue(takeByValue, kept);
    worker.Start();
    CallWithin("Stop", [&] { worker.Stop(); });

    EXPECT_EQ(calls, 2);
    EXPECT_EQ(movedIn.copies, 0) << "a moved-in argument was copied";
    EXPECT_EQ(copiedIn.copies, 1) << "an lvalue argument is copied once, when it is bound, and only then";
    // The exact number of moves depends on how the worker stores its tasks, so only a lower bound
    // is checked.
    EXPECT_GT(movedIn.moves, 0);
}

TEST(KxWorkerTest, MisuseIsHarmless)
{
    // Declared before the worker, because the destructor still runs tasks that write here.
    Trace trace;
    auto worker = std::make_unique<KxWorker>();
    CallWithin("Stop without thread", [&] { worker->Stop(); });
    worker->Start();
    worker->Start(); // a second thread would run tasks twice or out of order
    for (int i = 1; i <= 3; ++i)
    {
        worker->Enqueue([&trace, i] { trace.push_back(i); });
    }
    // Destroyed while running: the destructor drains the queue and joins.
    CallWithin("destructor of a running worker", [&] { worker.reset(); });
    EXPECT_EQ(trace, (Trace{1, 2, 3}));
}

TEST(KxWorkerTest, TasksFromManyThreadsRunOneAtATimeInEachThreadsOrder)
{
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    KxWorker worker;
    // Sized up front, so tasks only index it. The inner vectors have no lock and rely on tasks
    // running one at a time.
    std::vector<Trace> perThread(producers);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    worker.Start();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < perProducer; ++i)
                {
                    worker.Enqueue(
                        [&, p, i]
                        {
                            // fetch_add returns the old value; anything but 0 means another task
                            // is between its add and its subtract.
                            if (inside.fetch_add(1) != 0)
                            {
                                overlapped = true;
                            }
                            perThread[p].push_back(i);
                            inside.fetch_sub(1);
                        });
                }
            });
    }
    // All 4 * 500 tasks must be queued before Stop drains the queue.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    CallWithin("Stop", [&] { worker.Stop(); });

    EXPECT_FALSE(overlapped.load());
    for (int p = 0; p < producers; ++p)
    {
        SCOPED_TRACE(p);
        Trace expected(perProducer);
        for (int i = 0; i < perProducer; ++i)
        {
            expected[i] = i;
        }
        EXPECT_EQ(perThread[p], expected);
    }
}

TEST(RuvoBarrierTest, FourThreadsStayInLockStepOverManyCycles)
{
    constexpr int parties = 4;
    constexpr int cycles = 2000;
    RuvoBarrier barrier(parties);
    std::atomic<int> arrivals{0};
    std::atomic<bool> outOfStep{false};
    auto party = [&]
    {
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            arrivals.fetch_add(1);
            barrier.ArriveAndWait();
            // Everyone arrived for this cycle; nobody can be past the next.
            const int seen = arrivals.load();
            // In cycle 0 the count lies between 4, all parties arrived, and 8, all of them already
            // counted for cycle 1 but held at its barrier.
            if (seen < parties * (cycle + 1) || seen > parties * (cycle + 2))
            {
                outOfStep = true;
            }
        }
    };
    CallWithin("four parties",
               [&]
               {
                   std::vector<std::thread> threads;
                   for (int p = 0; p < parties; ++p)
                   {
                       threads.emplace_back(party);
                   }
                   for (std::thread& thread : threads)
                   {
                       thread.join();
                   }
               });
    EXPECT_FALSE(outOfStep.load());
    EXPECT_EQ(arrivals.load(), parties * cycles);
}

TEST(RuvoBarrierTest, LastArrivalReleasesTheOthers)
{
    RuvoBarrier barrier(4);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int p = 0; p < 3; ++p)
    {
        waiters.emplace_back(
            [&]
            {
                barrier.ArriveAndWait();
                released.fetch_add(1);
            });
    }
    // Gives the waiters time to arrive. A slow waiter can't fail the check, as it leaves the count
    // at 0.
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(released.load(), 0) << "released before the fourth arrival";

    CallWithin("fourth arrival",
               [&]
               {
                   // The test's own thread is the fourth party; the joins then make the final
                   // count exact.
                   barrier.ArriveAndWait();
                   for (std::thread& waiter : waiters)
                   {
                       waiter.join();
                   }
               });
    EXPECT_EQ(released.load(), 3);
}

TEST(RuvoBarrierTest, SinglePartyNeverWaits)
{
    RuvoBarrier barrier(1);
    CallWithin("single party",
               [&]
               {
                   // With one party each arrival is also the last, and the repeats show that the
                   // barrier resets itself.
                   for (int i = 0; i < 3; ++i)
                   {
                       barrier.ArriveAndWait();
                   }
               });
}
} // namespace
