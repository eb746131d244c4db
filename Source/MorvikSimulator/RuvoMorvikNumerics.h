#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikTeam.h"

// The finite-difference update of one domain of the second CPU engine: the
// mass update of the water level with radiating edges, then the momentum
// update of the two discharge fluxes in four phases. The interior loops share
// the columns among the members of a team (RuvoMorvikTeam.h); the edges, a
// few thousand cells, run on one member. Both forms (Cartesian and spherical) record the
// run's extremes and the Rouse numbers on the way.
//
// The interior loops take a block of rows of a column at once, as many as
// the instruction set's vectors hold (RuvoMorvikFluxLanes.h,
// RuvoMorvikMassLanes.h), and leave the rows beyond the last whole block to
// the cell code here; both give the same bits.
//
// Results do not depend on the number of threads: within a phase no cell
// reads a value that another cell writes in that phase (momentum phase 2
// reads the neighbours' face depths from faceDepthM/faceDepthN, which phase 1
// wrote; wall cells drop their current fluxes in phase 1).
namespace RuvoMorvik
{
// This engine's friction depth exponent, 2.333333: a little short of the 7/3
// that the other engines use, and its results are made with it.
constexpr double kFrictionExponent = 2.333333;

// What one update of one domain needs besides its grids.
struct StepParams
{
    float dt = 0.0f;        // step length of the domain, seconds
    float dtOverDx = 0.0f;  // Cartesian step ratio dt / dx, in float
    float stepScale = 1.0f; // the engine's step scale s
    double timeMinutes = 0; // time of the step for the arrival grids
    double timeSeconds = 0; // whole seconds of the step for the flux extremes
    int threads = 0;        // 0 = the OpenMP default
    float flowDepthLimit = 0.0f;
    float velocityLimit = 0.0f;
    float wallDepthLimit = 0.0f;
    bool sedimentAnalysisOn = false;
};

void UpdateMassCartesian(RuvoMorvikDomain& d, const StepParams& p);
void RadiateBoundaryCartesian(RuvoMorvikDomain& d, const StepParams& p);
// Returns the step report: the largest depth among the wet cells.
[[nodiscard]] float UpdateMomentumCartesian(RuvoMorvikDomain& d, const StepParams& p);

// Fills dtOverDx, gDtOverDx, gDtOverDy, latCos, coriolisM and coriolisN for a
// cell of `arcMinutes` and the domain's step length dtDomain.
void ComputeSphericalCoefficients(double arcMinutes, double dtDomain, RuvoMorvikDomain& d);
// The cell size in arc minutes from the record's x extent.
double CellArcMinutes(const RuvoMorvikDomain& d);

void UpdateMassSpherical(RuvoMorvikDomain& d, const StepParams& p);
void RadiateBoundarySpherical(RuvoMorvikDomain& d, const StepParams& p);
[[nodiscard]] float UpdateMomentumSpherical(RuvoMorvikDomain& d, const StepParams& p);

// The longest run step (seconds, stepScale included) with which the updates
// of record `d` stay stable, from its deepest water and its narrowest cell. A
// Cartesian record differences with the outer domain's ratio dt / dx0 at any
// nesting; a spherical one takes `subSteps` updates of its own cells per
// run step.
double StableRunStep(const RuvoMorvikDomain& d, int subSteps, float dx0);

// Mass then momentum in the record's form; the result is the step report.
[[nodiscard]] float UpdateDomain(RuvoMorvikDomain& d, const StepParams& p);

// The current level of eta, fluxM, fluxN and totalDepth becomes the next.
void CopyNextToCurrent(RuvoMorvikDomain& d, int threads);

// What a sub-step of a nested run adds to the step of one domain. The hooks,
// which the caller keeps alive, run on one member; the fluxes may pass from one sub-step to the next in
// the next level alone, saving the copy and its barrier.
struct SubStepPlan
{
    // The current fluxes are still in the next level only, where the
    // previous sub-step left them: the mass update reads them there.
    bool fluxesInNext = false;
    // The new fluxes stay in the next level only, for the next sub-step.
    bool keepFluxesInNext = false;
    // Before the mass update (the parent's fluxes on the edges).
    RuvoMorvikCallRef<void()> beforeMass;
    // Between the mass and the momentum update (the series fluxes).
    RuvoMorvikCallRef<void()> betweenUpdates;
    // After the momentum update, before the levels are copied (a child's
    // levels back to its parent).
    RuvoMorvikCallRef<void()> afterMomentum;
    // On column i once its new fluxes are final, by the member that owns it
    // (the parent's fluxes for the next sub-step, into the next level).
    RuvoMorvikCallRef<void(int)> afterFluxes;
};

// UpdateDomain then CopyNextToCurrent, with the same bits, in three barriers:
// the level copy and the edges are done by each column's member as its
// column is finished, and the edge cells that read other columns are done
// by one member while the others go on with the interior. Returns the step
// report to every member.
[[nodiscard]] float AdvanceDomain(RuvoMorvikTeam& team, RuvoMorvikDomain& d, const StepParams& p,
                                  const SubStepPlan& plan);
// The same on a team of its own, with nothing added.
[[nodiscard]] float AdvanceDomain(RuvoMorvikDomain& d, const StepParams& p);

// The same updates by every member of a team that is already running; each
// ends with a barrier, and each member receives the step report.
void UpdateMass(RuvoMorvikTeam& team, RuvoMorvikDomain& d, const StepParams& p);
[[nodiscard]] float UpdateMomentum(RuvoMorvikTeam& team, RuvoMorvikDomain& d, const StepParams& p);
[[nodiscard]] float UpdateDomain(RuvoMorvikTeam& team, RuvoMorvikDomain& d, const StepParams& p);
void CopyNextToCurrent(RuvoMorvikTeam& team, RuvoMorvikDomain& d);

// The instruction sets that the column kernels are built for. The widest
// that the processor has is used; every path gives the same bits.
enum class KernelPath
{
    Baseline,
    Avx2,
    Avx512
};
// Selects a path for every later update, for tests and benchmarks; false
// (and no change) where the processor lacks it.
[[nodiscard]] bool UseKernelPath(KernelPath path);

// Per-cell extremes, exposed for tests. `e` is a cell's new water level.
void RecordLevelExtremes(RuvoMorvikDomain& d, int i, int j, float e, double timeMinutes, bool spherical);
// After both fluxes of cell [i][j]: reads the next fluxes, depthM, depthN
// and the next total depth of the cell.
void RecordFluxExtremes(RuvoMorvikDomain& d, int i, int j, const StepParams& p, bool spherical);
} // namespace RuvoMorvik
