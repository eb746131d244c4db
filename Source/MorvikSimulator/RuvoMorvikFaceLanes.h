#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikLanes.h"

// The face depths and walls of momentum phase 1 on eight rows of a column at
// once, in the operations of the cell code (FaceDepthColumn in
// RuvoMorvikNumerics.cpp). The face depths go to faceDepthM and faceDepthN
// alone: the flux kernel, which covers every row that this one does, gives
// depthM and depthN either a flow depth or these.
namespace RuvoMorvikLanes
{
// The interior rows 2 .. of inner column i in whole blocks of eight below
// ny; returns the first row not done. `report` rises to the deepest cell
// whose level is off zero (spherical) or above it (Cartesian); each lane
// keeps its own largest, so the result is the cell code's maximum.
template <bool kSpherical> RUVO_LANES_INLINE int FaceDepthLanes(RuvoMorvikDomain& d, int i, float& report)
{
    using D = RuvoMorvikDomain;
    const float* Tc0 = d.totalDepth[D::kCur][i];
    const float* Tn0 = d.totalDepth[D::kNext][i];
    const float* Tc1 = d.totalDepth[D::kCur][i + 1];
    const float* Tn1 = d.totalDepth[D::kNext][i + 1];
    const float* en = d.eta[D::kNext][i];
    const float* h = d.depth[i];
    float* faceM = d.faceDepthM[i];
    float* faceN = d.faceDepthN[i];
    Floats deepest = Splat(report);
    int j = 2;
    for (; j + kWidth <= d.ny; j += kWidth)
    {
        const Floats tc0 = Load(Tc0 + j);
        const Floats tn0 = Load(Tn0 + j);
        Floats dm = (tc0 + tn0 + Load(Tn1 + j) + Load(Tc1 + j)) * 0.25f;
        Floats dn = (tc0 + tn0 + Load(Tn0 + j + 1) + Load(Tc0 + j + 1)) * 0.25f;
        dm = Select(dm < kEpsF, Floats{}, dm);
        dn = Select(dn < kEpsF, Floats{}, dn);
        // Still water keeps its face depths: their lines are not written back.
        Update(faceM + j, dm);
        Update(faceN + j, dn);
        const Floats level = Load(en + j);
        const Floats bottom = Load(h + j);
        const FMask counts = kSpherical ? Abs(level) > 0.0f : level > 0.0f;
        deepest = Select(counts & (bottom > deepest), bottom, deepest);
    }
    for (int l = 0; l < kWidth; ++l)
    {
        if (deepest[l] > report)
        {
            report = deepest[l];
        }
    }
    return j;
}

// Rows 2 .. of column i in whole blocks of eight up to ny: a wall cell
// (bottom above the wall limit) drops its current fluxes. Every other cell
// is written back as it was. Returns the first row not done.
RUVO_LANES_INLINE int WallLanes(RuvoMorvikDomain& d, int i, float wallDepthLimit)
{
    using D = RuvoMorvikDomain;
    const float* h = d.depth[i];
    float* Mc = d.fluxM[D::kCur][i];
    float* Nc = d.fluxN[D::kCur][i];
    int j = 2;
    for (; j + kWidth <= d.ny + 1; j += kWidth)
    {
        const FMask wall = Load(h + j) < wallDepthLimit;
        if (Any(wall))
        {
            Store(Mc + j, Select(wall, Floats{}, Load(Mc + j)));
            Store(Nc + j, Select(wall, Floats{}, Load(Nc + j)));
        }
    }
    return j;
}
} // namespace RuvoMorvikLanes
