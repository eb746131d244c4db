/*
 * Sets up, fills and frees the arrays of one domain record. BuildFrom comes first, because the
 * equation it stores decides whether AllocateGrids creates the spherical arrays; nx and ny must be
 * set by then too. FillDerivedGrids needs the depths in place. Allocation and release walk the
 * same two lists, so a grid missing from them would be neither allocated nor freed here.
 */
#include "RuvoMorvikDomain.h"

#include "RuvoError.h"

int RuvoMorvikDomain::BuildFrom(const RuvoDomain& domain)
{
    bathyPath = domain.bathyPath;
    gaugePath = domain.gaugePath;
    bathyFolder = domain.bathyFolder;
    const auto type = static_cast<std::int32_t>(domain.equation);
    if (type < 0 || type > 3)
    {
        return Domains_Not_Descending;
    }
    equation = type;
    // Odd types are linear, and 2 and above may take Coriolis: type 3 can have both, type 0
    // neither.
    linear = (type == 1 || type == 3) ? 1 : 0;
    linearDepth = linear ? static_cast<std::int32_t>(domain.depthThreshold) : 0;
    coriolis = (type >= 2 && domain.coriolis) ? 1 : 0;
    return OK;
}

std::vector<RuvoMorvikGrid*> RuvoMorvikDomain::FieldGrids()
{
    return {&curMaxDepth,
            &curMaxTime,
            &disFluxMax,
            &nMax,
            &mMax,
            &depth,
            &fluxM[0],
            &fluxM[1],
            &fluxN[0],
            &fluxN[1],
            &depthM,
            &sediment,
            &depthN,
            &rouse,
            &totalDepth[0],
            &totalDepth[1],
            &friction,
            &faceDepthM,
            &faceDepthN,
            &curMaxAngle,
            &curMax,
            &flowDepthMax,
            &froudeMax,
            &froude2Max,
            &dragMax,
            &disFluxAngle,
            &froude2U,
            &froude2V,
            &momentumFluxMax,
            &curAtFroude2Max,
            &depthAtFroude2Max,
            &timeAtFroude2Max,
            &eta[0],
            &eta[1],
            &etaMax,
            &etaMin,
            &maxWaveTime,
            &firstWaveTime};
}

std::vector<RuvoMorvikGrid*> RuvoMorvikDomain::SphericalGrids()
{
    return {&dtOverDx, &gDtOverDx, &gDtOverDy};
}

int RuvoMorvikDomain::AllocateGrids(int threads)
{
    bool ok = RuvoMorvikGrid::AllocateAll(FieldGrids(), nx, ny, threads);
    if (ok && IsSpherical())
    {
        ok = RuvoMorvikGrid::AllocateRowProfiles(SphericalGrids(), nx, ny);
    }
    if (!ok)
    {
        // Some grids may already hold memory when a later one fails, so all are released before
        // the code is returned.
        ReleaseGrids();
        return Out_Of_Memory;
    }
    const std::size_t rows = static_cast<std::size_t>(ny) + RuvoMorvikGrid::kMargin;
    if (IsSpherical())
    {
        latCos.assign(rows, 0.0f);
        coriolisM.assign(rows, 0.0f);
        coriolisN.assign(rows, 0.0f);
    }
    // Covers the margins as well, one cell below and two above, since the stencils reach them.
    for (int i = 0; i <= nx + 2; ++i)
    {
        float* column = sediment[i];
        for (int j = 0; j <= ny + 2; ++j)
        {
            column[j] = 0.1f;
        }
    }
    // Gauges from an earlier use of the record are dropped here, so a gauge list has to be placed
    // after this call.
    gaugeI.clear();
    gaugeJ.clear();
    gaugeCount = 0;
    return OK;
}

void RuvoMorvikDomain::FillDerivedGrids(float frictionConstant)
{
    for (int i = 1; i <= nx; ++i)
    {
        for (int j = 1; j <= ny; ++j)
        {
            friction[i][j] = frictionConstant;
            // Land counts as dry: a depth of -3 gives 0, a depth of 20 stays 20. Both time levels
            // start equal, and eta plays no part.
            const float wet = depth[i][j] > 0.0f ? depth[i][j] : 0.0f;
            totalDepth[0][i][j] = wet;
            totalDepth[1][i][j] = wet;
        }
    }
}

void RuvoMorvikDomain::ReleaseGrids()
{
    // Goes through the spherical grids for every equation, so Release also runs on grids that were
    // never allocated.
    for (const std::vector<RuvoMorvikGrid*>& grids : {FieldGrids(), SphericalGrids()})
    {
        for (RuvoMorvikGrid* grid : grids)
        {
            grid->Release();
        }
    }
    latCos = {};
    coriolisM = {};
    coriolisN = {};
    gaugeI = {};
    gaugeJ = {};
    gaugeCount = 0;
}
