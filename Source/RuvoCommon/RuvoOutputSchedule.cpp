#include "RuvoOutputSchedule.h"

#include <charconv>
#include <cmath>

namespace
{
// The decimal a float setting was typed as: its shortest text that reads back
// to the same float. Above a few seconds a float's own rounding is more than a
// microsecond (22.7f is 22.70000076 s), so its exact value would miss every
// multiple of the step.
double TypedDecimal(float value)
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

std::int64_t ToMicros(double seconds)
{
    const double micros = std::round(seconds * 1e6);
    // Far beyond any run; keeps the products below in range.
    constexpr double kLimit = 1e15;
    if (!std::isfinite(micros) || std::fabs(micros) > kLimit)
    {
        return 0;
    }
    return static_cast<std::int64_t>(micros);
}

std::int64_t IntervalMicros(bool on, float interval)
{
    if (!on)
    {
        return 0;
    }
    const std::int64_t micros = ToMicros(TypedDecimal(interval));
    return micros < 0 ? -micros : micros;
}
} // namespace

RuvoOutputSchedule::RuvoOutputSchedule(const RuvoSimulationOptions& options)
    : dtMicros(ToMicros(TypedDecimal(options.dt))), startMicros(ToMicros(TypedDecimal(options.start) * 60.0))
{
    intervalMicros[Level] = IntervalMicros(options.fileInterval != 0.0f, options.fileInterval);
    intervalMicros[Flux] = IntervalMicros(options.outputFlux, options.fluxInterval);
    intervalMicros[Velocity] = IntervalMicros(options.outputVelocity, options.velocityInterval);
    intervalMicros[Current] = IntervalMicros(options.outputSquareFR, options.squareFRInterval);
}

std::int64_t RuvoOutputSchedule::MicrosAt(unsigned step) const
{
    return static_cast<std::int64_t>(step) * dtMicros + startMicros;
}

bool RuvoOutputSchedule::IsDue(Family family, unsigned step) const
{
    const std::int64_t interval = intervalMicros[family];
    return interval != 0 && MicrosAt(step) % interval == 0;
}

bool RuvoOutputSchedule::AnyDue(unsigned step) const
{
    for (int f = 0; f < kFamilyCount; ++f)
    {
        if (IsDue(static_cast<Family>(f), step))
        {
            return true;
        }
    }
    return false;
}

std::int64_t RuvoOutputSchedule::Seconds(unsigned step) const
{
    return MicrosAt(step) / 1000000;
}
