#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikLanes.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoPhysics.h"

// The interior mass update of one column on kWidth rows at once, in the
// operations of the scalar cell code (RuvoMorvikNumerics.cpp): a balanced
// cell keeps its level, a cell that falls dry rests at the bottom, a wet one
// takes its new level and raises its extremes.
namespace RuvoMorvikLanes
{
// Rows jBegin .. in whole blocks of kWidth below jEnd; returns the first row
// not done. `ratio` is the Cartesian s dt / dx; the spherical form takes
// its own coefficients. The current fluxes are read from level `fluxLevel`.
template <bool kSpherical>
RUVO_LANES_INLINE int MassColumnLanes(RuvoMorvikDomain& d, const RuvoMorvik::StepParams& p, double ratio,
                                      int i, int jBegin, int jEnd, int fluxLevel)
{
    using D = RuvoMorvikDomain;
    const float* Mc0 = d.fluxM[fluxLevel][i - 1];
    const float* Mc1 = d.fluxM[fluxLevel][i];
    const float* Nc = d.fluxN[fluxLevel][i];
    const float* h = d.depth[i];
    const float* k = kSpherical ? d.dtOverDx[i] : nullptr;
    const float* latCos = d.latCos.data();
    float* ec = d.eta[D::kCur][i];
    float* en = d.eta[D::kNext][i];
    float* Tc = d.totalDepth[D::kCur][i];
    float* Tn = d.totalDepth[D::kNext][i];
    float* flowDepthMax = d.flowDepthMax[i];
    float* etaMax = d.etaMax[i];
    float* etaMin = d.etaMin[i];
    float* maxWaveTime = d.maxWaveTime[i];
    float* firstWaveTime = d.firstWaveTime[i];
    const double s = p.stepScale;
    const Floats minutes = Splat(static_cast<float>(p.timeMinutes));
    int j = jBegin;
    for (; j + kWidth <= jEnd; j += kWidth)
    {
        for (const float* q :
             {Mc0, Mc1, Nc, h, k, static_cast<const float*>(ec), static_cast<const float*>(Tc),
              static_cast<const float*>(etaMax), static_cast<const float*>(etaMin)})
        {
            if (q != nullptr)
            {
                __builtin_prefetch(q + j + 64);
            }
        }
        const Floats m1 = Load(Mc1 + j);
        const Floats n0 = Load(Nc + j - 1);
        const Floats n1 = Load(Nc + j);
        const Floats level = Load(ec + j);
        const Floats bottom = Load(h + j);
        // Equal fluxes on both faces of each axis leave the level as it is.
        const FMask balanced = (m1 == Load(Mc0 + j)) & (n1 == n0);
        if (!Any(~balanced))
        {
            // Still water, mostly, whose levels and depths the last step
            // left as they are here: they are only written where they differ.
            const Floats total = level + bottom;
            Update(en + j, level);
            Update(Tn + j, total);
            Update(Tc + j, total);
            continue;
        }
        Doubles divergence;
        Doubles e;
        if constexpr (kSpherical)
        {
            divergence = (Wide(Load(latCos + j)) * Wide(n1) + (Wide(m1) - Wide(Load(Mc0 + j)))) -
                         Wide(Load(latCos + j - 1)) * Wide(n0);
            e = Wide(level) - divergence * (Wide(Load(k + j)) * s);
        }
        else
        {
            divergence = ((Wide(m1) - Wide(Load(Mc0 + j))) + Wide(n1)) - Wide(n0);
            e = Wide(level) - divergence * ratio;
        }
        e = Select(Abs(e) < kEps, Doubles{}, e);
        const Doubles total = Wide(bottom) + e;
        const FMask changing = !balanced;
        if constexpr (kSpherical)
        {
            const Floats fdm = Load(flowDepthMax + j);
            const FMask deeper = changing & Narrow(total > Wide(fdm));
            if (Any(deeper))
            {
                Store(flowDepthMax + j, Select(deeper, Narrow(total), fdm));
            }
        }
        const FMask dry = changing & Narrow(total <= kEps);
        const FMask wet = changing & !dry;
        const Floats newLevel = Narrow(e);
        const Floats newTotal = Narrow(total);
        const Floats balancedTotal = level + bottom;
        const Floats seaBed = -bottom;
        Store(en + j, Select(balanced, level, Select(dry, seaBed, newLevel)));
        Store(Tn + j, Select(balanced, balancedTotal, Select(dry, Floats{}, newTotal)));
        if constexpr (kSpherical)
        {
            // The current level changes only where a cell falls dry, and its
            // total depth also where it is balanced: blocks of moving water
            // write neither back.
            if (Any(dry))
            {
                Store(ec + j, Select(dry, seaBed, level));
            }
            if (Any(balanced | dry))
            {
                Store(Tc + j, Select(balanced, balancedTotal, Select(dry, Floats{}, Load(Tc + j))));
            }
        }
        else
        {
            Store(ec + j, Select(dry, seaBed, Select(wet, newLevel, level)));
            Store(Tc + j, Select(balanced, balancedTotal, Select(dry, Floats{}, newTotal)));
        }
        if (Any(wet))
        {
            // Each extreme is written back only where one of its cells moves
            // it: the same bits as a select over the whole block.
            const Floats highest = Load(etaMax + j);
            const FMask rises = wet & (newLevel > highest);
            if (Any(rises))
            {
                Store(maxWaveTime + j, Select(rises, minutes, Load(maxWaveTime + j)));
                Store(etaMax + j, Select(rises, newLevel, highest));
            }
            const Floats first = Load(firstWaveTime + j);
            const FMask arrives = wet & (Abs(newLevel) > (kSpherical ? 0.005f : 0.05f)) & (first == 0.0f);
            if (Any(arrives))
            {
                Store(firstWaveTime + j, Select(arrives, minutes, first));
            }
            const Floats lowest = Load(etaMin + j);
            const FMask falls = wet & (newLevel < lowest);
            if (Any(falls))
            {
                Store(etaMin + j, Select(falls, newLevel, lowest));
            }
        }
    }
    return j;
}
} // namespace RuvoMorvikLanes
