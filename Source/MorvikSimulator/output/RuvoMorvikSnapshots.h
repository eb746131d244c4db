#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoSimulationOptions.h"

#include <string>

// The snapshot kinds of the engine, by the run option that enables each.
enum class RuvoMorvikSnapshot : int
{
    Froude = 0,   // outputSquareFR: squared Froude number, Rouse number, momentum flux
    Flux = 1,     // outputFlux: x and y flux
    Velocity = 2, // outputVelocity: x and y velocity, current speed and direction
};

namespace RuvoMorvik
{
// prefix + "t" + number as "%06d" + suffix.
std::string MakeSnapshotName(const std::string& prefix, int number, const std::string& suffix);

// Bearing of a flow (M, N) in degrees clockwise from north (+y), in
// [0, 360); 0 where neither component exceeds `threshold` in magnitude.
double FlowDirection(double m, double n, double threshold);

// Speed of a flow (M, N) over the depths of its two faces; the caller knows
// both faces are wet.
float CurrentSpeed(float m, float n, float dM, float dN);

// Magnitude of the momentum flux (M^2 / dM, N^2 / dN), in double so that the
// squares of large fluxes keep their digits; both faces wet.
double MomentumFlux(float m, float n, float dM, float dN);

// Writes the snapshot files of one kind for the record, from its next-level
// fluxes, its face depths and its Rouse numbers, into its bathyFolder:
// record `record` of one NetCDF file per quantity, or Surfer binary or text
// files named by the whole seconds of t. A file that cannot be written is
// reported on standard error and skipped; the result is true when every file
// of the call was written.
bool WriteSnapshots(const RuvoSimulationOptions& options, const RuvoMorvikDomain& domain,
                    RuvoMorvikSnapshot kind, double t, int record);
} // namespace RuvoMorvik
