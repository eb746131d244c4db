#pragma once

#include <cstdint>

// Which field a grid holds. It lives apart from the render options so that
// the engines, which only tag the grids they hand out, need not see the
// renderer's settings; the render options take it in as a base, so that
// `RuvoRenderOptions::RuvoOutputTypes` and `RuvoRenderOptions::Eta` name it.
struct RuvoOutputKinds
{
    enum RuvoOutputTypes : std::int32_t
    {
        Eta = 0,
        Flux_X = 1,
        Flux_Y = 2,
        Velocity_X = 3,
        Velocity_Y = 4,
        Current = 5,
        Current_Angle = 6,
    };
};
