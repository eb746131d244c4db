#pragma once

#include "RuvoPhysics.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The per-cell formulas of the CPU scheme on the staggered grid described in
// RuvoDomainState.h. Everything is float unless marked double, and the order
// of every sum and product is part of the scheme: results are compared bit for
// bit across thread counts and between the vectorised and the full formulas.
//
// A formula reads its neighbours through a view. The checked view clamps every
// position into the grid (the edge rule); the unchecked view indexes directly
// and serves the interior, where no stencil leaves the grid. Both give the
// same values, so each formula is written once for both.

// The momentum formulas are large; without inlining, the view and constants
// go through memory on every cell.
#define RUVO_SCHEME_INLINE inline __attribute__((always_inline))

namespace RuvoScheme
{
constexpr float kG = RuvoPhysics::kGravity;
constexpr float kEps = RuvoPhysics::kWetEpsilon;
constexpr float kFrictionExponent = static_cast<float>(RuvoPhysics::kFrictionExponent);

// Neighbour access to the grids of one domain during one step.
template <bool Checked> struct View
{
    const float* eta;     // level n
    const float* fluxX;   // M at level n
    const float* fluxY;   // N at level n
    const float* etaNext; // level n + 1, after the mass update
    const float* depth;   // still-water depth h
    int nx;
    int ny;

    // The nearest position inside the grid (a no-op for the interior view).
    void ClampToGrid(int& x, int& y) const
    {
        if constexpr (Checked)
        {
            x = x < 0 ? 0 : (x >= nx ? nx - 1 : x);
            y = y < 0 ? 0 : (y >= ny ? ny - 1 : y);
        }
    }
    int Index(int x, int y) const
    {
        ClampToGrid(x, y);
        return y * nx + x;
    }
    float E(int x, int y) const { return eta[Index(x, y)]; }
    float M(int x, int y) const { return fluxX[Index(x, y)]; }
    float N(int x, int y) const { return fluxY[Index(x, y)]; }
    float En(int x, int y) const { return etaNext[Index(x, y)]; }
    float H(int x, int y) const { return depth[Index(x, y)]; }
    // Total depth of a cell after the mass update.
    float T(int x, int y) const { return En(x, y) + H(x, y); }
};

// The bilinear interpolation of Ruvo2DArray::Sample, for the fixed fractions
// the scheme uses. A zero weight still multiplies its value, as the sampler
// does.
inline float Lerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

// Sample(x + 0.5, y) of a grid.
template <class V, class Get> inline float HalfX(const V& v, Get get, int x, int y)
{
    return Lerp(Lerp(get(v, x, y), get(v, x + 1, y), 0.5f),
                Lerp(get(v, x, y + 1), get(v, x + 1, y + 1), 0.5f), 0.0f);
}

// Sample(x, y + 0.5) of a grid.
template <class V, class Get> inline float HalfY(const V& v, Get get, int x, int y)
{
    return Lerp(Lerp(get(v, x, y), get(v, x + 1, y), 0.0f),
                Lerp(get(v, x, y + 1), get(v, x + 1, y + 1), 0.0f), 0.5f);
}

// Sample(x + 0.5, y + 0.5): the mean of the four values with (x, y) lowest.
template <class V, class Get> inline float Quad(const V& v, Get get, int x, int y)
{
    return Lerp(Lerp(get(v, x, y), get(v, x + 1, y), 0.5f),
                Lerp(get(v, x, y + 1), get(v, x + 1, y + 1), 0.5f), 0.5f);
}

template <class V> inline float QuadM(const V& v, int x, int y)
{
    return Quad(
        v, [](const V& w, int i, int j) { return w.M(i, j); }, x, y);
}

template <class V> inline float QuadN(const V& v, int x, int y)
{
    return Quad(
        v, [](const V& w, int i, int j) { return w.N(i, j); }, x, y);
}

inline float ZeroBelowFaceEps(float d)
{
    return d < 1e-5f ? 0.0f : d;
}

// Total water depth on a face of cell (x, y), at the mean of the old and new
// water levels, from the sampler of that face (HalfX for M's, HalfY for N's);
// 0 below the wet threshold. A face outside the grid is the nearest face
// inside, as a stored face-depth grid would be read: on the low edges that is
// the face between cells 0 and 1, not a face of cell 0 with itself, so that a
// uniform flow across an edge sees no spurious advection.
template <class V, class Half> inline float FaceDepth(const V& v, int x, int y, Half half)
{
    v.ClampToGrid(x, y);
    const float h = half(
        v, [](const V& w, int i, int j) { return w.H(i, j); }, x, y);
    const float en = half(
        v, [](const V& w, int i, int j) { return w.En(i, j); }, x, y);
    const float e = half(
        v, [](const V& w, int i, int j) { return w.E(i, j); }, x, y);
    return ZeroBelowFaceEps(h + (en + e) * 0.5f);
}

template <class V> inline float FaceDepthX(const V& v, int x, int y)
{
    return FaceDepth(v, x, y, [](const V& w, auto get, int i, int j) { return HalfX(w, get, i, j); });
}

template <class V> inline float FaceDepthY(const V& v, int x, int y)
{
    return FaceDepth(v, x, y, [](const V& w, auto get, int i, int j) { return HalfY(w, get, i, j); });
}

// Constants of one domain for one run.
struct Constants
{
    float dt;
    float flowDepthLimit;
    float velocityLimit;
    float depthThreshold;
    bool linear;
    bool coriolis; // spherical domain with its Coriolis switch on
};

// What the formulas need of one row y.
struct Row
{
    float dtOverL; // dt / L(y), L the metric cell size of the row
    float c;       // cosine factor c(y)
    float cBelow;  // c(y - 1)
    float cAbove;  // c(y + 1)
    double fDt;    // Coriolis parameter 2 Omega sin(latitude) times dt
};

// Mass update of an interior cell: the level falls by the net outflow; a cell
// without net flow keeps its level, a cell left with less than the wet
// threshold falls dry with its water surface on the bottom. Written as selects
// so that a row of cells vectorises.
RUVO_SCHEME_INLINE float InteriorLevel(float e, float h, float m, float mLeft, float n, float nBelow,
                                       const Row& r)
{
    const float changed = e - ((m - mLeft) + (n * r.c - nBelow * r.cBelow)) * r.dtOverL;
    const float zeroed = std::fabs(changed) < kEps ? 0.0f : changed;
    const float level = zeroed + h <= kEps ? -h : zeroed;
    return (m == mLeft) & (n == nBelow) ? e : level;
}

// Open (radiating) edge: the level moves toward its inner neighbour at the
// long-wave speed. neighbourTerm and ownTerm are e_n and e, weighted by their
// row factors on the bottom and top edges.
inline float RadiatingLevel(float e, float h, float neighbourTerm, float ownTerm, float dtOverL)
{
    const float d = e + h;
    if (d < kEps)
    {
        return e;
    }
    float en = e + std::sqrt(d * kG) * dtOverL * (neighbourTerm - ownTerm);
    if (std::fabs(en) < kEps)
    {
        en = 0.0f;
    }
    return en;
}

// Flow depth on a face between cells 0 and 1 from their new levels e and
// still-water depths h; false when no water can flow through the face.
inline bool FlowDepth(float e0, float h0, float e1, float h1, float& d)
{
    const float t0 = e0 + h0;
    const float t1 = e1 + h1;
    if (t0 > 0.0f && t1 > 0.0f)
    {
        d = ((e0 + h0) + h1 + e1) * 0.5f;
    }
    else if (h0 + e1 > 0.0f && t1 > 0.0f)
    {
        d = h0 + e1;
    }
    else if (e0 + h1 > 0.0f && t0 > 0.0f)
    {
        d = e0 + h1;
    }
    else
    {
        return false;
    }
    return true;
}

// Bottom friction factor (Manning) for the speed term sqrt(speedSquared).
inline float FrictionFactor(float speedSquared, float d, float dt, float n)
{
    const float k = dt * 0.5f * kG * n * n;
    // Without friction (deep water) or without flow the factor is 0, as the
    // full formula gives for every finite speed; this spares the root and the
    // power where most cells are.
    if ((k == 0.0f || speedSquared == 0.0f) && speedSquared <= std::numeric_limits<float>::max())
    {
        return 0.0f;
    }
    const float numerator = std::sqrt(speedSquared) * k;
    if (numerator == 0.0f)
    {
        return 0.0f;
    }
    return numerator / std::pow(std::max(kEps, d), kFrictionExponent);
}

// Implicit friction, zeroing and the velocity limit, the last stage of both
// momentum equations.
inline float FinishFlux(float a, float f, float d, float velocityLimit)
{
    float r = a / (1.0f + f);
    if (std::fabs(r) < kEps)
    {
        r = 0.0f;
    }
    const float limit = d * velocityLimit;
    if (r > limit)
    {
        r = limit;
    }
    else if (r < -limit)
    {
        r = -limit;
    }
    return r;
}

// The Coriolis rotation: + f dt N-bar in the M equation, - f dt M-bar in N's.
inline float AddCoriolis(float a, double fDtTimesMean)
{
    return static_cast<float>(static_cast<double>(a) + fDtTimesMean);
}

// New M on the face between (x, y) and (x + 1, y); n is the friction coefficient.
template <class V>
RUVO_SCHEME_INLINE float MomentumX(const V& v, const Constants& k, const Row& r, int x, int y, float n)
{
    const float e0 = v.En(x, y);
    const float e1 = v.En(x + 1, y);
    const float h0 = v.H(x, y);
    float d;
    if (!FlowDepth(e0, h0, e1, v.H(x + 1, y), d) || d < k.flowDepthLimit)
    {
        return 0.0f;
    }
    const float m = v.M(x, y);
    const float nBar = QuadN(v, x, y - 1);
    const float f = FrictionFactor(nBar * nBar + m * m, d, k.dt, n);
    float a = (1.0f - f) * m - d * kG * r.dtOverL * (e1 - e0);

    if (!k.linear || h0 < k.depthThreshold)
    {
        const float dx = FaceDepthX(v, x, y);
        if (dx >= kEps)
        {
            // Advection along x, upwind by the sign of M.
            if (m > 0.0f)
            {
                float mu = v.M(x - 1, y);
                float du = FaceDepthX(v, x - 1, y);
                if (du < kEps || v.T(x - 1, y) < kEps || v.T(x, y) < kEps)
                {
                    mu = 0.0f;
                    du = kEps;
                }
                a = a - (m * m / dx - mu * mu / du) * r.dtOverL;
            }
            else
            {
                float md = v.M(x + 1, y);
                float dd = FaceDepthX(v, x + 1, y);
                if (dd < kEps || v.T(x + 1, y) < kEps || v.T(x + 2, y) < kEps)
                {
                    md = 0.0f;
                    dd = kEps;
                }
                a = a - (md * md / dd - m * m / dx) * r.dtOverL;
            }
            // Advection along y, upwind by the sign of N-bar.
            if (nBar > 0.0f)
            {
                if (v.T(x, y - 2) >= kEps && v.T(x + 1, y - 2) >= kEps && v.T(x, y - 1) >= kEps &&
                    v.T(x + 1, y - 1) >= kEps)
                {
                    const float q = QuadN(v, x, y - 2);
                    float mu = v.M(x, y - 1);
                    const float du = FaceDepthX(v, x, y - 1);
                    if (du < kEps)
                    {
                        mu = 0.0f;
                    }
                    a = a - (r.c * m * nBar / dx - mu * r.cBelow * q / std::max(kEps, du)) * r.dtOverL;
                }
            }
            else if (v.T(x, y + 1) >= kEps && v.T(x, y) >= kEps && v.T(x + 1, y + 1) >= kEps &&
                     v.T(x + 1, y) >= kEps)
            {
                const float q = QuadN(v, x, y);
                float md = v.M(x, y + 1);
                const float dd = FaceDepthX(v, x, y + 1);
                if (dd < kEps)
                {
                    md = 0.0f;
                }
                a = a - (md * r.cAbove * q / std::max(kEps, dd) - r.c * m * nBar / dx) * r.dtOverL;
            }
        }
    }
    if (k.coriolis)
    {
        a = AddCoriolis(a, r.fDt * static_cast<double>(nBar));
    }
    return FinishFlux(a, f, d, k.velocityLimit);
}

// New N on the face between (x, y) and (x, y + 1).
template <class V>
RUVO_SCHEME_INLINE float MomentumY(const V& v, const Constants& k, const Row& r, int x, int y, float n)
{
    const float e0 = v.En(x, y);
    const float e1 = v.En(x, y + 1);
    const float h0 = v.H(x, y);
    float d;
    if (!FlowDepth(e0, h0, e1, v.H(x, y + 1), d) || d < k.flowDepthLimit)
    {
        return 0.0f;
    }
    const float nn = v.N(x, y);
    const float mBar = QuadM(v, x - 1, y);
    const float f = FrictionFactor(mBar * mBar + nn * nn, d, k.dt, n);
    float a = (1.0f - f) * nn - d * kG * r.dtOverL * r.c * (e1 - e0);

    if (!k.linear || h0 < k.depthThreshold)
    {
        const float dy = FaceDepthY(v, x, y);
        if (dy >= kEps)
        {
            // Advection along y, upwind by the sign of N.
            if (nn > 0.0f)
            {
                float nu = v.N(x, y - 1);
                float du = FaceDepthY(v, x, y - 1);
                if (du < kEps || v.T(x, y) < kEps || v.T(x, y - 1) < kEps)
                {
                    nu = 0.0f;
                    du = kEps;
                }
                a = a - (r.c * (nn * nn) / dy - r.cBelow * (nu * nu) / du) * r.dtOverL;
            }
            else
            {
                float nd = v.N(x, y + 1);
                float dd = FaceDepthY(v, x, y + 1);
                if (dd < kEps || v.T(x, y + 1) < kEps || v.T(x, y + 2) < kEps)
                {
                    nd = 0.0f;
                    dd = kEps;
                }
                a = a - (r.cAbove * (nd * nd) / dd - r.c * (nn * nn) / dy) * r.dtOverL;
            }
            // Advection along x, upwind by the sign of M-bar.
            if (mBar > 0.0f)
            {
                if (v.T(x - 2, y) >= kEps && v.T(x - 2, y + 1) >= kEps && v.T(x - 1, y) >= kEps &&
                    v.T(x - 1, y + 1) >= kEps)
                {
                    const float q = QuadM(v, x - 2, y);
                    float nu = v.N(x - 1, y);
                    const float du = FaceDepthY(v, x - 1, y);
                    if (du < kEps)
                    {
                        nu = 0.0f;
                    }
                    a = a - (mBar * nn / dy - nu * q / std::max(kEps, du)) * r.dtOverL;
                }
            }
            else if (v.T(x, y) >= kEps && v.T(x + 1, y) >= kEps && v.T(x, y + 1) >= kEps &&
                     v.T(x + 1, y + 1) >= kEps)
            {
                const float q = QuadM(v, x, y);
                float nd = v.N(x + 1, y);
                const float dd = FaceDepthY(v, x + 1, y);
                if (dd < kEps)
                {
                    nd = 0.0f;
                }
                a = a - (nd * q / std::max(kEps, dd) - mBar * nn / dy) * r.dtOverL;
            }
        }
    }
    if (k.coriolis)
    {
        a = AddCoriolis(a, -(r.fDt * static_cast<double>(mBar)));
    }
    return FinishFlux(a, f, d, k.velocityLimit);
}
} // namespace RuvoScheme

namespace RuvoScheme
{
// A row that the step reaches a few rows after the row at hand, where it
// reads and writes its grids first from memory: fetched toward the caches
// during the momentum's arithmetic, which leaves memory idle, instead of
// stalling the mass update, which has next to no arithmetic to hide memory
// behind, and the stores that follow. Null pointers fetch nothing.
struct RowAhead
{
    const float* eta = nullptr;
    const float* depth = nullptr;
    const float* fluxX = nullptr;
    const float* fluxY = nullptr;
    // To be written.
    const float* etaNext = nullptr;
    const float* fluxXNext = nullptr;
    const float* fluxYNext = nullptr;

    // The cells of a cache line: a row's momentum fetches once in each.
    static constexpr int kLine = 64 / sizeof(float);

    // The cache lines from column x on.
    RUVO_SCHEME_INLINE void Fetch(int x) const
    {
        if (eta == nullptr)
        {
            return;
        }
        constexpr int kToL2 = 2;
        __builtin_prefetch(eta + x, 0, kToL2);
        __builtin_prefetch(depth + x, 0, kToL2);
        __builtin_prefetch(fluxX + x, 0, kToL2);
        __builtin_prefetch(fluxY + x, 0, kToL2);
        __builtin_prefetch(etaNext + x, 1, kToL2);
        __builtin_prefetch(fluxXNext + x, 1, kToL2);
        __builtin_prefetch(fluxYNext + x, 1, kToL2);
    }
};

// The rows that the linear fast path reads around row y.
struct LinearRowInputs
{
    const float* etaNext;      // row y
    const float* etaNextAbove; // row y + 1
    const float* depth;        // row y
    const float* depthAbove;   // row y + 1
    const float* fluxX;        // row y
    const float* fluxXAbove;   // row y + 1
    const float* fluxY;        // row y
    const float* fluxYBelow;   // row y - 1
    const float* friction;     // row y of the per-cell coefficients, or null for the constant
    RowAhead ahead{};
};

// What the momentum of the cells of a row reads of each row j around it,
// computed once per row and step, as a row of values per term. Each
// advection quotient is both the own term of row j's cells and the upwind
// term of their neighbours' (the same operations on the same values), so a
// cell reads its neighbours' instead of dividing again.
enum RowTerm
{
    kFaceX,  // FaceDepthX
    kFaceY,  // FaceDepthY
    kNBar,   // the mean of N around M's face: Quad of N at (x, j - 1)
    kMQuad,  // Quad of M at (x, j): the mean of M around the N face at x + 1
    kAlongX, // M * M / DX
    kCrossX, // c(j) * M * N-bar / DX
    kAlongY, // c(j) * (N * N) / DY
    kCrossY, // M-bar * N / DY, M-bar the quad at x - 1
    kRowTerms
};

// The terms of a row over at most kTermColumns columns lie one term after
// the other, each kTermColumns apart: a constant, so that every term's
// address is one register and a displacement.
constexpr int kTermColumns = 260;

// The terms of rows y - 1, y and y + 1 around a row y: term t of column x of
// row y + d at row[d + 1][t * kTermColumns + x - origin]. facesOrdered: no
// face depth among them is NaN.
struct RowTermRows
{
    const float* row[3];
    int origin;
    bool facesOrdered;

    float At(RowTerm t, int dRow, int x) const { return row[dRow + 1][t * kTermColumns + (x - origin)]; }
};

// Friction and limits of the fast path.
struct LinearSettings
{
    float wallDepth;
    float frictionOmitDepth;
    float frictionConstant;
};

// Both fluxes of cells [xBegin, xEnd) of an interior row where the momentum
// equations reduce to their linear long-wave part: both faces wet in the
// plain way, no friction at this step (deep water or still water), no
// advection (a linear domain at or below its depth threshold), no Coriolis.
// There the full formulas give exactly these values (F = 0, so 1 - F and
// 1 + F are 1). The loop has no branches and vectorises; done[x - xBegin] is
// 0 where a cell needs the full formulas after all, and the result tells
// whether every flag is 1, the usual case in open water, so that a caller
// need not look at them. (Flags as wide as the floats let the loop write them
// without unrolling to fill a vector of bytes.)
template <bool PerCellFriction>
RUVO_SCHEME_INLINE bool
LinearFluxes(const LinearRowInputs& in, const Constants& k, const Row& r, const LinearSettings& s, int xBegin,
             int xEnd, float* __restrict fluxXOut, float* __restrict fluxYOut, int* __restrict done)
{
    const float* __restrict en = in.etaNext;
    const float* __restrict enA = in.etaNextAbove;
    const float* __restrict h = in.depth;
    const float* __restrict hA = in.depthAbove;
    const float* __restrict m = in.fluxX;
    const float* __restrict mA = in.fluxXAbove;
    const float* __restrict n = in.fluxY;
    const float* __restrict nB = in.fluxYBelow;
    const float* __restrict fr = in.friction;
    constexpr float kLargest = std::numeric_limits<float>::max();
    constexpr int kLine = RowAhead::kLine;
    int allDone = 1;
    for (int line = xBegin; line < xEnd; line += kLine)
    {
        in.ahead.Fetch(line);
        const int lineEnd = std::min(line + kLine, xEnd);
        for (int x = line; x < lineEnd; ++x)
        {
            const float e0 = en[x];
            const float h0 = h[x];
            const float t0 = e0 + h0;
            float coefficient = s.frictionConstant;
            if constexpr (PerCellFriction)
            {
                coefficient = fr[x];
            }
            const float nCell = h0 < s.frictionOmitDepth ? coefficient : 0.0f;
            const float kf = k.dt * 0.5f * kG * nCell * nCell;

            const float ex = en[x + 1];
            const float hx = h[x + 1];
            const float dX = ((e0 + h0) + hx + ex) * 0.5f;
            const float mm = m[x];
            const float nBar = Lerp(Lerp(nB[x], nB[x + 1], 0.5f), Lerp(n[x], n[x + 1], 0.5f), 0.5f);
            const float ssX = nBar * nBar + mm * mm;
            float rx = mm - dX * kG * r.dtOverL * (ex - e0);
            rx = std::fabs(rx) < kEps ? 0.0f : rx;
            const float lx = dX * k.velocityLimit;
            rx = rx > lx ? lx : (rx < -lx ? -lx : rx);
            rx = dX < k.flowDepthLimit ? 0.0f : rx;

            const float ey = enA[x];
            const float hy = hA[x];
            const float dY = ((e0 + h0) + hy + ey) * 0.5f;
            const float nn = n[x];
            const float mBar = Lerp(Lerp(m[x - 1], m[x], 0.5f), Lerp(mA[x - 1], mA[x], 0.5f), 0.5f);
            const float ssY = mBar * mBar + nn * nn;
            float ry = nn - dY * kG * r.dtOverL * r.c * (ey - e0);
            ry = std::fabs(ry) < kEps ? 0.0f : ry;
            const float ly = dY * k.velocityLimit;
            ry = ry > ly ? ly : (ry < -ly ? -ly : ry);
            ry = dY < k.flowDepthLimit ? 0.0f : ry;

            const bool wall = h0 < s.wallDepth;
            const bool frictionless = (kf == 0.0f) | ((ssX == 0.0f) & (ssY == 0.0f));
            const bool plain = (t0 > 0.0f) & (ex + hx > 0.0f) & (ey + hy > 0.0f) & (h0 >= k.depthThreshold) &
                               frictionless & (ssX <= kLargest) & (ssY <= kLargest);
            fluxXOut[x] = wall ? 0.0f : rx;
            fluxYOut[x] = wall ? 0.0f : ry;
            const int cellDone = wall | plain;
            done[x - xBegin] = cellDone;
            allDone &= cellDone;
        }
    }
    return allDone != 0;
}
} // namespace RuvoScheme
