#pragma once

#include "RuvoDomain.h"
#include "RuvoMorvikGrid.h"

#include <cstdint>
#include <string>
#include <vector>

// One nested domain of the second CPU engine with every grid of its run.
//
// The staggered grid: eta, depth and totalDepth live at cell centres [i][j];
// fluxM[i][j] is the x discharge through the face between [i][j] and
// [i+1][j], with its total depth depthM; fluxN[i][j] is the y discharge
// through the face between [i][j] and [i][j+1], with depthN. The pairs hold
// the current level [kCur] and the next level [kNext]. Interior updates run
// over 2..nx, 2..ny; the stencils reach one margin cell below and two above.
struct RuvoMorvikDomain
{
    static constexpr int kCur = 0;
    static constexpr int kNext = 1;

    std::string bathyPath;
    std::string gaugePath;
    std::string bathyFolder;
    std::int32_t equation = 0; // RuvoDomainEquationType; 2 and 3 are spherical
    std::int32_t coriolis = 0;
    std::int32_t linearDepth = 0; // metres
    std::int32_t linear = 0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    double zMin = 0.0, zMax = 0.0;
    std::int32_t nx = 0, ny = 0;

    RuvoMorvikGrid curMaxDepth, curMaxTime, disFluxMax, nMax, mMax;
    RuvoMorvikGrid depth;
    RuvoMorvikGrid fluxM[2];
    RuvoMorvikGrid fluxN[2];
    RuvoMorvikGrid depthM;
    RuvoMorvikGrid sediment;
    RuvoMorvikGrid depthN;
    RuvoMorvikGrid rouse;
    RuvoMorvikGrid totalDepth[2];
    RuvoMorvikGrid friction;
    // Face depths of momentum phase 1, read by the neighbours' flux terms in
    // phase 2 while depthM and depthN receive the flow depths: no cell reads
    // a value that another thread is writing in the same phase.
    RuvoMorvikGrid faceDepthM, faceDepthN;
    // Spherical coefficients, only for the spherical equations. They vary by
    // row alone: every column of each is one shared column.
    RuvoMorvikGrid dtOverDx, gDtOverDx, gDtOverDy;
    std::vector<float> latCos, coriolisM, coriolisN;
    RuvoMorvikGrid eta[2];
    RuvoMorvikGrid etaMax, etaMin, maxWaveTime, firstWaveTime;
    std::vector<std::int32_t> gaugeI, gaugeJ;
    std::int32_t gaugeCount = 0;
    RuvoMorvikGrid curMaxAngle, curMax, flowDepthMax, froudeMax, froude2Max, dragMax, disFluxAngle, froude2U,
        froude2V, momentumFluxMax, curAtFroude2Max, depthAtFroude2Max, timeAtFroude2Max;
    std::int32_t etaOutputCount = 0;
    std::int32_t snapshotCount[3] = {0, 0, 0};
    float stepReport = 0.0f;

    RuvoMorvikDomain() = default;
    RuvoMorvikDomain(RuvoMorvikDomain&&) noexcept = default;
    RuvoMorvikDomain& operator=(RuvoMorvikDomain&&) noexcept = default;
    RuvoMorvikDomain(const RuvoMorvikDomain&) = delete;
    RuvoMorvikDomain& operator=(const RuvoMorvikDomain&) = delete;

    bool IsSpherical() const { return equation >= 2; }

    // Copies paths and equation settings; code 11 for an equation outside 0..3.
    [[nodiscard]] int BuildFrom(const RuvoDomain& domain);

    // Allocates every grid at nx x ny (spherical coefficients only for the
    // spherical forms), zero-filled, sediment at 0.1. Code 17 when memory ran
    // out. Every maximum starts at 0 and only the step's extremes raise it:
    // the flux kernel leaves the extremes of still water alone on that
    // ground.
    [[nodiscard]] int AllocateGrids(int threads);

    // friction and totalDepth from depth, in cells 1..nx x 1..ny.
    void FillDerivedGrids(float frictionConstant);

    // Frees every grid and array; the strings and sizes stay.
    void ReleaseGrids();

private:
    // The grids of every equation form, and those of the spherical forms only.
    std::vector<RuvoMorvikGrid*> FieldGrids();
    std::vector<RuvoMorvikGrid*> SphericalGrids();
};
