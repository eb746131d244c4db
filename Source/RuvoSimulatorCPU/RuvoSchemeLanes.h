#pragma once

#include "RuvoScheme.h"

#include <cstring>
#include <limits>

// The momentum formulas of RuvoScheme.h on eight neighbouring cells of a row
// at once. Every branch of the scalar formulas becomes a select between
// candidates that are all computed, so no lane's path depends on another's;
// each lane performs the scalar operations in the scalar order, on the same
// float and double types, and so yields the scalar bits. Only friction's root
// and power stay scalar, taken per lane and only where a factor is due.
//
// The lane types are compiler vectors of a fixed width: each instruction set
// the row kernels are built for maps them onto its own registers.
namespace RuvoLanes
{
constexpr int kWidth = 8;
typedef float Floats __attribute__((vector_size(kWidth * sizeof(float))));
typedef int Mask __attribute__((vector_size(kWidth * sizeof(int)))); // lanes of 0 or -1
typedef double Doubles __attribute__((vector_size(kWidth * sizeof(double))));

#define RUVO_LANES_INLINE inline __attribute__((always_inline))

RUVO_LANES_INLINE Floats Load(const float* p)
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

RUVO_LANES_INLINE void Store(float* p, Floats v)
{
    std::memcpy(p, &v, sizeof v);
}

RUVO_LANES_INLINE Floats Splat(float f)
{
    return Floats{f, f, f, f, f, f, f, f};
}

RUVO_LANES_INLINE Mask AllLanes(bool b)
{
    const int m = b ? -1 : 0;
    return Mask{m, m, m, m, m, m, m, m};
}

RUVO_LANES_INLINE Floats Select(Mask m, Floats a, Floats b)
{
    return m ? a : b;
}

RUVO_LANES_INLINE Floats Select(Mask m, float a, Floats b)
{
    return m ? Splat(a) : b;
}

RUVO_LANES_INLINE Floats Select(Mask m, Floats a, float b)
{
    return m ? a : Splat(b);
}

// fabs: the sign bit cleared.
RUVO_LANES_INLINE Floats Abs(Floats a)
{
    Mask bits;
    std::memcpy(&bits, &a, sizeof a);
    bits &= 0x7fffffff;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

RUVO_LANES_INLINE bool Any(Mask m)
{
    int any = 0;
    for (int l = 0; l < kWidth; ++l)
    {
        any |= m[l];
    }
    return any != 0;
}

RUVO_LANES_INLINE Floats Lerp(Floats a, Floats b, float t)
{
    return (1.0f - t) * a + t * b;
}

// The cells x to x + 7 of the grids of one step, as RuvoScheme::View reads
// them; only for stencils that stay inside the grid.
struct View
{
    const float* eta;
    const float* fluxX;
    const float* fluxY;
    const float* etaNext;
    const float* depth;
    int nx;

    RUVO_LANES_INLINE int Index(int x, int y) const { return y * nx + x; }
    RUVO_LANES_INLINE Floats E(int x, int y) const { return Load(eta + Index(x, y)); }
    RUVO_LANES_INLINE Floats M(int x, int y) const { return Load(fluxX + Index(x, y)); }
    RUVO_LANES_INLINE Floats N(int x, int y) const { return Load(fluxY + Index(x, y)); }
    RUVO_LANES_INLINE Floats En(int x, int y) const { return Load(etaNext + Index(x, y)); }
    RUVO_LANES_INLINE Floats H(int x, int y) const { return Load(depth + Index(x, y)); }
    RUVO_LANES_INLINE Floats T(int x, int y) const { return En(x, y) + H(x, y); }
};

// HalfX, HalfY and Quad of RuvoScheme for one grid given by a member reader.
template <Floats (View::*Get)(int, int) const> RUVO_LANES_INLINE Floats HalfX(const View& v, int x, int y)
{
    return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.5f),
                Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.5f), 0.0f);
}

template <Floats (View::*Get)(int, int) const> RUVO_LANES_INLINE Floats HalfY(const View& v, int x, int y)
{
    return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.0f),
                Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.0f), 0.5f);
}

template <Floats (View::*Get)(int, int) const> RUVO_LANES_INLINE Floats Quad(const View& v, int x, int y)
{
    return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.5f),
                Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.5f), 0.5f);
}

RUVO_LANES_INLINE Floats ZeroBelowFaceEps(Floats d)
{
    return Select(d < 1e-5f, 0.0f, d);
}

RUVO_LANES_INLINE Floats FaceDepthX(const View& v, int x, int y)
{
    const Floats h = HalfX<&View::H>(v, x, y);
    const Floats en = HalfX<&View::En>(v, x, y);
    const Floats e = HalfX<&View::E>(v, x, y);
    return ZeroBelowFaceEps(h + (en + e) * 0.5f);
}

RUVO_LANES_INLINE Floats FaceDepthY(const View& v, int x, int y)
{
    const Floats h = HalfY<&View::H>(v, x, y);
    const Floats en = HalfY<&View::En>(v, x, y);
    const Floats e = HalfY<&View::E>(v, x, y);
    return ZeroBelowFaceEps(h + (en + e) * 0.5f);
}

// std::max(kEps, d), lane by lane.
RUVO_LANES_INLINE Floats AtLeastEps(Floats d)
{
    return Select(RuvoScheme::kEps < d, d, RuvoScheme::kEps);
}

// RuvoScheme::FlowDepth; `flows` is false where no water can pass.
RUVO_LANES_INLINE Floats FlowDepth(Floats e0, Floats h0, Floats e1, Floats h1, Mask& flows)
{
    const Floats t0 = e0 + h0;
    const Floats t1 = e1 + h1;
    const Mask both = (t0 > 0.0f) & (t1 > 0.0f);
    const Mask fromOne = (h0 + e1 > 0.0f) & (t1 > 0.0f);
    const Mask fromZero = (e0 + h1 > 0.0f) & (t0 > 0.0f);
    flows = both | fromOne | fromZero;
    return Select(both, ((e0 + h0) + h1 + e1) * 0.5f, Select(fromOne, h0 + e1, e0 + h1));
}

typedef long long Longs __attribute__((vector_size(kWidth * sizeof(long long))));
typedef unsigned long long Bits __attribute__((vector_size(kWidth * sizeof(long long))));

// The natural logarithm of positive normal x, to about 1e-14 relative: the
// exponent and a mantissa m in [sqrt(1/2), sqrt(2)), ln m from the series of
// 2 atanh((m - 1) / (m + 1)).
RUVO_LANES_INLINE Doubles Log(Doubles x)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2 with its low bits clear
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    Bits bits;
    std::memcpy(&bits, &x, sizeof x);
    Longs exponent = (Longs)((bits >> 52) & 0x7ffULL) - 1023;
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
    Doubles m;
    std::memcpy(&m, &bits, sizeof m);
    const Longs high = m > 1.41421356237309504880;
    m = high ? m * 0.5 : m;
    exponent -= high;
    const Doubles s = (m - 1.0) / (m + 1.0);
    const Doubles z = s * s;
    Doubles series = Doubles{} + 1.0 / 19.0;
    for (const double c :
         {1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0})
    {
        series = series * z + c;
    }
    const Doubles e = __builtin_convertvector(exponent, Doubles);
    return e * kLn2Hi + (e * kLn2Lo + (2.0 * s) * series);
}

// e^y for |y| below a few hundred, to about 1e-15 relative: y = k ln 2 + r
// with |r| <= ln 2 / 2, e^r from its Taylor series, 2^k put in the exponent.
RUVO_LANES_INLINE Doubles Exp(Doubles y)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kShifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const Doubles k = (y * 1.44269504088896340736 + kShifter) - kShifter;
    const Doubles r = (y - k * kLn2Hi) - k * kLn2Lo;
    Doubles series = Doubles{} + 1.0 / 479001600.0; // 1 / 12!
    for (const double c : {1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0,
                           1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0})
    {
        series = series * r + c;
    }
    const Bits scaleBits = (Bits)(__builtin_convertvector(k, Longs) + 1023) << 52;
    Doubles scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return series * scale;
}

// powf(base, kFrictionExponent) for bases from kEps to 1e30, computed in
// double and rounded once to float: the correctly rounded power but for
// values within about 1e-14 of a rounding boundary, where the scalar library
// may round the other way (a float ulp at most).
RUVO_LANES_INLINE Floats PowFrictionExponent(Floats base)
{
    const Doubles x = __builtin_convertvector(base, Doubles);
    const Doubles power = Exp(Log(x) * static_cast<double>(RuvoScheme::kFrictionExponent));
    return __builtin_convertvector(power, Floats);
}

// RuvoScheme::FrictionFactor. The factor is 0 without friction or flow, where
// nothing more is computed; elsewhere the root is exact and the power comes
// from PowFrictionExponent. Lanes beyond its range (no finite numerator, a
// base above 1e30) take the scalar formula.
RUVO_LANES_INLINE Floats FrictionFactor(Floats speedSquared, Floats d, Floats n, Mask flowing, float dt)
{
    const Floats k = dt * 0.5f * RuvoScheme::kG * n * n;
    const Mask none =
        ((k == 0.0f) | (speedSquared == 0.0f)) & (speedSquared <= std::numeric_limits<float>::max());
    const Mask due = ~none & flowing;
    if (!Any(due))
    {
        return Splat(0.0f);
    }
    Floats root;
    for (int l = 0; l < kWidth; ++l)
    {
        root[l] = __builtin_sqrtf(speedSquared[l]);
    }
    const Floats numerator = root * k;
    const Floats base = AtLeastEps(d);
    const Mask inRange = (Abs(numerator) <= std::numeric_limits<float>::max()) & (base <= 1e30f);
    const Floats factor =
        Select(numerator == 0.0f, 0.0f, numerator / PowFrictionExponent(Select(inRange, base, 1.0f)));
    Floats f = Select(due, factor, 0.0f);
    const Mask scalar = due & ~inRange;
    if (Any(scalar))
    {
        for (int l = 0; l < kWidth; ++l)
        {
            if (scalar[l] != 0)
            {
                f[l] = RuvoScheme::FrictionFactor(speedSquared[l], d[l], dt, n[l]);
            }
        }
    }
    return f;
}

RUVO_LANES_INLINE Floats FinishFlux(Floats a, Floats f, Floats d, float velocityLimit)
{
    Floats r = a / (1.0f + f);
    r = Select(Abs(r) < RuvoScheme::kEps, 0.0f, r);
    const Floats limit = d * velocityLimit;
    return Select(r > limit, limit, Select(r < -limit, -limit, r));
}

RUVO_LANES_INLINE Floats AddCoriolis(Floats a, double fDt, Floats mean)
{
    const Doubles sum = __builtin_convertvector(a, Doubles) + fDt * __builtin_convertvector(mean, Doubles);
    return __builtin_convertvector(sum, Floats);
}

// RuvoScheme::MomentumX of cells x to x + 7 of an interior row, n their
// friction coefficients.
template <bool Coriolis>
RUVO_LANES_INLINE Floats MomentumX(const View& v, const RuvoScheme::Constants& k, const RuvoScheme::Row& r,
                                   int x, int y, Floats n)
{
    using RuvoScheme::kEps;
    using RuvoScheme::kG;
    const Floats e0 = v.En(x, y);
    const Floats e1 = v.En(x + 1, y);
    const Floats h0 = v.H(x, y);
    Mask flows;
    const Floats d = FlowDepth(e0, h0, e1, v.H(x + 1, y), flows);
    const Mask flowing = flows & ~(d < k.flowDepthLimit);
    const Floats m = v.M(x, y);
    const Floats nBar = Quad<&View::N>(v, x, y - 1);
    const Floats f = FrictionFactor(nBar * nBar + m * m, d, n, flowing, k.dt);
    Floats a = (1.0f - f) * m - d * kG * r.dtOverL * (e1 - e0);

    const Floats dx = FaceDepthX(v, x, y);
    const Mask advect = (k.linear ? (h0 < k.depthThreshold) : AllLanes(true)) & (dx >= kEps);
    const Floats mSquaredOverDx = m * m / dx;

    // Along x, upwind by the sign of M.
    const Floats dxLeft = FaceDepthX(v, x - 1, y);
    const Mask leftDry = (dxLeft < kEps) | (v.T(x - 1, y) < kEps) | (v.T(x, y) < kEps);
    const Floats mu = Select(leftDry, 0.0f, v.M(x - 1, y));
    const Floats du = Select(leftDry, kEps, dxLeft);
    const Floats fromLeft = (mSquaredOverDx - mu * mu / du) * r.dtOverL;
    const Floats dxRight = FaceDepthX(v, x + 1, y);
    const Mask rightDry = (dxRight < kEps) | (v.T(x + 1, y) < kEps) | (v.T(x + 2, y) < kEps);
    const Floats md = Select(rightDry, 0.0f, v.M(x + 1, y));
    const Floats dd = Select(rightDry, kEps, dxRight);
    const Floats fromRight = (md * md / dd - mSquaredOverDx) * r.dtOverL;
    const Floats alongX = a - Select(m > 0.0f, fromLeft, fromRight);

    // Along y, upwind by the sign of N-bar, where the rows on that side are wet.
    const Mask belowWet = (v.T(x, y - 2) >= kEps) & (v.T(x + 1, y - 2) >= kEps) & (v.T(x, y - 1) >= kEps) &
                          (v.T(x + 1, y - 1) >= kEps);
    const Floats dxBelow = FaceDepthX(v, x, y - 1);
    const Floats mBelow = Select(dxBelow < kEps, 0.0f, v.M(x, y - 1));
    const Floats fromBelow =
        (r.c * m * nBar / dx - mBelow * r.cBelow * Quad<&View::N>(v, x, y - 2) / AtLeastEps(dxBelow)) *
        r.dtOverL;
    const Mask aboveWet =
        (v.T(x, y + 1) >= kEps) & (v.T(x, y) >= kEps) & (v.T(x + 1, y + 1) >= kEps) & (v.T(x + 1, y) >= kEps);
    const Floats dxAbove = FaceDepthX(v, x, y + 1);
    const Floats mAbove = Select(dxAbove < kEps, 0.0f, v.M(x, y + 1));
    const Floats fromAbove =
        (mAbove * r.cAbove * Quad<&View::N>(v, x, y) / AtLeastEps(dxAbove) - r.c * m * nBar / dx) * r.dtOverL;
    const Mask up = nBar > 0.0f;
    const Floats alongY =
        Select(up & belowWet, alongX - fromBelow, Select(~up & aboveWet, alongX - fromAbove, alongX));

    a = Select(advect, alongY, a);
    if constexpr (Coriolis)
    {
        a = AddCoriolis(a, r.fDt, nBar);
    }
    return Select(flowing, FinishFlux(a, f, d, k.velocityLimit), 0.0f);
}

// RuvoScheme::MomentumY of cells x to x + 7 of an interior row.
template <bool Coriolis>
RUVO_LANES_INLINE Floats MomentumY(const View& v, const RuvoScheme::Constants& k, const RuvoScheme::Row& r,
                                   int x, int y, Floats n)
{
    using RuvoScheme::kEps;
    using RuvoScheme::kG;
    const Floats e0 = v.En(x, y);
    const Floats e1 = v.En(x, y + 1);
    const Floats h0 = v.H(x, y);
    Mask flows;
    const Floats d = FlowDepth(e0, h0, e1, v.H(x, y + 1), flows);
    const Mask flowing = flows & ~(d < k.flowDepthLimit);
    const Floats nn = v.N(x, y);
    const Floats mBar = Quad<&View::M>(v, x - 1, y);
    const Floats f = FrictionFactor(mBar * mBar + nn * nn, d, n, flowing, k.dt);
    Floats a = (1.0f - f) * nn - d * kG * r.dtOverL * r.c * (e1 - e0);

    const Floats dy = FaceDepthY(v, x, y);
    const Mask advect = (k.linear ? (h0 < k.depthThreshold) : AllLanes(true)) & (dy >= kEps);
    const Floats nSquaredOverDy = r.c * (nn * nn) / dy;

    // Along y, upwind by the sign of N.
    const Floats dyBelow = FaceDepthY(v, x, y - 1);
    const Mask belowDry = (dyBelow < kEps) | (v.T(x, y) < kEps) | (v.T(x, y - 1) < kEps);
    const Floats nu = Select(belowDry, 0.0f, v.N(x, y - 1));
    const Floats du = Select(belowDry, kEps, dyBelow);
    const Floats fromBelow = (nSquaredOverDy - r.cBelow * (nu * nu) / du) * r.dtOverL;
    const Floats dyAbove = FaceDepthY(v, x, y + 1);
    const Mask aboveDry = (dyAbove < kEps) | (v.T(x, y + 1) < kEps) | (v.T(x, y + 2) < kEps);
    const Floats nd = Select(aboveDry, 0.0f, v.N(x, y + 1));
    const Floats dd = Select(aboveDry, kEps, dyAbove);
    const Floats fromAbove = (r.cAbove * (nd * nd) / dd - nSquaredOverDy) * r.dtOverL;
    const Floats alongY = a - Select(nn > 0.0f, fromBelow, fromAbove);

    // Along x, upwind by the sign of M-bar, where the columns on that side are wet.
    const Mask leftWet = (v.T(x - 2, y) >= kEps) & (v.T(x - 2, y + 1) >= kEps) & (v.T(x - 1, y) >= kEps) &
                         (v.T(x - 1, y + 1) >= kEps);
    const Floats dyLeft = FaceDepthY(v, x - 1, y);
    const Floats nLeft = Select(dyLeft < kEps, 0.0f, v.N(x - 1, y));
    const Floats fromLeft =
        (mBar * nn / dy - nLeft * Quad<&View::M>(v, x - 2, y) / AtLeastEps(dyLeft)) * r.dtOverL;
    const Mask rightWet =
        (v.T(x, y) >= kEps) & (v.T(x + 1, y) >= kEps) & (v.T(x, y + 1) >= kEps) & (v.T(x + 1, y + 1) >= kEps);
    const Floats dyRight = FaceDepthY(v, x + 1, y);
    const Floats nRight = Select(dyRight < kEps, 0.0f, v.N(x + 1, y));
    const Floats fromRight =
        (nRight * Quad<&View::M>(v, x, y) / AtLeastEps(dyRight) - mBar * nn / dy) * r.dtOverL;
    const Mask right = mBar > 0.0f;
    const Floats alongX =
        Select(right & leftWet, alongY - fromLeft, Select(~right & rightWet, alongY - fromRight, alongY));

    a = Select(advect, alongX, a);
    if constexpr (Coriolis)
    {
        a = AddCoriolis(a, -r.fDt, mBar);
    }
    return Select(flowing, FinishFlux(a, f, d, k.velocityLimit), 0.0f);
}
} // namespace RuvoLanes
