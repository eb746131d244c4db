#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikNumerics.h"

// The column kernels of the momentum and mass updates, built once for each
// instruction set in a translation unit of its own
// (RuvoMorvikColumnKernels.cpp with that set's compiler flags). The kernels
// work on vectors wider than the baseline registers; a function built for a
// wider set by a target attribute alone still inlines helpers laid out for
// the baseline, which the compiler then splits into scalars lane by lane.
namespace RuvoMorvikLanes
{
// What stays the same over a whole flux phase.
struct FluxConstants
{
    double s;
    double dtTimesHalfG; // s * 0.5 * dt * g
    double frictionFloor;
    double cartesianRatio; // dt / dx in double
    float flowDepthLimit;
    float velocityLimit;
    float wallDepthLimit;
    float linearDepth;
    bool linear;
    bool coriolis;
    int nx;
    int ny;
};
} // namespace RuvoMorvikLanes

namespace RuvoMorvik
{
// Phase 2 and the interior mass update of whole blocks of rows of a column
// (as many as the set's vectors hold); each returns the first row that it left to the cell code. The mass
// kernel reads the current fluxes from the level it is given.
using FluxColumnFn = int (*)(RuvoMorvikDomain&, const StepParams&, const RuvoMorvikLanes::FluxConstants&,
                             int);
using MassColumnFn = int (*)(RuvoMorvikDomain&, const StepParams&, double, int, int, int, int);
// Momentum phase 1 on column i: the face depths of the interior rows, raising
// the report, and the walls (wall depth limit given); each returns the first
// row that it left to the cell code.
using FaceColumnFn = int (*)(RuvoMorvikDomain&, int, float&);
using WallColumnFn = int (*)(RuvoMorvikDomain&, int, float);

// The kernels of one instruction set, [0] Cartesian and [1] spherical.
struct ColumnKernelSet
{
    FluxColumnFn flux[2];
    MassColumnFn mass[2];
    FaceColumnFn face[2];
    WallColumnFn walls;
};

extern const ColumnKernelSet kBaselineColumnKernels;
extern const ColumnKernelSet kAvx2ColumnKernels;
extern const ColumnKernelSet kAvx512ColumnKernels;

// Direction of a flow (M east, N north) in degrees clockwise from north, in
// [0, 360): the cell code's, which the kernels take where their own is not
// certain to give its float.
double FlowBearing(double M, double N);
} // namespace RuvoMorvik
