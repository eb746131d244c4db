#include "RuvoOutputSchedule.h"

#include <cmath>

namespace
{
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
    const std::int64_t micros = ToMicros(static_cast<double>(interval));
    return micros < 0 ? -micros : micros;
}
} // namespace

RuvoOutputSchedule::RuvoOutputSchedule(const RuvoSimulationOptions& options)
    : dtMicros(ToMicros(options.dt)), startMicros(ToMicros(static_cast<double>(options.start) * 60.0))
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
