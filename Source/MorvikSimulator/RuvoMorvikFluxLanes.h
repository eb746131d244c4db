#pragma once

#include "RuvoMorvikColumnKernels.h"
#include "RuvoMorvikDomain.h"
#include "RuvoMorvikLanes.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoPhysics.h"

#include <cmath>
#include <cstddef>

// Momentum phase 2 of one column on kWidth rows at once: the two fluxes of
// each cell, then its extremes and Rouse number, in the operations of the
// scalar cell code (RuvoMorvikNumerics.cpp), so every lane yields the scalar
// bits. The friction power and the fourth powers are the lanes' own wherever
// they give the library's float, and the library's, lane by lane, where they
// may not; the arc tangents stay scalar, taken only where their result is
// used.
namespace RuvoMorvikLanes
{
using Domain = RuvoMorvikDomain;

// The columns i - 2 .. i + 2 of what phase 2 reads, and the outputs of i.
struct FluxColumns
{
    const float* Tn[5]; // next total depth, columns i - 2 .. i + 2
    const float* Mc[4]; // current x flux, columns i - 2 .. i + 1
    const float* Nc[3]; // current y flux, columns i - 1 .. i + 1
    const float* FM[3]; // phase 1 face depths at the x faces, i - 1 .. i + 1
    const float* FN[3]; // and at the y faces
    const float* h0;
    const float* h1;
    const float* e0; // next water level, columns i and i + 1
    const float* e1;
    const float* n;
    const float* dtOverDx;
    const float* gDtOverDx;
    const float* gDtOverDy;
    const float* latCos;
    const float* coriolisM;
    const float* coriolisN;
    float* Mn;
    float* Nn;
    float* depthM;
    float* depthN;
};

template <bool kSpherical> RUVO_LANES_INLINE FluxColumns ColumnsOf(Domain& d, int i)
{
    FluxColumns c{};
    for (int k = 0; k < 5; ++k)
    {
        c.Tn[k] = d.totalDepth[Domain::kNext][i - 2 + k];
    }
    for (int k = 0; k < 4; ++k)
    {
        c.Mc[k] = d.fluxM[Domain::kCur][i - 2 + k];
    }
    for (int k = 0; k < 3; ++k)
    {
        c.Nc[k] = d.fluxN[Domain::kCur][i - 1 + k];
        c.FM[k] = d.faceDepthM[i - 1 + k];
        c.FN[k] = d.faceDepthN[i - 1 + k];
    }
    c.h0 = d.depth[i];
    c.h1 = d.depth[i + 1];
    c.e0 = d.eta[Domain::kNext][i];
    c.e1 = d.eta[Domain::kNext][i + 1];
    c.n = d.friction[i];
    if constexpr (kSpherical)
    {
        c.dtOverDx = d.dtOverDx[i];
        c.gDtOverDx = d.gDtOverDx[i];
        c.gDtOverDy = d.gDtOverDy[i];
        c.latCos = d.latCos.data();
        c.coriolisM = d.coriolisM.data();
        c.coriolisN = d.coriolisN.data();
    }
    c.Mn = d.fluxM[Domain::kNext][i];
    c.Nn = d.fluxN[Domain::kNext][i];
    c.depthM = d.depthM[i];
    c.depthN = d.depthN[i];
    return c;
}

// The scheme's flow depth at a face; `flows` is false where no rule applies.
RUVO_LANES_INLINE Doubles FlowDepth(Floats T0, Floats T1, Floats h0, Floats h1, Floats e0, Floats e1,
                                    DMask& flows)
{
    const Doubles h0e1 = Wide(h0) + Wide(e1);
    const Doubles h1e0 = Wide(h1) + Wide(e0);
    const DMask both = Wide((T0 > 0.0f) & (T1 > 0.0f));
    const DMask fromOne = (h0e1 > 0.0) & Wide(T1 > 0.0f);
    const DMask fromZero = (h1e0 > 0.0) & Wide(T0 > 0.0f);
    flows = both | fromOne | fromZero;
    const Doubles third = Select(h0e1 > 0.0, h0e1, h1e0);
    return Select(both, (Wide(T1) + Wide(T0)) * 0.5, Select(fromOne, h0e1, third));
}

// Where a friction power comes from: the lanes' quick one or their precise
// one (within kRelativeError of the true power), or the library, lane by
// lane.
enum class PowerSource
{
    Quick,
    Lanes,
    Library
};

template <PowerSource kSource> constexpr double kRelativeError = kSource == PowerSource::Quick ? 1e-7 : 1e-13;

// The friction factor, with the power taken only in the lanes of `needed`
// whose stress is not 0 (where it is, the factor is exactly 0); `powered`
// says where it was taken.
template <PowerSource kSource>
RUVO_LANES_INLINE Doubles Friction(Doubles along, Doubles across, Floats n, Doubles depth,
                                   const FluxConstants& k, DMask needed, DMask& powered)
{
    const Doubles nn = Wide(n) * Wide(n);
    const Doubles stress = Sqrt(across * across + along * along) * nn * k.dtTimesHalfG;
    Doubles factor = Doubles{};
    powered = needed & (stress != 0.0);
    if (Any(powered))
    {
        const Doubles base = Max(Splat(k.frictionFloor), depth);
        if constexpr (kSource == PowerSource::Quick)
        {
            factor = Select(powered, stress / QuickPow(base, RuvoMorvik::kFrictionExponent), factor);
        }
        else if constexpr (kSource == PowerSource::Lanes)
        {
            factor = Select(powered, stress / Pow(base, RuvoMorvik::kFrictionExponent), factor);
        }
        else
        {
            for (int l = 0; l < kWidth; ++l)
            {
                if (powered[l])
                {
                    factor[l] = stress[l] / std::pow(base[l], RuvoMorvik::kFrictionExponent);
                }
            }
        }
    }
    return factor;
}

// Lanes whose flux, made with one of the lanes' own friction powers, might
// not be the float that the library's power gives. The two factors F differ
// by less than `relativeError` F; through R = ((1 - F) M - ...) / (1 + F)
// that moves R by at most (|M| + |R|) F relativeError, and every later
// rounding by an ulp of the largest partial sum (`magnitude` bounds them
// all). A lane is certain when neither the zero threshold, nor the limit,
// nor a float boundary lies within twice that of R.
RUVO_LANES_INLINE DMask PowerUncertain(DMask powered, Doubles base, Doubles M, Doubles R, Doubles F,
                                       Doubles magnitude, double zeroBelow, Doubles limit,
                                       double relativeError)
{
    const Doubles absR = Abs(R);
    const Doubles margin = 2.0 * ((Abs(M) + absR) * F * relativeError +
                                  16.0 * 2.220446049250313e-16 * (magnitude + absR * (1.0 + F)));
    const DMask inRange = (base >= 1e-6) & (base <= 1e6) & (margin < Splat(__builtin_inf()));
    const DMask nearZero = Abs(absR - zeroBelow) <= margin;
    const DMask nearLimit = Abs(absR - limit) <= margin;
    const DMask free = (absR >= zeroBelow) & (absR <= limit);
    const DMask roundsApart = free & Wide(Narrow(R - margin) != Narrow(R + margin));
    return powered & (~inRange | nearZero | nearLimit | roundsApart);
}

RUVO_LANES_INLINE DMask Wet(Floats v)
{
    return Wide(v >= kEpsF);
}

RUVO_LANES_INLINE Doubles Clamp(Doubles v, Doubles limit)
{
    return Min(Max(v, -limit), limit);
}

RUVO_LANES_INLINE Doubles RowCos(const FluxColumns& c, int j, bool spherical)
{
    return spherical ? Wide(Load(c.latCos + j)) : Splat(1.0);
}

// Lanes whose cells take the advection terms: shallow enough for the
// equation, and with a face of water.
RUVO_LANES_INLINE DMask Advects(Floats h0, Floats faceDepth, const FluxConstants& k)
{
    const FMask shallow = (Abs(h0) < k.linearDepth) | All(!k.linear);
    return Wide(shallow) & (Wide(faceDepth) >= kEps);
}

// The flux damped by friction less the pressure gradient over the face, from
// the face's coefficient `gDt` in the spherical form; `magnitude` is the sum
// of both parts' sizes, for the margin of the friction power.
template <bool kSpherical>
RUVO_LANES_INLINE Doubles DampedLessPressure(Doubles flux, Doubles F, Floats e0, Floats e1, Doubles depth,
                                             const float* gDt, const FluxConstants& k, int j,
                                             Doubles& magnitude)
{
    const Doubles damped = (1.0 - F) * flux;
    const Doubles pressure = kSpherical ? (Wide(e1) - Wide(e0)) * k.s * depth * Wide(Load(gDt + j))
                                        : (Wide(e1) - Wide(e0)) * kG * k.s * k.cartesianRatio * depth;
    magnitude = Abs(damped) + Abs(pressure);
    return damped - pressure;
}

// The step ratio of the advection terms.
template <bool kSpherical>
RUVO_LANES_INLINE Doubles AdvectionFactor(const FluxColumns& c, const FluxConstants& k, int j)
{
    return kSpherical ? k.s * Wide(Load(c.dtOverDx + j)) : Splat(k.cartesianRatio * k.s);
}

// How the fluxes of a block are made: with the lanes' quick friction power,
// with their precise one where the quick one leaves the flux uncertain, with
// the library's where that one does too, or still: where every flux that the block reads is zero,
// the friction's stress is 0 and so is its factor, and every advection and
// rotation term is a product with one of those fluxes, a signed zero that
// leaves a non-zero sum as it is. The flux is then the pressure term alone,
// with the same bits (a zero sum becomes +0 at the zero threshold either
// way).
enum class FluxPath
{
    QuickPower,
    LanesPower,
    LibraryPower,
    Still
};

constexpr PowerSource SourceOf(FluxPath path)
{
    return path == FluxPath::QuickPower
               ? PowerSource::Quick
               : (path == FluxPath::LanesPower ? PowerSource::Lanes : PowerSource::Library);
}

// Whether a flux made on this path may need another, from a better power.
constexpr bool MayBeUncertain(FluxPath path)
{
    return path == FluxPath::QuickPower || path == FluxPath::LanesPower;
}

// Rows j .. j + kWidth - 1 of the x flux; returns the new flux, and the flow depth
// that the spherical form stores in `depthM` (`stored` where it does).
template <bool kSpherical, FluxPath kPath>
RUVO_LANES_INLINE Floats XFlux(const FluxColumns& c, const FluxConstants& k, DMask band, DMask live, int j,
                               Doubles& depthOut, DMask& stored, DMask& uncertain)
{
    const Floats T0 = Load(c.Tn[2] + j);
    const Floats T1 = Load(c.Tn[3] + j);
    const Floats e0 = Load(c.e0 + j);
    const Floats e1 = Load(c.e1 + j);
    const Floats h0 = Load(c.h0 + j);
    DMask flows;
    const Doubles depth = FlowDepth(T0, T1, h0, Load(c.h1 + j), e0, e1, flows);
    const Doubles M = Wide(Load(c.Mc[2] + j));
    const Doubles Nbar =
        Mean4(Load(c.Nc[2] + j), Load(c.Nc[1] + j), Load(c.Nc[1] + j - 1), Load(c.Nc[2] + j - 1));
    const DMask deepEnough = kSpherical ? !(depth < static_cast<double>(k.flowDepthLimit)) : !(depth <= kEps);
    const DMask active = live & flows & deepEnough;
    DMask powered{};
    const Doubles F = kPath == FluxPath::Still
                          ? Doubles{}
                          : Friction<SourceOf(kPath)>(M, Nbar, Load(c.n + j), depth, k, active, powered);
    Doubles magnitude;
    Doubles A = DampedLessPressure<kSpherical>(M, F, e0, e1, depth, c.gDtOverDx, k, j, magnitude);

    const Floats fm = Load(c.FM[1] + j);
    const DMask advects = band & Advects(h0, fm, k);
    if (kPath != FluxPath::Still && Any(advects & active))
    {
        const Doubles f = AdvectionFactor<kSpherical>(c, k, j);
        const Doubles dm = Wide(fm);
        const Floats fmWest = Load(c.FM[0] + j);
        const Floats fmEast = Load(c.FM[2] + j);
        const Doubles MM = M * M / dm;
        const Doubles Mw = Wide(Load(c.Mc[1] + j));
        const Doubles Me = Wide(Load(c.Mc[3] + j));
        // Along x, upwind.
        const DMask westDry = Wide((fmWest < kEpsF) | (Load(c.Tn[1] + j) < kEpsF) | (T0 < kEpsF));
        const DMask eastDry = Wide((fmEast < kEpsF) | (Load(c.Tn[4] + j) < kEpsF) | (T1 < kEpsF));
        const Doubles aPositive = Select(westDry, MM, MM - Mw * Mw / Wide(fmWest));
        const Doubles aOther = Select(eastDry, -M * M / dm, Me * Me / Wide(fmEast) - MM);
        const Doubles a = Select(M > 0.0, aPositive, aOther);
        A = Select(advects, A - a * f, A);
        magnitude = magnitude + Select(advects, Abs(a * f), Doubles{});
        // Across, upwind on the mean y discharge.
        const Doubles cj = RowCos(c, j, kSpherical);
        const Doubles Mrow = M * cj;
        const Doubles MN = Mrow * Nbar / dm;
        const DMask south = (Nbar > 0.0) & Wet(Load(c.Tn[2] + j - 2)) & Wet(Load(c.Tn[2] + j - 1)) &
                            Wet(Load(c.Tn[3] + j - 1)) & Wet(Load(c.Tn[3] + j - 2));
        const DMask north = (Nbar <= 0.0) & Wet(Load(c.Tn[2] + j + 1)) & Wet(Load(c.Tn[2] + j + 2)) &
                            Wet(Load(c.Tn[3] + j + 1)) & Wet(Load(c.Tn[3] + j + 2));
        const Floats fmSouth = Load(c.FM[1] + j - 1);
        const Floats fmNorth = Load(c.FM[1] + j + 1);
        const Doubles Nu =
            Mean4(Load(c.Nc[2] + j - 1), Load(c.Nc[1] + j - 1), Load(c.Nc[1] + j - 2), Load(c.Nc[2] + j - 2));
        const Doubles Nd =
            Mean4(Load(c.Nc[1] + j + 1), Load(c.Nc[2] + j + 1), Load(c.Nc[1] + j), Load(c.Nc[2] + j));
        const Doubles cs = RowCos(c, j - 1, kSpherical);
        const Doubles cn = RowCos(c, j + 1, kSpherical);
        const Doubles southTerm = Select(Wide(fmSouth < kEpsF), MN * f,
                                         (MN - Nu * (Wide(Load(c.Mc[2] + j - 1)) * cs) / Wide(fmSouth)) * f);
        const Doubles northTerm = Select(Wide(fmNorth < kEpsF), -Mrow * f * Nbar / dm,
                                         (Nd * (Wide(Load(c.Mc[2] + j + 1)) * cn) / Wide(fmNorth) - MN) * f);
        A = Select(advects & south, A - southTerm, Select(advects & north, A - northTerm, A));
        magnitude = magnitude + Select(advects & south, Abs(southTerm),
                                       Select(advects & north, Abs(northTerm), Doubles{}));
    }
    if constexpr (kSpherical)
    {
        if (kPath != FluxPath::Still && k.coriolis)
        {
            const Doubles rotation = k.s * 4.0 * Wide(Load(c.coriolisM + j)) * Nbar;
            A = A + rotation;
            magnitude = magnitude + Abs(rotation);
        }
    }
    Doubles R = kPath == FluxPath::Still ? A : A / (1.0 + F);
    const Doubles limit = kSpherical ? static_cast<double>(k.velocityLimit) * depth : 30.0 * depth;
    uncertain = MayBeUncertain(kPath)
                    ? PowerUncertain(powered, Max(Splat(k.frictionFloor), depth), M, R, F, magnitude, 0.0001,
                                     limit, kRelativeError<SourceOf(kPath)>)
                    : DMask{};
    R = Select(Abs(R) < 0.0001, Doubles{}, R);
    depthOut = depth;
    stored = kSpherical ? active : DMask{};
    return Select(Narrow(active), Narrow(Clamp(R, limit)), Floats{});
}

// Rows j .. j + kWidth - 1 of the y flux; the flow depth goes to `depthN` where
// `stored`.
template <bool kSpherical, FluxPath kPath>
RUVO_LANES_INLINE Floats YFlux(const FluxColumns& c, const FluxConstants& k, DMask band, DMask live, int j,
                               Doubles& depthOut, DMask& stored, DMask& uncertain)
{
    const Floats T0 = Load(c.Tn[2] + j);
    const Floats T1 = Load(c.Tn[2] + j + 1);
    const Floats e0 = Load(c.e0 + j);
    const Floats e1 = Load(c.e0 + j + 1);
    const Floats h0 = Load(c.h0 + j);
    DMask flows;
    const Doubles depth = FlowDepth(T0, T1, h0, Load(c.h0 + j + 1), e0, e1, flows);
    const Doubles N = Wide(Load(c.Nc[1] + j));
    const Doubles Mbar =
        Mean4(Load(c.Mc[2] + j), Load(c.Mc[2] + j + 1), Load(c.Mc[1] + j), Load(c.Mc[1] + j + 1));
    const DMask active = live & flows & !(depth < static_cast<double>(k.flowDepthLimit));
    DMask powered{};
    const Doubles F = kPath == FluxPath::Still
                          ? Doubles{}
                          : Friction<SourceOf(kPath)>(N, Mbar, Load(c.n + j), depth, k, active, powered);
    Doubles magnitude;
    Doubles A = DampedLessPressure<kSpherical>(N, F, e0, e1, depth, c.gDtOverDy, k, j, magnitude);

    const Floats fn = Load(c.FN[1] + j);
    const DMask advects = band & Advects(h0, fn, k);
    if (kPath != FluxPath::Still && Any(advects & active))
    {
        const Doubles f = AdvectionFactor<kSpherical>(c, k, j);
        const Doubles dn = Wide(fn);
        const Floats fnSouth = Load(c.FN[1] + j - 1);
        const Floats fnNorth = Load(c.FN[1] + j + 1);
        const Doubles cj = RowCos(c, j, kSpherical);
        const Doubles NN = cj * N * N / dn;
        const Doubles Ns = Wide(Load(c.Nc[1] + j - 1));
        const Doubles Nn = Wide(Load(c.Nc[1] + j + 1));
        // Along y, upwind; the spherical form weights each N^2 term by its row.
        const DMask southDry = Wide((fnSouth < kEpsF) | (Load(c.Tn[2] + j - 1) < kEpsF) | (T0 < kEpsF));
        const DMask northDry = Wide((fnNorth < kEpsF) | (Load(c.Tn[2] + j + 2) < kEpsF) | (T1 < kEpsF));
        const Doubles aPositive =
            Select(southDry, NN, NN - RowCos(c, j - 1, kSpherical) * Ns * Ns / Wide(fnSouth));
        const Doubles aOther =
            Select(northDry, -(cj * N * N) / dn, RowCos(c, j + 1, kSpherical) * Nn * Nn / Wide(fnNorth) - NN);
        const Doubles a = Select(N > 0.0, aPositive, aOther);
        A = Select(advects, A - a * f, A);
        magnitude = magnitude + Select(advects, Abs(a * f), Doubles{});
        // Across, upwind on the mean x discharge.
        const Doubles NM = N * Mbar / dn;
        const DMask west = (Mbar > 0.0) & Wet(Load(c.Tn[0] + j)) & Wet(Load(c.Tn[0] + j + 1)) &
                           Wet(Load(c.Tn[1] + j)) & Wet(Load(c.Tn[1] + j + 1));
        const DMask east = (Mbar <= 0.0) & Wet(Load(c.Tn[3] + j)) & Wet(Load(c.Tn[4] + j)) &
                           Wet(Load(c.Tn[3] + j + 1)) & Wet(Load(c.Tn[4] + j + 1));
        const Floats fnWest = Load(c.FN[0] + j);
        const Floats fnEast = Load(c.FN[2] + j);
        const Doubles Mu =
            Mean4(Load(c.Mc[1] + j + 1), Load(c.Mc[1] + j), Load(c.Mc[0] + j), Load(c.Mc[0] + j + 1));
        const Doubles Md =
            Mean4(Load(c.Mc[3] + j), Load(c.Mc[3] + j + 1), Load(c.Mc[2] + j), Load(c.Mc[2] + j + 1));
        const Doubles westTerm =
            Select(Wide(fnWest < kEpsF), NM * f, (NM - Mu * Wide(Load(c.Nc[0] + j)) / Wide(fnWest)) * f);
        const Doubles eastTerm =
            Select(Wide(fnEast >= kEpsF), (Md * Wide(Load(c.Nc[2] + j)) / Wide(fnEast) - NM) * f,
                   -N * f * Mbar / dn);
        A = Select(advects & west, A - westTerm, Select(advects & east, A - eastTerm, A));
        magnitude = magnitude +
                    Select(advects & west, Abs(westTerm), Select(advects & east, Abs(eastTerm), Doubles{}));
    }
    if constexpr (kSpherical)
    {
        if (kPath != FluxPath::Still && k.coriolis)
        {
            const Doubles rotation = k.s * 4.0 * Wide(Load(c.coriolisN + j)) * Mbar;
            A = A - rotation;
            magnitude = magnitude + Abs(rotation);
        }
    }
    Doubles R = kPath == FluxPath::Still ? A : A / (1.0 + F);
    const double zeroBelow = kSpherical ? 0.0001 : 0.001;
    const Doubles limit = static_cast<double>(k.velocityLimit) * depth;
    uncertain = MayBeUncertain(kPath)
                    ? PowerUncertain(powered, Max(Splat(k.frictionFloor), depth), N, R, F, magnitude,
                                     zeroBelow, limit, kRelativeError<SourceOf(kPath)>)
                    : DMask{};
    R = Select(Abs(R) < zeroBelow, Doubles{}, R);
    depthOut = depth;
    stored = active;
    return Select(Narrow(active), Narrow(Clamp(R, limit)), Floats{});
}

// The extreme grids of column i.
struct ExtremeColumns
{
    float* flowDepthMax;
    float* curMax;
    float* curMaxDepth;
    float* curMaxTime;
    float* rouse;
    const float* sediment;
    float* curMaxAngle;
    float* froude2Max;
    float* curAtFroude2Max;
    float* depthAtFroude2Max;
    float* timeAtFroude2Max;
    float* froudeMax;
    float* dragMax;
    float* froude2U;
    float* froude2V;
    float* nMax;
    float* mMax;
    float* disFluxMax;
    float* disFluxAngle;
    float* momentumFluxMax;
    const float* T;
};

RUVO_LANES_INLINE ExtremeColumns ExtremesOf(Domain& d, int i)
{
    return {d.flowDepthMax[i],
            d.curMax[i],
            d.curMaxDepth[i],
            d.curMaxTime[i],
            d.rouse[i],
            d.sediment[i],
            d.curMaxAngle[i],
            d.froude2Max[i],
            d.curAtFroude2Max[i],
            d.depthAtFroude2Max[i],
            d.timeAtFroude2Max[i],
            d.froudeMax[i],
            d.dragMax[i],
            d.froude2U[i],
            d.froude2V[i],
            d.nMax[i],
            d.mMax[i],
            d.disFluxMax[i],
            d.disFluxAngle[i],
            d.momentumFluxMax[i],
            d.totalDepth[Domain::kNext][i]};
}

// A grid value raised to v where v is larger.
RUVO_LANES_INLINE void Raise(float* p, Floats v)
{
    Store(p, Max(Load(p), v));
}

// powf(v, 4) of every lane where `wanted`: v^2 is exact in double and v^4
// one rounding from the true power, so its float is the library's wherever
// no float midpoint lies within a hair of it (a search over every float
// found the library apart from it only within 0.002 ulp of a midpoint; the
// margin here is at least 0.004 ulp). The library takes the other lanes.
RUVO_LANES_INLINE Floats FourthPower(Floats v, FMask wanted)
{
    const Doubles square = Wide(v) * Wide(v);
    const Doubles fourth = square * square;
    constexpr double kMargin = 4.656612873077393e-10; // 2^-31
    Floats power = Narrow(fourth);
    const FMask uncertain =
        wanted & ((Narrow(fourth * (1.0 - kMargin)) != power) | (Narrow(fourth * (1.0 + kMargin)) != power));
    if (Any(uncertain))
    {
        for (int l = 0; l < kWidth; ++l)
        {
            if (uncertain[l])
            {
                power[l] = __builtin_powf(v[l], 4.0f);
            }
        }
    }
    return power;
}

// The largest momentum flux sqrtf(N^4 / DN^2 + M^4 / DM^2), with the float
// powers taken only in lanes where the value can beat the stored one: the
// same sum in double is within a few float roundings of it, so a lane whose
// double value falls clearly short keeps its maximum as the float value
// would.
RUVO_LANES_INLINE void RaiseMomentumFlux(float* p, Floats M, Floats N, Floats DM, Floats DN, FMask wet)
{
    const Floats largest = Load(p);
    const Doubles n2 = Wide(N) * Wide(N);
    const Doubles m2 = Wide(M) * Wide(M);
    const Doubles dn = Wide(DN);
    const Doubles dm = Wide(DM);
    // sqrt(n2^2 / dn^2 + m2^2 / dm^2) over one division.
    const Doubles a = n2 * dm;
    const Doubles b = m2 * dn;
    const Doubles estimate = Sqrt(a * a + b * b) / Abs(dn * dm);
    const FMask ordinary =
        (Abs(N) < 1e9f) & (Abs(M) < 1e9f) & (Abs(DN) < 1e15f) & (Abs(DM) < 1e15f) & (largest > 1e-10f);
    const FMask short_ = Narrow(estimate < Wide(largest) * (1.0 - 1e-5)) & ordinary;
    const FMask candidates = wet & !short_;
    if (!Any(candidates))
    {
        return;
    }
    const Floats n4 = FourthPower(N, candidates);
    const Floats m4 = FourthPower(M, candidates);
    const Floats m = Sqrt(n4 / (DN * DN) + m4 / (DM * DM));
    Store(p, Select(candidates, Max(largest, m), largest));
}

// atan(p / q) for 0 <= p <= q, q > 0, to a few ulps: above tan(pi/8),
// atan(p / q) = pi/4 + atan((p - q) / (p + q)); then |u| <= tan(pi/8), and
// eighteen terms of the Taylor series leave out less than 1e-15 of atan(u).
// One division either way, with no rounded quotient in between.
RUVO_LANES_INLINE Doubles AtanOfRatio(Doubles p, Doubles q)
{
    constexpr SeriesTable<18> kAtanSeries = OddReciprocals<18>(-1.0);
    const DMask upper = p > q * 0.41421356237309503;
    const Doubles u = Select(upper, p - q, p) / Select(upper, p + q, q);
    const Doubles series = Polynomial(kAtanSeries, u * u);
    return Select(upper, Splat(0.7853981633974483), Doubles{}) + u * series;
}

// The flow's bearing in degrees as a float, for lanes where it is certain to
// be the float of the scalar bearing: the lanes' arc tangent and the
// library's are both within a few double ulps of the true angle, so where no
// float boundary lies within a wide margin of it, both round to the same
// float. `certain` is false elsewhere (and for flows along an axis), where
// the caller takes the scalar bearing.
RUVO_LANES_INLINE Floats FloatBearing(Floats M, Floats N, FMask& certain)
{
    const Doubles y = Wide(M);
    const Doubles x = Wide(N);
    const Doubles ay = Abs(y);
    const Doubles ax = Abs(x);
    const DMask steep = ay > ax;
    Doubles a = AtanOfRatio(Select(steep, ax, ay), Select(steep, ay, ax));
    a = Select(steep, 1.5707963267948966 - a, a);
    a = Select(x < 0.0, 3.141592653589793 - a, a);
    a = Select(y < 0.0, -a, a);
    const Doubles degrees = a * (180.0 / 3.14159265358979323846);
    const Doubles bearing = Select(degrees < 0.0, degrees + 360.0, degrees);
    const Floats rounded = Narrow(bearing);
    const Doubles margin = bearing * 1e-13;
    const Doubles inf = Splat(__builtin_inf());
    // A bearing just short of 360 that the library's rounding could carry to
    // 360 becomes 0 there.
    const DMask ordinary = (ay > 0.0) & (ax > 0.0) & (ay < inf) & (ax < inf) & (bearing + margin < 360.0);
    certain =
        Narrow(ordinary) & (Narrow(bearing - margin) == rounded) & (Narrow(bearing + margin) == rounded);
    return rounded;
}

// Whether the extremes of rows j .. j + kWidth - 1 stay as they are: where
// neither flux moves, every speed, Froude number, drag and flux of the cell
// is 0 (or NaN on a dry face, which raises nothing), and the maxima that
// they would raise start at 0 and only ever rise, so none is below 0; its
// Rouse number is 200 and it takes no direction. The Cartesian flow depth
// rises regardless of the flow.
template <bool spherical>
RUVO_LANES_INLINE bool ExtremesStay(const ExtremeColumns& x, int j, Floats M, Floats N, Floats DM, Floats DN)
{
    if (Any((M != 0.0f) | (N != 0.0f)))
    {
        return false;
    }
    FMask rises = Load(x.rouse + j) != 200.0f;
    if (!spherical)
    {
        rises |= Load(x.flowDepthMax + j) < (DM + DN) * 0.5f;
    }
    return !Any(rises);
}

// The extremes and the Rouse number of rows j .. j + kWidth - 1 after both fluxes;
// `bearing(M, N)` is the scalar flow direction.
template <bool spherical, typename Bearing>
RUVO_LANES_INLINE void Extremes(const ExtremeColumns& x, int j, Floats M, Floats N, Floats DM, Floats DN,
                                float L, float tMinutes, bool sedimentOn, Bearing bearing)
{
    const Floats T = Load(x.T + j);
    const Floats u = M / DM;
    const Floats v = N / DN;
    const Floats speed2 = v * v + u * u;
    const Floats meanDepth = (DM + DN) * 0.5f;
    const FMask deepFaces = spherical ? (DN > 0.05f) & (DM > 0.05f) : All(true);
    const Floats speed = Sqrt(speed2);

    if (!spherical)
    {
        Raise(x.flowDepthMax + j, meanDepth);
    }
    {
        const Floats cur = Load(x.curMax + j);
        const FMask faster = (L < DN) & (L < DM) & deepFaces & (speed > cur);
        Store(x.curMax + j, Select(faster, speed, cur));
        Store(x.curMaxDepth + j, Select(faster, meanDepth, Load(x.curMaxDepth + j)));
        Store(x.curMaxTime + j, Select(faster, Splat(tMinutes), Load(x.curMaxTime + j)));
    }
    if (sedimentOn)
    {
        const FMask moving = (DN > 0.001f) & (DM > 0.001f) & (speed2 > 0.001f);
        Store(x.rouse + j, Select(moving, Load(x.sediment + j) / (speed + 0.001f), Splat(200.0f)));
    }
    else
    {
        // 200 from the first step on: the line is read, not written back.
        Update(x.rouse + j, Splat(200.0f));
    }
    {
        // Directions: the current's of every step with a flux N beyond the
        // threshold, and the largest bearing of the discharge, which its
        // quadrant bounds.
        const FMask turning = Abs(N) > (spherical ? 1e-5f : 0.001f);
        const Floats largest = Load(x.disFluxAngle + j);
        const Floats ceiling = Select(M >= 0.0f, Select(N > 0.0f, Splat(90.0f), Splat(180.0f)),
                                      Select(N < 0.0f, Splat(270.0f), Splat(360.0f)));
        const FMask mayBeat = (N != 0.0f) & (ceiling > largest);
        if (Any(turning | mayBeat))
        {
            FMask certain;
            const Floats lanes = FloatBearing(M, N, certain);
            Floats angle = Select(turning, lanes, Load(x.curMaxAngle + j));
            Floats newLargest = Select(mayBeat, Max(largest, lanes), largest);
            const FMask uncertain = (turning | mayBeat) & !certain;
            for (int l = 0; l < kWidth; ++l)
            {
                if (uncertain[l])
                {
                    const double a = bearing(M[l], N[l]);
                    if (turning[l])
                    {
                        angle[l] = static_cast<float>(a);
                    }
                    if (mayBeat[l])
                    {
                        newLargest[l] = Max(largest[l], static_cast<float>(a));
                    }
                }
            }
            Store(x.curMaxAngle + j, angle);
            Store(x.disFluxAngle + j, newLargest);
        }
    }
    {
        const FMask froudeCell = spherical ? (T > 0.05f) & (DN > 0.05f) & (DM > 0.05f) : All(true);
        const Floats fr2 = spherical ? speed2 / (9.8f * T) : speed2 / ((DN + DM) * 9.8f * 0.5f);
        const Floats largest = Load(x.froude2Max + j);
        const FMask larger = froudeCell & (fr2 > largest);
        if (Any(larger))
        {
            Store(x.froude2Max + j, Select(larger, Min(fr2, Splat(99999.0f)), largest));
            Store(x.curAtFroude2Max + j,
                  Select(larger, Min(speed, Splat(99999.0f)), Load(x.curAtFroude2Max + j)));
            Store(x.depthAtFroude2Max + j, Select(larger, meanDepth, Load(x.depthAtFroude2Max + j)));
            Store(x.timeAtFroude2Max + j, Select(larger, Splat(tMinutes), Load(x.timeAtFroude2Max + j)));
        }
    }
    const FMask wetFaces = (Abs(DM) > 0.01f) & (Abs(DN) > 0.01f);
    {
        const Doubles fr = Sqrt(Wide(speed2) / ((Wide(DN) + Wide(DM)) * 9.8 * 0.5));
        const FMask positiveDepth = spherical ? Abs(meanDepth) > 0.001f : meanDepth > 0.0f;
        const Floats largest = Load(x.froudeMax + j);
        const FMask larger = wetFaces & Narrow(fr > Wide(largest)) & (speed2 > 0.0f) & positiveDepth;
        Store(x.froudeMax + j, Select(larger, Narrow(fr), largest));
        const Floats drag = Load(x.dragMax + j);
        Store(x.dragMax + j, Select(wetFaces, Max(drag, speed2 * (DN + DM) * 0.5f), drag));
    }
    {
        const Floats fu = Load(x.froude2U + j);
        Store(x.froude2U + j, Select(L < DM, Max(fu, u * u / ((DM + DN) * 9.8f * 0.5f)), fu));
        const Floats fv = Load(x.froude2V + j);
        Store(x.froude2V + j, Select(L < DN, Max(fv, v * v / ((DN + DM) * 9.8f * 0.5f)), fv));
    }
    Raise(x.nMax + j, N);
    Raise(x.mMax + j, M);
    Raise(x.disFluxMax + j, Sqrt(N * N + M * M));
    RaiseMomentumFlux(x.momentumFluxMax + j, M, N, DM, DN, wetFaces);
}

// The loops of phase 2 read and write more columns than the hardware
// prefetchers follow, so they ask for their rows ahead themselves, once per
// cache line of sixteen rows of each column.
constexpr int kPrefetchRows = 64;
constexpr int kRowsPerLine = 16;
static_assert(kRowsPerLine % kWidth == 0);

RUVO_LANES_INLINE bool PrefetchesAt(int j, int jBegin)
{
    return (j - jBegin) % kRowsPerLine == 0;
}

RUVO_LANES_INLINE void PrefetchFluxes(const FluxColumns& c, int j)
{
    const float* const reads[] = {c.Tn[0], c.Tn[1], c.Tn[2], c.Tn[3], c.Tn[4], c.Mc[0], c.Mc[1], c.Mc[2],
                                  c.Mc[3], c.Nc[0], c.Nc[1], c.Nc[2], c.FM[0], c.FM[1], c.FM[2], c.FN[0],
                                  c.FN[1], c.FN[2], c.h0,    c.h1,    c.e0,    c.e1,    c.n};
    for (const float* p : reads)
    {
        __builtin_prefetch(p + j);
    }
    const float* const coefficients[] = {c.dtOverDx, c.gDtOverDx, c.gDtOverDy};
    for (const float* p : coefficients)
    {
        if (p != nullptr)
        {
            __builtin_prefetch(p + j);
        }
    }
    float* const writes[] = {c.Mn, c.Nn, c.depthM, c.depthN};
    for (float* p : writes)
    {
        __builtin_prefetch(p + j, 1);
    }
}

// Whether any new flux of the line of rows from j moves, or the line lies
// beyond jEnd: the extremes of still water are not read.
RUVO_LANES_INLINE bool FlowsAhead(const FluxColumns& c, int j, int jEnd)
{
    if (j + kRowsPerLine > jEnd)
    {
        return true;
    }
    FMask moving{};
    for (int r = 0; r < kRowsPerLine; r += kWidth)
    {
        moving |= (Load(c.Mn + j + r) != 0.0f) | (Load(c.Nn + j + r) != 0.0f);
    }
    return Any(moving);
}

RUVO_LANES_INLINE void PrefetchExtremes(const ExtremeColumns& x, int j, bool sedimentOn)
{
    float* const updates[] = {
        x.flowDepthMax, x.curMax,     x.curMaxDepth,     x.curMaxTime,        x.rouse,
        x.curMaxAngle,  x.froude2Max, x.curAtFroude2Max, x.depthAtFroude2Max, x.timeAtFroude2Max,
        x.froudeMax,    x.dragMax,    x.froude2U,        x.froude2V,          x.nMax,
        x.mMax,         x.disFluxMax, x.disFluxAngle,    x.momentumFluxMax};
    for (float* p : updates)
    {
        __builtin_prefetch(p + j, 1);
    }
    if (sedimentOn)
    {
        __builtin_prefetch(x.sediment + j);
    }
    __builtin_prefetch(x.T + j);
}

// The lanes of the blocks that start `from` .. `to` rows after p where a
// value is not zero.
RUVO_LANES_INLINE FMask NonZero(const float* p, int from, int to)
{
    FMask any{};
    for (int r = from; r <= to; ++r)
    {
        any |= Load(p + r) != 0.0f;
    }
    return any;
}

// Whether every flux that the two fluxes of rows j .. j + kWidth - 1 read
// is zero: the x fluxes of columns i - 2 .. i + 1 and the y fluxes of
// i - 1 .. i + 1, from two rows below the block to one above it. A friction
// coefficient without bound would make a stress of 0 times infinity.
RUVO_LANES_INLINE bool StillAround(const FluxColumns& c, int j)
{
    const FMask moving = ~(Abs(Load(c.n + j)) < __builtin_inff()) | NonZero(c.Mc[0] + j, 0, 1) |
                         NonZero(c.Mc[1] + j, 0, 1) | NonZero(c.Mc[2] + j, -1, 1) |
                         NonZero(c.Mc[3] + j, 0, 1) | NonZero(c.Nc[0] + j, 0, 0) |
                         NonZero(c.Nc[1] + j, -2, 1) | NonZero(c.Nc[2] + j, -2, 1);
    return !Any(moving);
}

// Both fluxes of rows j .. j + kWidth - 1 and their flow depths.
template <bool kSpherical>
RUVO_LANES_INLINE void FluxBlock(const FluxColumns& c, const FluxConstants& k, bool bandColumn, int j)
{
    Floats row = Splat(static_cast<float>(j));
    for (int l = 0; l < kWidth; ++l)
    {
        row[l] += static_cast<float>(l);
    }
    const DMask band = Wide(All(bandColumn) &
                            (kSpherical ? (row > 2.0f) & (row < static_cast<float>(k.ny - 2)) : All(true)));
    const DMask live = kSpherical ? Wide(!(Load(c.h0 + j) < k.wallDepthLimit)) : ~DMask{};
    Doubles depthX;
    Doubles depthY;
    DMask storedX;
    DMask storedY;
    DMask uncertain;
    // Phase 1 left the face depths of these rows in faceDepthM and
    // faceDepthN alone: the faces without a flow depth take them here.
    if (StillAround(c, j))
    {
        // Still water, mostly, to which the last step gave the same values:
        // they are only written where they differ.
        const Floats M = XFlux<kSpherical, FluxPath::Still>(c, k, band, live, j, depthX, storedX, uncertain);
        const Floats N = YFlux<kSpherical, FluxPath::Still>(c, k, band, live, j, depthY, storedY, uncertain);
        Update(c.Mn + j, M);
        Update(c.Nn + j, N);
        Update(c.depthM + j, Select(Narrow(storedX), Narrow(depthX), Load(c.FM[1] + j)));
        Update(c.depthN + j, Select(Narrow(storedY), Narrow(depthY), Load(c.FN[1] + j)));
        return;
    }
    Floats M = XFlux<kSpherical, FluxPath::QuickPower>(c, k, band, live, j, depthX, storedX, uncertain);
    if (Any(uncertain))
    {
        M = XFlux<kSpherical, FluxPath::LanesPower>(c, k, band, live, j, depthX, storedX, uncertain);
        if (Any(uncertain))
        {
            M = XFlux<kSpherical, FluxPath::LibraryPower>(c, k, band, live, j, depthX, storedX, uncertain);
        }
    }
    Floats N = YFlux<kSpherical, FluxPath::QuickPower>(c, k, band, live, j, depthY, storedY, uncertain);
    if (Any(uncertain))
    {
        N = YFlux<kSpherical, FluxPath::LanesPower>(c, k, band, live, j, depthY, storedY, uncertain);
        if (Any(uncertain))
        {
            N = YFlux<kSpherical, FluxPath::LibraryPower>(c, k, band, live, j, depthY, storedY, uncertain);
        }
    }
    Store(c.Mn + j, M);
    Store(c.Nn + j, N);
    Store(c.depthM + j, Select(Narrow(storedX), Narrow(depthX), Load(c.FM[1] + j)));
    Store(c.depthN + j, Select(Narrow(storedY), Narrow(depthY), Load(c.FN[1] + j)));
}

// The extremes of rows j .. j + kWidth - 1 from the fluxes and flow depths
// that the block stored, unless they stay as they are.
template <bool kSpherical, typename Bearing>
RUVO_LANES_INLINE void ExtremesBlock(const ExtremeColumns& x, const FluxColumns& c, int j, float L,
                                     float tMinutes, bool sedimentOn, Bearing bearing)
{
    const Floats M = Load(c.Mn + j);
    const Floats N = Load(c.Nn + j);
    const Floats DM = Load(c.depthM + j);
    const Floats DN = Load(c.depthN + j);
    if (!ExtremesStay<kSpherical>(x, j, M, N, DM, DN))
    {
        Extremes<kSpherical>(x, j, M, N, DM, DN, L, tMinutes, sedimentOn, bearing);
    }
}

// Phase 2 on rows jBegin .. jEnd - 1 of column i, in blocks of kWidth; a
// column of fewer rows is left to the cell code. Returns the first row not
// done. The fluxes of the column come first and its extremes after them, from what
// the first loop stored: two short loops whose blocks the processor can
// overlap, where one long one would leave it waiting on each block's chain
// of divisions and roots.
template <bool kSpherical, typename Bearing>
RUVO_LANES_INLINE int FluxColumnLanes(Domain& d, const RuvoMorvik::StepParams& p, const FluxConstants& k,
                                      int i, int jBegin, int jEnd, Bearing bearing)
{
    const FluxColumns c = ColumnsOf<kSpherical>(d, i);
    const bool bandColumn = !kSpherical || (2 < i && i < k.nx - 2);
    const int end = jBegin + (jEnd - jBegin) / kWidth * kWidth;
    // The rows beyond the last whole block go with one more block that ends
    // at jEnd, so that no row is left to the slower cell code. It takes some
    // rows a second time, which changes nothing: a block's fluxes read none
    // of what it writes, and its extremes only rise to what they then hold.
    const int tail = end < jEnd && end > jBegin ? jEnd - kWidth : end;
    for (int j = jBegin; j < end; j += kWidth)
    {
        if (PrefetchesAt(j, jBegin))
        {
            PrefetchFluxes(c, j + kPrefetchRows);
        }
        FluxBlock<kSpherical>(c, k, bandColumn, j);
    }
    if (tail != end)
    {
        FluxBlock<kSpherical>(c, k, bandColumn, tail);
    }
    const ExtremeColumns x = ExtremesOf(d, i);
    const float tMinutes = static_cast<float>(p.timeSeconds / 60.0);
    for (int j = jBegin; j < end; j += kWidth)
    {
        if (PrefetchesAt(j, jBegin) && FlowsAhead(c, j + kPrefetchRows, jEnd))
        {
            PrefetchExtremes(x, j + kPrefetchRows, p.sedimentAnalysisOn);
        }
        ExtremesBlock<kSpherical>(x, c, j, k.flowDepthLimit, tMinutes, p.sedimentAnalysisOn, bearing);
    }
    if (tail != end)
    {
        ExtremesBlock<kSpherical>(x, c, tail, k.flowDepthLimit, tMinutes, p.sedimentAnalysisOn, bearing);
    }
    return tail == end ? end : jEnd;
}
} // namespace RuvoMorvikLanes
