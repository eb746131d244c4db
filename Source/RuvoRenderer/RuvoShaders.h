#pragma once

#include <string>

// The sources of the renderer's two programs: the terrain (the bathymetry
// of a domain as a height field) and the water surface of a snapshot. Both
// draw a grid of triangle strips from a height texture without any vertex
// buffer: one instance per strip of two grid rows.
namespace RuvoShaders
{
// Size of the ramp and covered-rectangle uniform arrays.
constexpr int kMaxRampStops = 32;
constexpr int kMaxCoveredRects = 32;

// Each stage is its stage's shared prelude followed by the program's own main.
struct Program
{
    std::string vertex;
    std::string fragment;
};

const Program& Terrain();
const Program& Water();
} // namespace RuvoShaders
