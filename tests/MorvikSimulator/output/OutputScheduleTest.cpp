#include "RuvoMorvikOutputSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using RuvoMorvik::IsGaugeRowDue;
using RuvoMorvik::IsOutputDue;

// Steps of a run with a constant stride at which an output is due.
std::vector<std::uint64_t> DueSteps(float dt, float interval, std::uint64_t lastStep,
                                    std::uint64_t stride = 1)
{
    std::vector<std::uint64_t> steps;
    std::uint64_t previous = 0;
    for (std::uint64_t step = 0; step <= lastStep; step += stride)
    {
        if (IsOutputDue(previous, step, dt, interval))
        {
            steps.push_back(step);
        }
        previous = step;
    }
    return steps;
}

// With dt 0.1 s over ten hours, a remainder test on the float time writes
// about half of the minutes twice; every minute must be written once, by the
// first step that reaches it.
TEST(OutputScheduleTest, EachDueTimeIsWrittenOnceByTheFirstStepThatReachesIt)
{
    struct Case
    {
        float dt;
        float interval;
        std::uint64_t stepsPerOutput; // the exact decimal answer
        std::uint64_t outputs;
    };
    const Case cases[] = {
        {0.1f, 60.0f, 600, 600},  // ten hours of minutes
        {1.0f, 60.0f, 60, 100},   // grids at t = 60, 120, ...
        {0.7f, 7.0f, 10, 1000},   // 0.7f lies below 0.7: 10 steps still reach 7 s
        {0.3f, 1.5f, 5, 1000},    // 0.3f lies above 0.3
        {0.05f, 0.5f, 10, 10000}, // an interval below one second
        {0.25f, 30.0f, 120, 500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "dt " << c.dt << " interval " << c.interval);
        const std::vector<std::uint64_t> steps = DueSteps(c.dt, c.interval, c.stepsPerOutput * c.outputs);
        ASSERT_EQ(steps.size(), c.outputs);
        for (std::size_t k = 0; k < steps.size(); ++k)
        {
            ASSERT_EQ(steps[k], (k + 1) * c.stepsPerOutput) << "output " << k;
        }
    }
}

TEST(OutputScheduleTest, DueTimesThatDoNotFallOnAStepAreWrittenByTheNextStep)
{
    // dt 0.7 s, every 2 s: 2.0 is reached at step 3 (2.1 s), 4.0 at step 6 (4.2 s), 6.0 at step 9.
    EXPECT_EQ(DueSteps(0.7f, 2.0f, 10), (std::vector<std::uint64_t>{3, 6, 9}));
}

TEST(OutputScheduleTest, AStrideThatJumpsOverDueTimesWritesOnceAtTheStepAfterThem)
{
    // dt 1 s, every 10 s, strides of 7: steps 0, 7, 14, 21, 28, 35, ...
    EXPECT_EQ(DueSteps(1.0f, 10.0f, 70, 7), (std::vector<std::uint64_t>{14, 21, 35, 42, 56, 63, 70}));
    // A stride over two due times writes once.
    EXPECT_EQ(DueSteps(1.0f, 10.0f, 50, 25), (std::vector<std::uint64_t>{25, 50}));
}

TEST(OutputScheduleTest, NothingIsDueAtTheFirstStepOrWithoutAPositiveInterval)
{
    EXPECT_FALSE(IsOutputDue(0, 0, 1.0f, 1.0f));
    EXPECT_TRUE(DueSteps(1.0f, 0.0f, 100).empty());
    EXPECT_TRUE(DueSteps(1.0f, -5.0f, 100).empty());
    EXPECT_TRUE(DueSteps(0.0f, 10.0f, 100).empty());
    EXPECT_FALSE(IsOutputDue(10, 10, 1.0f, 10.0f));
}

TEST(OutputScheduleTest, FileNamesTakeTheWholeSecondThatAStepTimeStandsFor)
{
    struct Case
    {
        double t;
        int seconds;
    };
    const Case cases[] = {
        {0.0, 0},        {60.7, 60},        {59.9, 59},       {59.999996, 60},
        {0.99999994, 1}, {3599.9998, 3600}, {86399.5, 86399},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RuvoMorvik::WholeSeconds(c.t), c.seconds) << c.t;
    }
}

TEST(OutputScheduleTest, GaugeRowsComeEveryIntervalFromStepZeroAndNeverWithIntervalZero)
{
    auto rows = [](std::uint32_t interval, std::uint64_t stride, std::uint64_t last)
    {
        std::vector<std::uint64_t> steps;
        std::uint64_t previous = 0;
        for (std::uint64_t step = 0; step <= last; step += stride)
        {
            if (IsGaugeRowDue(previous, step, interval))
            {
                steps.push_back(step);
            }
            previous = step;
        }
        return steps;
    };
    EXPECT_EQ(rows(10, 1, 30), (std::vector<std::uint64_t>{0, 10, 20, 30}));
    EXPECT_EQ(rows(1, 1, 3), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(rows(0, 1, 30).empty());
    // Strides of 4 over an interval of 10: 0, then the first step past each multiple.
    EXPECT_EQ(rows(10, 4, 32), (std::vector<std::uint64_t>{0, 12, 20, 32}));
}
} // namespace
