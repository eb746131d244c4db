#include "RuvoRowKernels.h"

#include "RuvoSchemeLanes.h"

#include <atomic>

namespace RuvoRowKernels
{
namespace
{
using RuvoLanes::Floats;
using RuvoLanes::kWidth;
using RuvoLanes::Mask;

template <bool PerCellFriction, bool Coriolis, bool Lanes>
RUVO_LANES_INLINE void FullFluxesOf(const RowGrids& g, const RuvoScheme::Constants& k,
                                    const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                    float* __restrict fluxXOut, float* __restrict fluxYOut)
{
    const RuvoScheme::View<false> cells = g.view;
    const RuvoLanes::View lanes{cells.eta, cells.fluxX, cells.fluxY, cells.etaNext, cells.depth, cells.nx};
    const RuvoScheme::LinearSettings s = g.settings;
    const float* friction = PerCellFriction ? g.friction + y * cells.nx : nullptr;
    int x = xBegin;
    for (; Lanes && x + kWidth <= xEnd; x += kWidth)
    {
        const Floats h = lanes.H(x, y);
        const Floats coefficient =
            PerCellFriction ? RuvoLanes::Load(friction + x) : RuvoLanes::Splat(s.frictionConstant);
        // Deep water feels no bottom.
        const Floats n = RuvoLanes::Select(h < s.frictionOmitDepth, coefficient, 0.0f);
        const Mask wall = h < s.wallDepth;
        const Floats m = RuvoLanes::MomentumX<Coriolis>(lanes, k, r, x, y, n);
        const Floats nn = RuvoLanes::MomentumY<Coriolis>(lanes, k, r, x, y, n);
        RuvoLanes::Store(fluxXOut + x, RuvoLanes::Select(wall, 0.0f, m));
        RuvoLanes::Store(fluxYOut + x, RuvoLanes::Select(wall, 0.0f, nn));
    }
    for (; x < xEnd; ++x)
    {
        const float h = cells.H(x, y);
        if (h < s.wallDepth)
        {
            fluxXOut[x] = 0.0f;
            fluxYOut[x] = 0.0f;
            continue;
        }
        const float coefficient = PerCellFriction ? friction[x] : s.frictionConstant;
        const float n = h < s.frictionOmitDepth ? coefficient : 0.0f;
        fluxXOut[x] = RuvoScheme::MomentumX(cells, k, r, x, y, n);
        fluxYOut[x] = RuvoScheme::MomentumY(cells, k, r, x, y, n);
    }
}

template <bool Lanes = true>
RUVO_LANES_INLINE void FullFluxesAny(const RowGrids& g, const RuvoScheme::Constants& k,
                                     const RuvoScheme::Row& r, int y, int xBegin, int xEnd, float* fluxXOut,
                                     float* fluxYOut)
{
    const bool perCell = g.friction != nullptr;
    if (k.coriolis)
    {
        perCell ? FullFluxesOf<true, true, Lanes>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut)
                : FullFluxesOf<false, true, Lanes>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    }
    else
    {
        perCell ? FullFluxesOf<true, false, Lanes>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut)
                : FullFluxesOf<false, false, Lanes>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    }
}

RUVO_LANES_INLINE void LinearFluxesAny(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,
                                       const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s,
                                       int xBegin, int xEnd, float* fluxXOut, float* fluxYOut,
                                       unsigned char* done)
{
    if (in.friction != nullptr)
    {
        RuvoScheme::LinearFluxes<true>(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    }
    else
    {
        RuvoScheme::LinearFluxes<false>(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    }
}

RUVO_LANES_INLINE void InteriorLevelsAny(const float* __restrict e, const float* __restrict h,
                                         const float* __restrict m, const float* __restrict n,
                                         const float* __restrict nBelow, const RuvoScheme::Row& r, int begin,
                                         int end, float* __restrict out)
{
    for (int x = begin; x < end; ++x)
    {
        out[x] = RuvoScheme::InteriorLevel(e[x], h[x], m[x], m[x - 1], n[x], nBelow[x], r);
    }
}

// One set of the kernels per instruction set. No path contracts a * b + c
// (the library is built without contraction), so FMA changes no result.
#define RUVO_ROW_KERNELS(SUFFIX, TARGET)                                                                     \
    TARGET void FullFluxes##SUFFIX(const RowGrids& g, const RuvoScheme::Constants& k,                        \
                                   const RuvoScheme::Row& r, int y, int xBegin, int xEnd, float* fluxXOut,   \
                                   float* fluxYOut)                                                          \
    {                                                                                                        \
        FullFluxesAny(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);                                         \
    }                                                                                                        \
    TARGET void LinearFluxes##SUFFIX(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,  \
                                     const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s,          \
                                     int xBegin, int xEnd, float* fluxXOut, float* fluxYOut,                 \
                                     unsigned char* done)                                                    \
    {                                                                                                        \
        LinearFluxesAny(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);                                \
    }                                                                                                        \
    TARGET void InteriorLevels##SUFFIX(const float* e, const float* h, const float* m, const float* n,       \
                                       const float* nBelow, const RuvoScheme::Row& r, int begin, int end,    \
                                       float* out)                                                           \
    {                                                                                                        \
        InteriorLevelsAny(e, h, m, n, nBelow, r, begin, end, out);                                           \
    }

RUVO_ROW_KERNELS(Baseline, )
RUVO_ROW_KERNELS(Avx2, __attribute__((target("avx2,fma"))))
RUVO_ROW_KERNELS(Avx512, __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"))))
#undef RUVO_ROW_KERNELS

bool Runs(CodePath path)
{
    switch (path)
    {
    case CodePath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    case CodePath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case CodePath::Baseline:
    case CodePath::Scalar:
        return true;
    }
    return false;
}

CodePath Detect()
{
    __builtin_cpu_init();
    for (const CodePath path : {CodePath::Avx512, CodePath::Avx2})
    {
        if (Runs(path))
        {
            return path;
        }
    }
    return CodePath::Baseline;
}

std::atomic<CodePath>& Active()
{
    static std::atomic<CodePath> active{Detect()};
    return active;
}
} // namespace

const char* CodePathName(CodePath path)
{
    switch (path)
    {
    case CodePath::Avx512:
        return "AVX-512";
    case CodePath::Avx2:
        return "AVX2";
    case CodePath::Baseline:
        return "SSE2";
    case CodePath::Scalar:
        return "scalar";
    }
    return "?";
}

CodePath BestCodePath()
{
    static const CodePath best = Detect();
    return best;
}

CodePath ActiveCodePath()
{
    return Active().load(std::memory_order_relaxed);
}

bool ForceCodePath(CodePath path)
{
    if (!Runs(path))
    {
        return false;
    }
    Active().store(path, std::memory_order_relaxed);
    return true;
}

void FullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                int xBegin, int xEnd, float* fluxXOut, float* fluxYOut)
{
    switch (ActiveCodePath())
    {
    case CodePath::Avx512:
        return FullFluxesAvx512(grids, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    case CodePath::Avx2:
        return FullFluxesAvx2(grids, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    case CodePath::Baseline:
        return FullFluxesBaseline(grids, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    case CodePath::Scalar:
        return FullFluxesAny<false>(grids, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
    }
}

void LinearFluxes(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,
                  const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s, int xBegin, int xEnd,
                  float* fluxXOut, float* fluxYOut, unsigned char* done)
{
    switch (ActiveCodePath())
    {
    case CodePath::Avx512:
        return LinearFluxesAvx512(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    case CodePath::Avx2:
        return LinearFluxesAvx2(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    case CodePath::Baseline:
    case CodePath::Scalar:
        return LinearFluxesBaseline(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    }
}

void InteriorLevels(const float* e, const float* h, const float* m, const float* n, const float* nBelow,
                    const RuvoScheme::Row& r, int begin, int end, float* out)
{
    switch (ActiveCodePath())
    {
    case CodePath::Avx512:
        return InteriorLevelsAvx512(e, h, m, n, nBelow, r, begin, end, out);
    case CodePath::Avx2:
        return InteriorLevelsAvx2(e, h, m, n, nBelow, r, begin, end, out);
    case CodePath::Baseline:
    case CodePath::Scalar:
        return InteriorLevelsBaseline(e, h, m, n, nBelow, r, begin, end, out);
    }
}
} // namespace RuvoRowKernels
