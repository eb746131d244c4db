// Whether a step time stands for a whole number of intervals, with the float
// settings standing for the decimals that were typed (or computed).
#include "RuvoModelTime.h"

#include <gtest/gtest.h>

using RuvoModelTime::OnWholeInterval;
using RuvoModelTime::SpanOfSteps;
using RuvoModelTime::WholeIntervals;

TEST(ModelTime, StepTimesCountTheWholeIntervalsTheyStandFor)
{
    struct Case
    {
        const char* name;
        unsigned long long step;
        float dt;
        float interval;
        double whole;
    } cases[] = {
        {"600 steps of 0.1 s reach the minute", 600, 0.1f, 60.0f, 1.0},
        {"599 do not", 599, 0.1f, 60.0f, 0.0},
        {"ten steps of 2.27 s reach 22.7 s, which float puts above them", 10, 2.27f, 22.7f, 1.0},
        {"2.1 s holds one 2 s interval", 3, 0.7f, 2.0f, 1.0},
        {"a step of 1/30 s has no short decimal, 1800 of them are a minute", 1800, 1.0f / 30.0f, 60.0f, 1.0},
        // The float 0.01 is 2.2e-10 s short: a hundred million steps would
        // fall 0.022 s, over two steps, short of the millionth second.
        {"a long run does not drift from its due times", 100000000, 0.01f, 1.0f, 1000000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WholeIntervals(SpanOfSteps(c.step, c.dt), RuvoModelTime::TypedDecimal(c.interval)),
                  c.whole);
    }
}

TEST(ModelTime, OnlyOneOfSuccessiveStepsStandsForAMultiple)
{
    // Ten days of 0.1 s steps: a float's relative rounding there is larger
    // than the step, yet only the step on the multiple counts.
    const unsigned long long tenDays = 8640000;
    EXPECT_TRUE(OnWholeInterval(SpanOfSteps(tenDays, 0.1f), 60.0));
    EXPECT_FALSE(OnWholeInterval(SpanOfSteps(tenDays - 1, 0.1f), 60.0));
    EXPECT_FALSE(OnWholeInterval(SpanOfSteps(tenDays + 1, 0.1f), 60.0));
    // A start offset of 1.5 minutes puts step 0 on the half minute.
    EXPECT_TRUE(OnWholeInterval(SpanOfSteps(0, 0.5f, 90.0), 30.0));
    EXPECT_FALSE(OnWholeInterval(SpanOfSteps(1, 0.5f, 90.0), 30.0));
}

TEST(ModelTime, ASpanBeforeTheStartCountsTowardZero)
{
    RuvoModelTime::Span before;
    before.seconds = -90.0;
    before.magnitude = 90.0;
    EXPECT_EQ(WholeIntervals(before, 60.0), -1.0);
}
