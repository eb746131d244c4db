#pragma once

#include "RuvoGridProps.h"

#include <cstddef>
#include <string>
#include <vector>

// How long a step each domain of a run can take before the explicit scheme
// blows up, so that an engine refuses a step above it at initialisation
// instead of running to the end with water levels of thousands of metres.
struct RuvoStepLimit
{
    int domain = 0;         // position in the domain list, 1 for the outer domain
    std::string file;       // the domain's bathymetry file name
    double step = 0.0;      // the run's time step, seconds
    double limit = 0.0;     // the largest stable run time step on this domain
    double suggested = 0.0; // the domain's suggested run time step
};

namespace RuvoUtility
{
// The largest stable step (seconds) of the staggered leapfrog scheme for long
// waves on water hMax deep over cells dx by dy metres: the step at which a
// wave crosses the cell diagonal's inner height, 1 / (sqrt(g hMax)
// sqrt(1 / dx^2 + 1 / dy^2)). Infinite over land alone (hMax <= 0).
double LeapfrogStepLimit(double hMax, double dx, double dy);

// The narrowest cell (metres) on which the CPU and GPU schemes difference a
// domain: the metric width dxMeters of a Cartesian domain, or on a sphere the
// width R cos(phi) dLambda of its row nearest a pole, which both schemes take
// for x and y alike.
double NarrowestSchemeCell(const RuvoGridProps& props, bool spherical, double dxMeters);

// The deepest water (m, positive below the datum) among `count` depths; 0
// when all are land.
double DeepestWater(const float* depths, std::size_t count);

inline bool IsUnstable(const RuvoStepLimit& l)
{
    return l.step > l.limit;
}

// What is wrong with an unstable domain: "Domain N (file): the time step of
// S s is above its stability limit of L s; suggested time step T s".
std::string UnstableStepText(const RuvoStepLimit& l);

// One line on standard error for each domain whose step is above its limit:
// the domain, its limit and its suggested step. Unstable_Time_Step when any
// is, else OK.
[[nodiscard]] int ReportUnstableSteps(const std::vector<RuvoStepLimit>& limits);
} // namespace RuvoUtility
