#pragma once

// Model time. A run's clock starts at `start` minutes and advances by dt
// seconds a step; state k is the state at the start of step k.
//
// The settings are 32-bit floats that stand for the decimals the user typed: a
// typed 0.3 is stored as 0.300000012 and a typed 22.7 as 22.70000076, so ten
// steps of 2.27 s fall short of 22.7 s in float and a test of "is this time on
// a multiple of the interval" would drop or double outputs. Every such
// question (how many steps a run has, whether an output is due, which whole
// second names a file) is therefore asked in double of the decimals the
// settings were typed as, and a quotient span / interval within the rounding
// of the stored settings of a whole number counts as that number: the
// settings may also have been computed (400 s as 6.6666665 minutes).
namespace RuvoModelTime
{
// Model seconds at the start of `step`, in single precision as the engines
// keep their clocks (the sum in this order, the same bits everywhere).
inline float SecondsAtStep(long long step, float dt, float startMinutes)
{
    return static_cast<float>(step) * dt + startMinutes * 60.0f;
}

// The decimal a float setting was typed as: its shortest text that reads back
// to the same float (22.7 for 22.70000076).
double TypedDecimal(float value);

// A span of model time (seconds, formed in double from float settings) and
// what its rounding scales with.
struct Span
{
    double seconds = 0.0;
    // The size of the terms the span was formed from: the span itself for a
    // multiple of one setting, |a| + |b| for a - b, which magnifies the
    // terms' rounding.
    double magnitude = 0.0;
    // When positive, the distance between the successive spans that are
    // tested (a step): the slack stays below half of it, so that only one of
    // them stands for each whole number.
    double spacing = 0.0;
};

// The span of `step` steps of dt seconds (as typed) after `offset` seconds.
Span SpanOfSteps(unsigned long long step, float dt, double offset = 0.0);
// The same for a step already taken as typed (TypedDecimal), for callers that
// ask at every step.
Span SpanOfTypedSteps(unsigned long long step, double typedDt, double offset = 0.0);

// How many whole intervals the span stands for, toward zero: a quotient within
// rounding of a whole number is that number, any other its whole part. Not
// finite when the quotient is not.
double WholeIntervals(const Span& span, double interval);

// True when the span stands for a whole number of intervals.
bool OnWholeInterval(const Span& span, double interval);
} // namespace RuvoModelTime
