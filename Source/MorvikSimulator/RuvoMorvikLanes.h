#pragma once

#include "RuvoPhysics.h"

#include <cstddef>
#include <cstring>

// Neighbouring rows of a column at once, for the column kernels. Every lane
// performs the scalar operations in the scalar order on the same float and
// double types, so it yields the scalar bits; a branch of the scalar code
// becomes a select between candidates that are all computed. The types are
// compiler vectors whose double form fills the widest registers of the
// instruction set a kernel is built for (RUVO_MORVIK_LANES rows: 8 with
// AVX-512, 4 with AVX2, 2 with SSE2): wider than its registers, the
// compiler would split their comparisons and selects lane by lane.
#ifndef RUVO_MORVIK_LANES
#define RUVO_MORVIK_LANES 8
#endif
namespace RuvoMorvikLanes
{
constexpr int kWidth = RUVO_MORVIK_LANES;
typedef float Floats __attribute__((vector_size(kWidth * sizeof(float))));
typedef double Doubles __attribute__((vector_size(kWidth * sizeof(double))));
// Lanes of 0 or -1, of the types that comparisons give.
using FMask = decltype(Floats{} < Floats{});
using DMask = decltype(Doubles{} < Doubles{});

#define RUVO_LANES_INLINE inline __attribute__((always_inline))

constexpr float kEpsF = RuvoPhysics::kWetEpsilon;
constexpr double kEps = static_cast<double>(RuvoPhysics::kWetEpsilon);
constexpr double kG = static_cast<double>(RuvoPhysics::kGravity);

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

RUVO_LANES_INLINE Doubles Wide(Floats v)
{
    return __builtin_convertvector(v, Doubles);
}

RUVO_LANES_INLINE Floats Narrow(Doubles v)
{
    return __builtin_convertvector(v, Floats);
}

RUVO_LANES_INLINE DMask Wide(FMask m)
{
    return __builtin_convertvector(m, DMask);
}

RUVO_LANES_INLINE FMask Narrow(DMask m)
{
    return __builtin_convertvector(m, FMask);
}

RUVO_LANES_INLINE Floats Splat(float f)
{
    return Floats{} + f;
}

RUVO_LANES_INLINE Doubles Splat(double f)
{
    return Doubles{} + f;
}

RUVO_LANES_INLINE FMask All(bool b)
{
    return FMask{} + (b ? -1 : 0);
}

RUVO_LANES_INLINE Floats Select(FMask m, Floats a, Floats b)
{
    return m ? a : b;
}

RUVO_LANES_INLINE Doubles Select(DMask m, Doubles a, Doubles b)
{
    return m ? a : b;
}

RUVO_LANES_INLINE Floats Abs(Floats a)
{
    FMask bits;
    std::memcpy(&bits, &a, sizeof a);
    bits &= 0x7fffffff;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

RUVO_LANES_INLINE Doubles Abs(Doubles a)
{
    DMask bits;
    std::memcpy(&bits, &a, sizeof a);
    bits &= 0x7fffffffffffffffL;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}

// std::max(a, b) and std::min(a, b) lane by lane, NaN handling included.
template <typename V> RUVO_LANES_INLINE V Max(V a, V b)
{
    return (a < b) ? b : a;
}

template <typename V> RUVO_LANES_INLINE V Min(V a, V b)
{
    return (b < a) ? b : a;
}

// Whether any lane of a mask is set: halves of the mask or-ed together down
// to one word, a few instructions where a test lane by lane takes two dozen.
template <std::size_t kBytes> struct WordsOf
{
    typedef unsigned long long Type __attribute__((vector_size(kBytes)));
};
using Words2 = WordsOf<16>::Type;
using Words4 = WordsOf<32>::Type;
using Words8 = WordsOf<64>::Type;

RUVO_LANES_INLINE bool AnyWord(Words2 w)
{
    return (w[0] | w[1]) != 0;
}

RUVO_LANES_INLINE bool AnyWord(Words4 w)
{
    return AnyWord(__builtin_shufflevector(w, w, 0, 1) | __builtin_shufflevector(w, w, 2, 3));
}

RUVO_LANES_INLINE bool AnyWord(Words8 w)
{
    return AnyWord(__builtin_shufflevector(w, w, 0, 1, 2, 3) | __builtin_shufflevector(w, w, 4, 5, 6, 7));
}

template <typename M> RUVO_LANES_INLINE bool Any(M m)
{
    if constexpr (sizeof(M) == sizeof(unsigned long long))
    {
        unsigned long long w;
        std::memcpy(&w, &m, sizeof w);
        return w != 0;
    }
    else
    {
        typename WordsOf<sizeof(M)>::Type w;
        std::memcpy(&w, &m, sizeof w);
        return AnyWord(w);
    }
}

// Stores v at p unless p holds its bits already: a cache line that no lane
// changes is not written back to memory.
RUVO_LANES_INLINE void Update(float* p, Floats v)
{
    FMask oldBits;
    FMask newBits;
    std::memcpy(&oldBits, p, sizeof oldBits);
    std::memcpy(&newBits, &v, sizeof newBits);
    if (Any(oldBits != newBits))
    {
        Store(p, v);
    }
}

// Square roots lane by lane: exact, as the scalar ones.
RUVO_LANES_INLINE Doubles Sqrt(Doubles v)
{
    Doubles r;
    for (int l = 0; l < kWidth; ++l)
    {
        r[l] = __builtin_sqrt(v[l]);
    }
    return r;
}

RUVO_LANES_INLINE Floats Sqrt(Floats v)
{
    Floats r;
    for (int l = 0; l < kWidth; ++l)
    {
        r[l] = __builtin_sqrtf(v[l]);
    }
    return r;
}

// Coefficients of the series below, rounded once from exact values.
template <int kCount> struct SeriesTable
{
    double value[kCount];
    RUVO_LANES_INLINE constexpr double operator[](int k) const { return value[k]; }
};

// 1 / n! for n = 0 .. kCount - 1; the factorials are exact in double.
template <int kCount> constexpr SeriesTable<kCount> InverseFactorials()
{
    SeriesTable<kCount> t{};
    double factorial = 1.0;
    for (int n = 0; n < kCount; ++n)
    {
        factorial *= n > 0 ? n : 1;
        t.value[n] = 1.0 / factorial;
    }
    return t;
}

// sign^k / (2 k + 1) for k = 0 .. kCount - 1.
template <int kCount> constexpr SeriesTable<kCount> OddReciprocals(double sign)
{
    SeriesTable<kCount> t{};
    double s = 1.0;
    for (int k = 0; k < kCount; ++k)
    {
        t.value[k] = s / (2 * k + 1);
        s *= sign;
    }
    return t;
}

// The polynomial sum of c[k] x^k by Estrin's scheme: pairs of terms, then
// pairs of pairs with x^2, x^4, ... A sum by Horner's rule would be one chain
// of dependent products as long as the series, which the processor cannot
// overlap; this one is a tree of depth log2 of its length. Its rounding is a
// few ulps, as Horner's.
template <int kCount, std::size_t kTerms>
RUVO_LANES_INLINE Doubles Fold(const Doubles (&terms)[kTerms], Doubles x)
{
    if constexpr (kCount == 1)
    {
        return terms[0];
    }
    else
    {
        constexpr int kHalf = (kCount + 1) / 2;
        Doubles folded[kHalf];
#pragma GCC unroll 16
        for (int k = 0; k < kCount / 2; ++k)
        {
            folded[k] = terms[2 * k] + terms[2 * k + 1] * x;
        }
        if constexpr (kCount % 2 == 1)
        {
            folded[kHalf - 1] = terms[kCount - 1];
        }
        return Fold<kHalf>(folded, x * x);
    }
}

template <int kCount> RUVO_LANES_INLINE Doubles Polynomial(const SeriesTable<kCount>& c, Doubles x)
{
    Doubles terms[kCount];
#pragma GCC unroll 32
    for (int k = 0; k < kCount; ++k)
    {
        terms[k] = Splat(c[k]);
    }
    return Fold<kCount>(terms, x);
}

// The natural logarithm of positive normal x: the exponent and a mantissa m
// in [sqrt(1/2), sqrt(2)), ln m from the series of 2 atanh((m - 1) / (m + 1)),
// whose first kTerms terms in s^2 <= 0.0295 leave out less than
// 0.0295^kTerms / (2 kTerms + 1) of it: ten terms a few ulps, five 2e-9.
template <int kTerms = 10> RUVO_LANES_INLINE Doubles Log(Doubles x)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2 with its low bits clear
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr SeriesTable<kTerms> kAtanhSeries = OddReciprocals<kTerms>(1.0);
    DMask bits;
    std::memcpy(&bits, &x, sizeof x);
    DMask exponent = ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffL) | 0x3ff0000000000000L;
    Doubles m;
    std::memcpy(&m, &bits, sizeof m);
    const DMask high = m > 1.4142135623730951;
    m = Select(high, m * 0.5, m);
    exponent -= high;
    const Doubles s = (m - 1.0) / (m + 1.0);
    const Doubles series = Polynomial(kAtanhSeries, s * s);
    const Doubles e = __builtin_convertvector(exponent, Doubles);
    return e * kLn2Hi + (e * kLn2Lo + (2.0 * s) * series);
}

// e^t for |t| below a few hundred: t = k ln 2 + r with |r| <= ln 2 / 2, e^r
// from the first kTerms terms of its Taylor series, 2^k put in the
// exponent. The rest of the series is below 0.347^kTerms / kTerms!: with
// fourteen terms 1e-17, with nine 2e-10.
template <int kTerms = 14> RUVO_LANES_INLINE Doubles Exp(Doubles t)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr SeriesTable<kTerms> kExpSeries = InverseFactorials<kTerms>();
    const Doubles shifter = Splat(6755399441055744.0); // 1.5 * 2^52: adding it rounds to a whole number
    const Doubles k = (t * 1.4426950408889634 + shifter) - shifter;
    const Doubles r = (t - k * kLn2Hi) - k * kLn2Lo;
    const Doubles series = Polynomial(kExpSeries, r);
    DMask bits = (__builtin_convertvector(k, DMask) + 1023) << 52;
    Doubles scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return series * scale;
}

// x^y for x in [1e-6, 1e6] and y of a few units, within about 1e-14 of the
// true power (the library's is within an ulp of it).
RUVO_LANES_INLINE Doubles Pow(Doubles x, double y)
{
    return Exp(y * Log(x));
}

// The same power from shorter series, within about 1e-8 of it and at a
// little more than half the cost: enough wherever friction barely moves a
// flux, which is nearly everywhere but the shallowest water.
RUVO_LANES_INLINE Doubles QuickPow(Doubles x, double y)
{
    return Exp<9>(y * Log<5>(x));
}

// The mean of four floats, summed in double in the order given.
RUVO_LANES_INLINE Doubles Mean4(Floats a, Floats b, Floats c, Floats e)
{
    return (Wide(a) + Wide(b) + Wide(c) + Wide(e)) * 0.25;
}
} // namespace RuvoMorvikLanes
