#include "RuvoModelTime.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace
{
// Of the quotient span / interval, in units of the quotient: a float holds its
// decimal to within half an epsilon, so the span's terms and the interval add
// about an epsilon each (relative).
double Slack(const RuvoModelTime::Span& span, double interval)
{
    double seconds = FLT_EPSILON * (std::fabs(span.seconds) + span.magnitude);
    if (span.spacing > 0.0)
    {
        seconds = std::min(seconds, 0.5 * span.spacing);
    }
    return seconds / std::fabs(interval);
}
} // namespace

double RuvoModelTime::TypedDecimal(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = static_cast<double>(value);
    if (written.ec == std::errc())
    {
        std::from_chars(text, written.ptr, decimal);
    }
    return decimal;
}

RuvoModelTime::Span RuvoModelTime::SpanOfSteps(unsigned long long step, float dt, double offset)
{
    // In the typed step a long run does not drift from its due times: a float
    // step's own rounding, times millions of steps, would be half a step.
    return SpanOfTypedSteps(step, TypedDecimal(dt), offset);
}

RuvoModelTime::Span RuvoModelTime::SpanOfTypedSteps(unsigned long long step, double typedDt, double offset)
{
    const double steps = static_cast<double>(step) * typedDt;
    Span span;
    span.seconds = steps + offset;
    span.magnitude = std::fabs(steps) + std::fabs(offset);
    span.spacing = std::fabs(typedDt);
    return span;
}

double RuvoModelTime::WholeIntervals(const Span& span, double interval)
{
    const double quotient = span.seconds / interval;
    const double nearest = std::round(quotient);
    return std::fabs(quotient - nearest) <= Slack(span, interval) ? nearest : std::trunc(quotient);
}

bool RuvoModelTime::OnWholeInterval(const Span& span, double interval)
{
    const double quotient = span.seconds / interval;
    return std::fabs(quotient - std::round(quotient)) <= Slack(span, interval);
}
