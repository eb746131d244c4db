#pragma once

#include "RuvoScheme.h"

#include <cstddef>
#include <cstring>
#include <limits>

// The momentum formulas of RuvoScheme.h on W neighbouring cells of a row at
// once. Every branch of the scalar formulas becomes a select between
// candidates that are all computed, so no lane's path depends on another's;
// each lane performs the scalar operations in the scalar order, on the same
// float and double types, and so yields the scalar bits. Only friction's power
// comes from a vector routine, held within an ulp of the scalar library.
//
// The lane types are compiler vectors of a fixed width; each instruction set
// the row kernels are built for takes a width that its registers hold whole
// (4 floats for SSE2, 8 for AVX2 and AVX-512), so that no comparison or
// select falls back to lane-by-lane code.
namespace RuvoLanes
{
template <int W> struct Types;

template <> struct Types<4>
{
    typedef float Floats __attribute__((vector_size(16)));
    typedef int Mask __attribute__((vector_size(16))); // lanes of 0 or -1
    typedef double Doubles __attribute__((vector_size(32)));
    typedef long long Longs __attribute__((vector_size(32)));
    typedef unsigned long long Bits __attribute__((vector_size(32)));
    typedef unsigned long long Words __attribute__((vector_size(16))); // a Mask's bits
};

template <> struct Types<8>
{
    typedef float Floats __attribute__((vector_size(32)));
    typedef int Mask __attribute__((vector_size(32)));
    typedef double Doubles __attribute__((vector_size(64)));
    typedef long long Longs __attribute__((vector_size(64)));
    typedef unsigned long long Bits __attribute__((vector_size(64)));
    typedef unsigned long long Words __attribute__((vector_size(32)));
};

#define RUVO_LANES_INLINE inline __attribute__((always_inline))

// The row terms (RuvoScheme::RowTerm) of cells [xBegin, xEnd) of row j, and
// M's quad from column xBegin - 1 on (the next column's M-bar), into
// out[t * kTermColumns + x - origin], origin <= xBegin - 1 and xEnd - origin
// <= kTermColumns; the face depths are those of row faceRow, the row factor
// c. Rows j - 1 to j + 1 and columns xBegin - 1 to xEnd lie inside the grid.
// True when no face depth is NaN. Cell by cell, for the scalar path and rows
// narrower than a block; the lanes do the same operations.
inline bool TermsRow(const RuvoScheme::View<false>& v, int j, int faceRow, float c, int xBegin, int xEnd,
                     float* out, int origin)
{
    using namespace RuvoScheme;
    float* at[kRowTerms];
    for (int t = 0; t < kRowTerms; ++t)
    {
        at[t] = out + t * kTermColumns - origin;
    }
    bool ordered = true;
    for (int x = xBegin - 1; x < xEnd; ++x)
    {
        at[kMQuad][x] = QuadM(v, x, j);
    }
    for (int x = xBegin; x < xEnd; ++x)
    {
        const float dx = FaceDepthX(v, x, faceRow);
        const float dy = FaceDepthY(v, x, faceRow);
        const float nBar = QuadN(v, x, j - 1);
        const float m = v.M(x, j);
        const float nn = v.N(x, j);
        at[kFaceX][x] = dx;
        at[kFaceY][x] = dy;
        at[kNBar][x] = nBar;
        at[kAlongX][x] = m * m / dx;
        at[kCrossX][x] = c * m * nBar / dx;
        at[kAlongY][x] = c * (nn * nn) / dy;
        at[kCrossY][x] = at[kMQuad][x - 1] * nn / dy;
        ordered &= (dx == dx) & (dy == dy);
    }
    return ordered;
}

template <int W> struct Lanes
{
    static constexpr int kWidth = W;
    typedef typename Types<W>::Floats Floats;
    typedef typename Types<W>::Mask Mask;
    typedef typename Types<W>::Doubles Doubles;
    typedef typename Types<W>::Longs Longs;
    typedef typename Types<W>::Bits Bits;
    typedef typename Types<W>::Words Words;

    static RUVO_LANES_INLINE Floats Load(const float* p)
    {
        Floats v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    static RUVO_LANES_INLINE void Store(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }

    // A scalar operand of an integer vector operation stands for all lanes:
    // adding it to zero broadcasts its bits in one instruction, where filling
    // the lanes one by one does not always compile to one.
    static RUVO_LANES_INLINE Floats Splat(float f)
    {
        int bits;
        std::memcpy(&bits, &f, sizeof bits);
        const Mask lanes = Mask{} + bits;
        Floats v;
        std::memcpy(&v, &lanes, sizeof v);
        return v;
    }

    static RUVO_LANES_INLINE Mask AllLanes(bool b) { return Mask{} + (b ? -1 : 0); }

    static RUVO_LANES_INLINE Floats Select(Mask m, Floats a, Floats b) { return m ? a : b; }
    static RUVO_LANES_INLINE Floats Select(Mask m, float a, Floats b) { return m ? Splat(a) : b; }
    static RUVO_LANES_INLINE Floats Select(Mask m, Floats a, float b) { return m ? a : Splat(b); }
    static RUVO_LANES_INLINE Floats Select(Mask m, float a, float b) { return m ? Splat(a) : Splat(b); }
    static RUVO_LANES_INLINE Mask Select(Mask m, Mask a, Mask b) { return m ? a : b; }

    // fabs: the sign bit cleared.
    static RUVO_LANES_INLINE Floats Abs(Floats a)
    {
        Mask bits;
        std::memcpy(&bits, &a, sizeof a);
        bits &= 0x7fffffff;
        std::memcpy(&a, &bits, sizeof a);
        return a;
    }

    // Folded 64 bits at a time: half the lanes to take out of the vector.
    static RUVO_LANES_INLINE bool Any(Mask m)
    {
        Words words;
        std::memcpy(&words, &m, sizeof m);
        unsigned long long any = 0;
        for (int l = 0; l < W / 2; ++l)
        {
            any |= words[l];
        }
        return any != 0;
    }

    static RUVO_LANES_INLINE Floats Lerp(Floats a, Floats b, float t) { return (1.0f - t) * a + t * b; }

    // The cells x to x + W - 1 of the grids of one step, as RuvoScheme::View
    // reads them; only for stencils that stay inside the grid.
    struct View
    {
        const float* eta;
        const float* fluxX;
        const float* fluxY;
        const float* etaNext;
        const float* depth;
        std::ptrdiff_t nx;

        // In pointer width: the offsets of the stencil's neighbours then fold
        // into the loads' addresses instead of each taking an instruction.
        RUVO_LANES_INLINE std::ptrdiff_t Index(int x, int y) const { return y * nx + x; }
        RUVO_LANES_INLINE Floats E(int x, int y) const { return Load(eta + Index(x, y)); }
        RUVO_LANES_INLINE Floats M(int x, int y) const { return Load(fluxX + Index(x, y)); }
        RUVO_LANES_INLINE Floats N(int x, int y) const { return Load(fluxY + Index(x, y)); }
        RUVO_LANES_INLINE Floats En(int x, int y) const { return Load(etaNext + Index(x, y)); }
        RUVO_LANES_INLINE Floats H(int x, int y) const { return Load(depth + Index(x, y)); }
        RUVO_LANES_INLINE Floats T(int x, int y) const { return En(x, y) + H(x, y); }
    };

    // Blocks of W cells cover a range [xBegin, xEnd) of at least W cells:
    // from xBegin on, W apart, the last one ending at xEnd and overlapping its
    // predecessor rather than leaving a tail (a cell's result depends on its
    // inputs only, so computing it twice writes the same bits). The start of
    // the block after the one at `at`, or xEnd when none is left.
    static RUVO_LANES_INLINE int NextBlock(int at, int xEnd)
    {
        const int next = at + W;
        return next >= xEnd ? xEnd : (next + W <= xEnd ? next : xEnd - W);
    }

    // Term t of row y + dRow (dRow -1, 0, 1) at columns x to x + W - 1.
    static RUVO_LANES_INLINE Floats Term(const RuvoScheme::RowTermRows& rows, RuvoScheme::RowTerm t, int dRow,
                                         int x)
    {
        return Load(&rows.row[dRow + 1][t * RuvoScheme::kTermColumns + (x - rows.origin)]);
    }

    // HalfX, HalfY and Quad of RuvoScheme for one grid given by a member reader.
    template <Floats (View::*Get)(int, int) const>
    static RUVO_LANES_INLINE Floats HalfX(const View& v, int x, int y)
    {
        return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.5f),
                    Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.5f), 0.0f);
    }

    template <Floats (View::*Get)(int, int) const>
    static RUVO_LANES_INLINE Floats HalfY(const View& v, int x, int y)
    {
        return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.0f),
                    Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.0f), 0.5f);
    }

    template <Floats (View::*Get)(int, int) const>
    static RUVO_LANES_INLINE Floats Quad(const View& v, int x, int y)
    {
        return Lerp(Lerp((v.*Get)(x, y), (v.*Get)(x + 1, y), 0.5f),
                    Lerp((v.*Get)(x, y + 1), (v.*Get)(x + 1, y + 1), 0.5f), 0.5f);
    }

    static RUVO_LANES_INLINE Floats ZeroBelowFaceEps(Floats d) { return Select(d < 1e-5f, 0.0f, d); }

    static RUVO_LANES_INLINE Floats FaceDepthX(const View& v, int x, int y)
    {
        const Floats h = HalfX<&View::H>(v, x, y);
        const Floats en = HalfX<&View::En>(v, x, y);
        const Floats e = HalfX<&View::E>(v, x, y);
        return ZeroBelowFaceEps(h + (en + e) * 0.5f);
    }

    static RUVO_LANES_INLINE Floats FaceDepthY(const View& v, int x, int y)
    {
        const Floats h = HalfY<&View::H>(v, x, y);
        const Floats en = HalfY<&View::En>(v, x, y);
        const Floats e = HalfY<&View::E>(v, x, y);
        return ZeroBelowFaceEps(h + (en + e) * 0.5f);
    }

    // std::max(kEps, d), lane by lane.
    static RUVO_LANES_INLINE Floats AtLeastEps(Floats d)
    {
        return Select(RuvoScheme::kEps < d, d, RuvoScheme::kEps);
    }

    // RuvoScheme::FlowDepth; `flows` is false where no water can pass.
    static RUVO_LANES_INLINE Floats FlowDepth(Floats e0, Floats h0, Floats e1, Floats h1, Mask& flows)
    {
        const Floats t0 = e0 + h0;
        const Floats t1 = e1 + h1;
        const Mask both = (t0 > 0.0f) & (t1 > 0.0f);
        const Mask fromOne = (h0 + e1 > 0.0f) & (t1 > 0.0f);
        const Mask fromZero = (e0 + h1 > 0.0f) & (t0 > 0.0f);
        flows = both | fromOne | fromZero;
        return Select(both, ((e0 + h0) + h1 + e1) * 0.5f, Select(fromOne, h0 + e1, e0 + h1));
    }

    // The polynomial with coefficients a[0] + a[1] x + ... at x, by Estrin's
    // scheme: pairs of terms joined by ever higher powers of x, so that the
    // chain of dependent operations grows with the logarithm of the degree,
    // not with the degree.
    template <int N> static RUVO_LANES_INLINE Doubles Polynomial(const double (&a)[N], Doubles x)
    {
        Doubles terms[N];
        for (int i = 0; i < N; ++i)
        {
            terms[i] = Doubles{} + a[i];
        }
        int count = N;
        for (Doubles power = x; count > 1; power = power * power)
        {
            for (int i = 0; i < count / 2; ++i)
            {
                terms[i] = terms[2 * i] + terms[2 * i + 1] * power;
            }
            if (count % 2 != 0)
            {
                terms[count / 2] = terms[count - 1];
            }
            count = (count + 1) / 2;
        }
        return terms[0];
    }

    // The natural logarithm of positive normal x, to about 1e-14 relative:
    // the exponent and a mantissa m in [sqrt(1/2), sqrt(2)), ln m from the
    // series of 2 atanh((m - 1) / (m + 1)).
    static RUVO_LANES_INLINE Doubles Log(Doubles x)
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
        const Doubles series = Polynomial<10>({1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0,
                                               1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0},
                                              z);
        const Doubles e = __builtin_convertvector(exponent, Doubles);
        return e * kLn2Hi + (e * kLn2Lo + (2.0 * s) * series);
    }

    // e^y for |y| below a few hundred, to about 1e-15 relative: y = k ln 2 + r
    // with |r| <= ln 2 / 2, e^r from its Taylor series, 2^k put in the exponent.
    static RUVO_LANES_INLINE Doubles Exp(Doubles y)
    {
        constexpr double kLn2Hi = 6.93147180369123816490e-01;
        constexpr double kLn2Lo = 1.90821492927058770002e-10;
        constexpr double kShifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        const Doubles k = (y * 1.44269504088896340736 + kShifter) - kShifter;
        const Doubles r = (y - k * kLn2Hi) - k * kLn2Lo;
        const Doubles series = Polynomial<13>({1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0,
                                               1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0,
                                               1.0 / 39916800.0, 1.0 / 479001600.0},
                                              r);
        const Bits scaleBits = (Bits)(__builtin_convertvector(k, Longs) + 1023) << 52;
        Doubles scale;
        std::memcpy(&scale, &scaleBits, sizeof scale);
        return series * scale;
    }

    // powf(base, kFrictionExponent) for bases from kEps to 1e30, computed in
    // double and rounded once to float: the correctly rounded power but for
    // values within about 1e-14 of a rounding boundary, where the scalar
    // library may round the other way (a float ulp at most).
    static RUVO_LANES_INLINE Floats PowFrictionExponent(Floats base)
    {
        const Doubles x = __builtin_convertvector(base, Doubles);
        const Doubles power = Exp(Log(x) * static_cast<double>(RuvoScheme::kFrictionExponent));
        return __builtin_convertvector(power, Floats);
    }

    // RuvoScheme::FrictionFactor. The factor is 0 without friction or flow,
    // where nothing more is computed; elsewhere the root is exact and the
    // power comes from PowFrictionExponent. Lanes beyond its range (no finite
    // numerator, a base above 1e30) take the scalar formula. `acts` is false
    // when the factor is 0 on every lane.
    static RUVO_LANES_INLINE Floats FrictionFactor(Floats speedSquared, Floats d, Floats n, Mask flowing,
                                                   float dt, bool& acts)
    {
        const Floats k = dt * 0.5f * RuvoScheme::kG * n * n;
        const Mask none =
            ((k == 0.0f) | (speedSquared == 0.0f)) & (speedSquared <= std::numeric_limits<float>::max());
        const Mask due = ~none & flowing;
        acts = Any(due);
        if (!acts)
        {
            return Splat(0.0f);
        }
        Floats root;
        for (int l = 0; l < W; ++l)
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
            for (int l = 0; l < W; ++l)
            {
                if (scalar[l] != 0)
                {
                    f[l] = RuvoScheme::FrictionFactor(speedSquared[l], d[l], dt, n[l]);
                }
            }
        }
        return f;
    }

    // Without friction on any lane the implicit division is by 1, which
    // changes no value, and is left out.
    static RUVO_LANES_INLINE Floats FinishFlux(Floats a, Floats f, bool frictionActs, Floats d,
                                               float velocityLimit)
    {
        Floats r = frictionActs ? a / (1.0f + f) : a;
        r = Select(Abs(r) < RuvoScheme::kEps, 0.0f, r);
        const Floats limit = d * velocityLimit;
        return Select(r > limit, limit, Select(r < -limit, -limit, r));
    }

    static RUVO_LANES_INLINE Floats AddCoriolis(Floats a, double fDt, Floats mean)
    {
        const Doubles sum =
            __builtin_convertvector(a, Doubles) + fDt * __builtin_convertvector(mean, Doubles);
        return __builtin_convertvector(sum, Floats);
    }

    // The upwind advection term of one direction: `own` is the cell's own
    // quotient, `other` the upwind neighbour's. Upwind from below (left) the
    // term is own - other, from above (right) other - own.
    static RUVO_LANES_INLINE Floats Upwind(Mask fromBelow, Floats own, Floats other, float dtOverL)
    {
        return Select(fromBelow, own - other, other - own) * dtOverL;
    }

    // What both momentum equations compute first on the face between cell
    // (x, y) and its neighbour (x1, y1) in their own direction: the flow
    // depth, whether water passes, the friction factor for the speed of the
    // own flux and the cross flux (the mean of the other four around the
    // face), and the own flux after friction's explicit part and the slope of
    // the level, times the row factor on N's faces.
    struct Face
    {
        Floats h0;
        Floats d;
        Mask flowing;
        Floats f;
        bool rubs;
        Floats a;
    };

    template <bool RowFactor>
    static RUVO_LANES_INLINE Face StartFace(const View& v, const RuvoScheme::Constants& k,
                                            const RuvoScheme::Row& r, int x, int y, int x1, int y1,
                                            Floats own, Floats cross, Floats n)
    {
        Face face;
        const Floats e0 = v.En(x, y);
        const Floats e1 = v.En(x1, y1);
        face.h0 = v.H(x, y);
        Mask flows;
        face.d = FlowDepth(e0, face.h0, e1, v.H(x1, y1), flows);
        face.flowing = flows & ~(face.d < k.flowDepthLimit);
        face.f = FrictionFactor(cross * cross + own * own, face.d, n, face.flowing, k.dt, face.rubs);
        Floats slope = face.d * RuvoScheme::kG * r.dtOverL;
        if constexpr (RowFactor)
        {
            slope = slope * r.c;
        }
        face.a = (1.0f - face.f) * own - slope * (e1 - e0);
        return face;
    }

    // Whether the advection terms apply where the face depth is `depth`.
    static RUVO_LANES_INLINE Mask Advects(const RuvoScheme::Constants& k, const Face& face, Floats depth)
    {
        return (k.linear ? (face.h0 < k.depthThreshold) : AllLanes(true)) & (depth >= RuvoScheme::kEps);
    }

    // The new flux from the explicit one, a.
    static RUVO_LANES_INLINE Floats FinishFace(const Face& face, Floats a, const RuvoScheme::Constants& k)
    {
        return Select(face.flowing, FinishFlux(a, face.f, face.rubs, face.d, k.velocityLimit), 0.0f);
    }

    // The upwind term of a cross advection, flux * c * q / max(kEps, dY) of
    // the formulas with the flux taken as 0 over a dry face, from the upwind
    // neighbour's own quotient `neighbours` where its face is wet (there the
    // operations are the same). A dry face leaves the signed zero (or NaN)
    // (0 * c) * q, which the division by kEps keeps as it is. Where a face
    // depth is NaN the formula itself decides.
    static RUVO_LANES_INLINE Floats CrossUpwind(const RuvoScheme::RowTermRows& t, Floats dY,
                                                Floats neighbours, Floats flux, Floats c, Floats q)
    {
        if (!t.facesOrdered)
        {
            return Select(dY < RuvoScheme::kEps, 0.0f, flux) * c * q / AtLeastEps(dY);
        }
        return Select(dY >= RuvoScheme::kEps, neighbours, (0.0f * c) * q);
    }

    // RuvoScheme::MomentumX of cells x to x + W - 1 of an interior row, n
    // their friction coefficients. Each upwind term is the upwind cell's own
    // quotient, or what a dry upwind side leaves.
    template <bool Coriolis>
    static RUVO_LANES_INLINE Floats MomentumX(const View& v, const RuvoScheme::RowTermRows& t,
                                              const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int x,
                                              int y, Floats n)
    {
        using RuvoScheme::kEps;
        using namespace RuvoScheme;
        const Floats m = v.M(x, y);
        const Floats nBar = Term(t, kNBar, 0, x);
        const Face face = StartFace<false>(v, k, r, x, y, x + 1, y, m, nBar, n);
        Floats a = face.a;
        const Floats dx = Term(t, kFaceX, 0, x);
        const Mask advect = Advects(k, face, dx);

        // Along x, upwind by the sign of M. A dry upwind side takes M = 0
        // over kEps: a quotient of +0.
        const Mask positive = m > 0.0f;
        const Mask leftDry = (Term(t, kFaceX, 0, x - 1) < kEps) | (v.T(x - 1, y) < kEps) | (v.T(x, y) < kEps);
        const Mask rightDry =
            (Term(t, kFaceX, 0, x + 1) < kEps) | (v.T(x + 1, y) < kEps) | (v.T(x + 2, y) < kEps);
        const Mask upwindDry = Select(positive, leftDry, rightDry);
        const Floats upwindX =
            Select(upwindDry, 0.0f, Select(positive, Term(t, kAlongX, 0, x - 1), Term(t, kAlongX, 0, x + 1)));
        const Floats alongX = a - Upwind(positive, Term(t, kAlongX, 0, x), upwindX, r.dtOverL);

        // Along y, upwind by the sign of N-bar, where the rows on that side are wet.
        const Mask up = nBar > 0.0f;
        const Mask belowWet = (v.T(x, y - 2) >= kEps) & (v.T(x + 1, y - 2) >= kEps) &
                              (v.T(x, y - 1) >= kEps) & (v.T(x + 1, y - 1) >= kEps);
        const Mask aboveWet = (v.T(x, y + 1) >= kEps) & (v.T(x, y) >= kEps) & (v.T(x + 1, y + 1) >= kEps) &
                              (v.T(x + 1, y) >= kEps);
        const Floats dxY = Select(up, Term(t, kFaceX, -1, x), Term(t, kFaceX, 1, x));
        const Floats cY = Select(up, r.cBelow, r.cAbove);
        // N-bar of the row below is the quad at y - 2, the row above's at y.
        const Floats qY = Select(up, Term(t, kNBar, -1, x), Term(t, kNBar, 1, x));
        const Floats upwindY =
            CrossUpwind(t, dxY, Select(up, Term(t, kCrossX, -1, x), Term(t, kCrossX, 1, x)),
                        Select(up, v.M(x, y - 1), v.M(x, y + 1)), cY, qY);
        const Floats fromY = Upwind(up, Term(t, kCrossX, 0, x), upwindY, r.dtOverL);
        const Floats alongY = Select(Select(up, belowWet, aboveWet), alongX - fromY, alongX);

        a = Select(advect, alongY, a);
        if constexpr (Coriolis)
        {
            a = AddCoriolis(a, r.fDt, nBar);
        }
        return FinishFace(face, a, k);
    }

    // RuvoScheme::MomentumY of cells x to x + W - 1 of an interior row.
    template <bool Coriolis>
    static RUVO_LANES_INLINE Floats MomentumY(const View& v, const RuvoScheme::RowTermRows& t,
                                              const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int x,
                                              int y, Floats n)
    {
        using RuvoScheme::kEps;
        using namespace RuvoScheme;
        const Floats nn = v.N(x, y);
        const Floats mBar = Term(t, kMQuad, 0, x - 1);
        const Face face = StartFace<true>(v, k, r, x, y, x, y + 1, nn, mBar, n);
        Floats a = face.a;
        const Floats dy = Term(t, kFaceY, 0, x);
        const Mask advect = Advects(k, face, dy);

        // Along y, upwind by the sign of N. A dry upwind side takes N = 0
        // over kEps: cUp times +0.
        const Mask up = nn > 0.0f;
        const Mask belowDry = (Term(t, kFaceY, -1, x) < kEps) | (v.T(x, y) < kEps) | (v.T(x, y - 1) < kEps);
        const Mask aboveDry =
            (Term(t, kFaceY, 1, x) < kEps) | (v.T(x, y + 1) < kEps) | (v.T(x, y + 2) < kEps);
        const Mask upwindDry = Select(up, belowDry, aboveDry);
        const Floats cUp = Select(up, r.cBelow, r.cAbove);
        const Floats upwindY =
            Select(upwindDry, cUp * 0.0f, Select(up, Term(t, kAlongY, -1, x), Term(t, kAlongY, 1, x)));
        const Floats alongY = a - Upwind(up, Term(t, kAlongY, 0, x), upwindY, r.dtOverL);

        // Along x, upwind by the sign of M-bar, where the columns on that side are wet.
        const Mask right = mBar > 0.0f;
        const Mask leftWet = (v.T(x - 2, y) >= kEps) & (v.T(x - 2, y + 1) >= kEps) & (v.T(x - 1, y) >= kEps) &
                             (v.T(x - 1, y + 1) >= kEps);
        const Mask rightWet = (v.T(x, y) >= kEps) & (v.T(x + 1, y) >= kEps) & (v.T(x, y + 1) >= kEps) &
                              (v.T(x + 1, y + 1) >= kEps);
        const Floats dyX = Select(right, Term(t, kFaceY, 0, x - 1), Term(t, kFaceY, 0, x + 1));
        const Floats qX = Select(right, Term(t, kMQuad, 0, x - 2), Term(t, kMQuad, 0, x));
        // The formula's nX * qX, as nX * 1 * qX.
        const Floats upwindX =
            CrossUpwind(t, dyX, Select(right, Term(t, kCrossY, 0, x - 1), Term(t, kCrossY, 0, x + 1)),
                        Select(right, v.N(x - 1, y), v.N(x + 1, y)), Splat(1.0f), qX);
        const Floats fromX = Upwind(right, Term(t, kCrossY, 0, x), upwindX, r.dtOverL);
        const Floats alongX = Select(Select(right, leftWet, rightWet), alongY - fromX, alongY);

        a = Select(advect, alongX, a);
        if constexpr (Coriolis)
        {
            a = AddCoriolis(a, -r.fDt, mBar);
        }
        return FinishFace(face, a, k);
    }

    // Both momentum equations of cells x to x + W - 1 of an interior row of a
    // linear domain without Coriolis, none of them shallower than the depth
    // threshold: MomentumX and MomentumY with the advection terms that they
    // would select away left out, and with them the row terms, so that the
    // shelf, where friction acts but nothing advects, costs what its cells
    // cost and not three rows of quotients each.
    static RUVO_LANES_INLINE void LinearMomentum(const View& v, const RuvoScheme::Constants& k,
                                                 const RuvoScheme::Row& r, Floats n, Floats& fluxX,
                                                 Floats& fluxY)
    {
        const Face alongX = StartFace<false>(v, k, r, 0, 0, 1, 0, v.M(0, 0), Quad<&View::N>(v, 0, -1), n);
        fluxX = FinishFace(alongX, alongX.a, k);
        const Face alongY = StartFace<true>(v, k, r, 0, 0, 0, 1, v.N(0, 0), Quad<&View::M>(v, -1, 0), n);
        fluxY = FinishFace(alongY, alongY.a, k);
    }

    // RuvoLanes::TermsRow, W cells at a time.
    static RUVO_LANES_INLINE bool TermsRow(const RuvoScheme::View<false>& cells, int j, int faceRow, float c,
                                           int xBegin, int xEnd, float* __restrict out, int origin)
    {
        using namespace RuvoScheme;
        if (xEnd - xBegin < W)
        {
            return RuvoLanes::TermsRow(cells, j, faceRow, c, xBegin, xEnd, out, origin);
        }
        const View v{cells.eta, cells.fluxX, cells.fluxY, cells.etaNext, cells.depth, cells.nx};
        float* at[kRowTerms];
        for (int t = 0; t < kRowTerms; ++t)
        {
            at[t] = out + t * kTermColumns - origin;
        }
        Mask ordered = AllLanes(true);
        for (int x = xBegin - 1; x < xEnd; x = NextBlock(x, xEnd))
        {
            Store(at[kMQuad] + x, Quad<&View::M>(v, x, j));
        }
        for (int x = xBegin; x < xEnd; x = NextBlock(x, xEnd))
        {
            const Floats dx = FaceDepthX(v, x, faceRow);
            const Floats dy = FaceDepthY(v, x, faceRow);
            const Floats nBar = Quad<&View::N>(v, x, j - 1);
            const Floats m = v.M(x, j);
            const Floats nn = v.N(x, j);
            Store(at[kFaceX] + x, dx);
            Store(at[kFaceY] + x, dy);
            Store(at[kNBar] + x, nBar);
            Store(at[kAlongX] + x, m * m / dx);
            Store(at[kCrossX] + x, c * m * nBar / dx);
            Store(at[kAlongY] + x, c * (nn * nn) / dy);
            Store(at[kCrossY] + x, Load(at[kMQuad] + x - 1) * nn / dy);
            ordered &= (dx == dx) & (dy == dy);
        }
        return !Any(~ordered);
    }
};
} // namespace RuvoLanes
