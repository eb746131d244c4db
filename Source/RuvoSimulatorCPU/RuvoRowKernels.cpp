/*
 * Computes the new fluxes and water levels of one grid row through five kernels, each built for
 * several instruction sets and picked through a table of function pointers. A public call reads
 * the active path, takes that path's entry and runs a shared template inlined for its lane width.
 * FullFluxes without given row terms first fills them chunk by chunk with TermsRow, then calls the
 * overload that takes them; the linear variant returns to it for the spans where cells advect. The
 * active path is the only state that changes between calls, shared by all threads and set at first
 * use or by ForceCodePath.
 */
#include "RuvoRowKernels.h"

#include "RuvoSchemeLanes.h"

#include <algorithm>
#include <atomic>

namespace RuvoRowKernels
{
namespace
{
// The grids of a row's stencil with the face depths of rows y - 1 to y + 1
// taken from the ones computed for the row, as the lanes take them: a view
// of rows copied around an edge row has other faces below it than the grid.
struct CachedFacesView : RuvoScheme::View<false>
{
    // Borrowed, so the row terms must outlive the view; here both last for one kernel call.
    const RuvoScheme::RowTermRows* terms;
    // The centre row of the terms: a formula's row y + d becomes offset d, and only -1, 0 and 1
    // have values.
    int y;
};

// Found by the formulas' calls for this view in place of the computing ones.
inline float FaceDepthX(const CachedFacesView& v, int x, int y)
{
    // Both this overload and the template in RuvoScheme match the call exactly, and C++ then
    // prefers the one that is not a template. Taking the parameter as the base view type would
    // lose that tie, and the formulas would compute the faces from the grid again.
    return v.terms->At(RuvoScheme::kFaceX, y - v.y, x);
}

inline float FaceDepthY(const CachedFacesView& v, int x, int y)
{
    return v.terms->At(RuvoScheme::kFaceY, y - v.y, x);
}

// The scalar formulas cell by cell; V the view whose face depths they read.
template <bool PerCellFriction, class V>
RUVO_LANES_INLINE void ScalarFluxes(const V& cells, const float* friction,
                                    const RuvoScheme::LinearSettings& s, const RuvoScheme::Constants& k,
                                    const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                    float* __restrict fluxXOut, float* __restrict fluxYOut)
{
    for (int x = xBegin; x < xEnd; ++x)
    {
        // The cell's own depth alone decides about walls and friction, even though each flux lies
        // on a face shared with a neighbour.
        const float h = cells.H(x, y);
        if (h < s.wallDepth)
        {
            fluxXOut[x] = 0.0f;
            fluxYOut[x] = 0.0f;
            continue;
        }
        // The array is read only in the per-cell variant, so friction may be null in the other.
        const float coefficient = PerCellFriction ? friction[x] : s.frictionConstant;
        // A coefficient of 0 makes FrictionFactor return 0 before its root and power, for any
        // finite speed.
        const float n = h < s.frictionOmitDepth ? coefficient : 0.0f;
        fluxXOut[x] = RuvoScheme::MomentumX(cells, k, r, x, y, n);
        fluxYOut[x] = RuvoScheme::MomentumY(cells, k, r, x, y, n);
    }
}

// The cells of a lane block, seen from its first cell at column `at` of row
// y: every neighbour then lies a constant offset away, in the loads'
// addresses, instead of each index being computed apart.
template <bool PerCellFriction, int W> struct LaneBlock
{
    using L = RuvoLanes::Lanes<W>;
    // Declared ahead of h because members are built in this order and h is read through the lanes;
    // swapping the two would read an unset view.
    typename L::View lanes;
    typename L::Floats h;
    typename L::Floats n; // friction coefficients
    typename L::Mask wall;

    RUVO_LANES_INLINE LaneBlock(const RuvoScheme::View<false>& cells, const float* friction,
                                const RuvoScheme::LinearSettings& s, int y, int at)
        : lanes(At(cells, y, at)), h(lanes.H(0, 0))
    {
        const typename L::Floats coefficient =
            PerCellFriction ? L::Load(friction + at) : L::Splat(s.frictionConstant);
        // Deep water feels no bottom.
        n = L::Select(h < s.frictionOmitDepth, coefficient, 0.0f);
        wall = h < s.wallDepth;
    }

    RUVO_LANES_INLINE void Store(float* fluxXOut, float* fluxYOut, int at, typename L::Floats m,
                                 typename L::Floats nn) const
    {
        // The lanes computed a momentum for wall cells too. It is dropped here, which gives the
        // zeros that the scalar loop writes before skipping such a cell.
        L::Store(fluxXOut + at, L::Select(wall, 0.0f, m));
        L::Store(fluxYOut + at, L::Select(wall, 0.0f, nn));
    }

    static RUVO_LANES_INLINE typename L::View At(const RuvoScheme::View<false>& cells, int y, int at)
    {
        // Widened before multiplying, so that the offset of a cell in a large grid is not limited
        // to the range of int.
        const std::ptrdiff_t cell = std::ptrdiff_t(y) * cells.nx + at;
        return typename L::View{cells.eta + cell,     cells.fluxX + cell, cells.fluxY + cell,
                                cells.etaNext + cell, cells.depth + cell, cells.nx};
    }
};

// W lanes at a time, then the scalar formulas for the rest of the row; W 0
// for the scalar formulas throughout.
template <bool PerCellFriction, bool Coriolis, int W>
RUVO_LANES_INLINE void FullFluxesOf(const RowGrids& g, const RuvoScheme::Constants& k,
                                    const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                    const RuvoScheme::RowTermRows& terms, float* __restrict fluxXOut,
                                    float* __restrict fluxYOut)
{
    const RuvoScheme::View<false> cells = g.view;
    const RuvoScheme::LinearSettings s = g.settings;
    const float* friction = PerCellFriction ? g.friction + y * cells.nx : nullptr;
    int x = xBegin;
    if constexpr (W > 0)
    {
        using L = RuvoLanes::Lanes<W>;
        // Fetching goes by cache lines, not by blocks. With 16 floats in a line and blocks 8 apart
        // from column 2, the blocks at 2 and 18 fetch and the one at 10 does not.
        int fetchFrom = xBegin;
        // Lanes take all of the range or none of it: the width test is the same for each block,
        // and a range narrower than W must stay with the scalar formulas, as a full block would
        // write outside it.
        for (int at = xBegin; xEnd - xBegin >= W && at < xEnd; at = L::NextBlock(at, xEnd))
        {
            if (at >= fetchFrom)
            {
                g.ahead.Fetch(fetchFrom);
                fetchFrom += RuvoScheme::RowAhead::kLine;
            }
            const LaneBlock<PerCellFriction, W> b(cells, friction, s, y, at);
            RuvoScheme::RowTermRows block = terms;
            // The block's formulas count columns from 0 at column `at`, so the origin moves by the
            // same amount. With origin 8 and `at` 18 it becomes -10, and column 0 then reads index
            // 10, where column 18 was stored.
            block.origin -= at;
            const typename L::Floats m = L::template MomentumX<Coriolis>(b.lanes, block, k, r, 0, 0, b.n);
            const typename L::Floats nn = L::template MomentumY<Coriolis>(b.lanes, block, k, r, 0, 0, b.n);
            b.Store(fluxXOut, fluxYOut, at, m, nn);
            // Relies on NextBlock leading the blocks over the whole range. The scalar call below
            // then gets an empty range; it has work only when no block was run.
            x = xEnd;
        }
    }
    const CachedFacesView faced{cells, &terms, y};
    ScalarFluxes<PerCellFriction>(faced, friction, s, k, r, y, x, xEnd, fluxXOut, fluxYOut);
}

// Whether a cell of [xBegin, xEnd) of row y is shallow enough for advection.
inline bool AnyAdvects(const RuvoScheme::View<false>& cells, const RuvoScheme::Constants& k, int y,
                       int xBegin, int xEnd)
{
    // Tests the cell's own depth with the same strict comparison as the momentum formulas: a cell
    // exactly at the threshold does not advect. This tells the whole story only in a linear
    // domain, since otherwise the formulas advect at any depth.
    const float* h = cells.depth + std::ptrdiff_t(y) * cells.nx;
    bool any = false;
    for (int x = xBegin; x < xEnd; ++x)
    {
        // Gathered without leaving early, which keeps the loop free of branches.
        any |= h[x] < k.depthThreshold;
    }
    return any;
}

// FullFluxes of a linear domain without Coriolis, with the same bits: blocks
// of lanes where no cell advects take the lanes without advection; the other
// blocks, in spans that one chunk of row terms covers, take FullFluxes. A
// range narrower than a block takes the scalar formulas as FullFluxes does,
// and without row terms where nothing advects.
template <bool PerCellFriction, int W>
RUVO_LANES_INLINE void LinearFullFluxesOf(const RowGrids& g, const RuvoScheme::Constants& k,
                                          const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                          float* __restrict fluxXOut, float* __restrict fluxYOut)
{
    const RuvoScheme::View<false> cells = g.view;
    const float* friction = PerCellFriction ? g.friction + y * cells.nx : nullptr;
    if (W == 0 || xEnd - xBegin < W)
    {
        if (AnyAdvects(cells, k, y, xBegin, xEnd))
        {
            // This overload builds the row terms itself and goes through the kernel table again,
            // so a single advecting cell sends the whole narrow range there.
            FullFluxes(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
            return;
        }
        // The plain view is enough here: the formulas ask for face depths only inside their
        // advection part, which no cell of this range enters.
        ScalarFluxes<PerCellFriction>(cells, friction, g.settings, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
        return;
    }
    if constexpr (W > 0)
    {
        using L = RuvoLanes::Lanes<W>;
        // The same 257 columns as a chunk in FullFluxes, so that a span needs one set of row terms
        // and is not cut into a second, narrow piece.
        constexpr int kSpan = RuvoScheme::kTermColumns - 3;
        const float* h = cells.depth + std::ptrdiff_t(y) * cells.nx;
        // One shallow lane is enough to send the block to FullFluxes. The deep cells beside it
        // lose only time, as the full formulas test each cell's depth again.
        auto advects = [&](int at) { return L::Any(L::Load(h + at) < k.depthThreshold); };
        for (int at = xBegin; at < xEnd;)
        {
            if (!advects(at))
            {
                // No row terms are passed on this way, which is where the saving comes from.
                const LaneBlock<PerCellFriction, W> b(cells, friction, g.settings, y, at);
                typename L::Floats m;
                typename L::Floats nn;
                L::LinearMomentum(b.lanes, k, r, b.n, m, nn);
                b.Store(fluxXOut, fluxYOut, at, m, nn);
                at = L::NextBlock(at, xEnd);
                continue;
            }
            // A span at least a block wide: FullFluxes takes it in lanes.
            const int spanBegin = at;
            int spanEnd = at + W;
            // Moves on before testing, so `at` ends on the first block outside the span and the
            // outer loop continues there. With blocks 8 apart from column 0, the block at 248
            // still fits (256 <= 257) and the one at 256 starts a new span.
            for (at = L::NextBlock(at, xEnd); at < xEnd && at + W - spanBegin <= kSpan && advects(at);
                 at = L::NextBlock(at, xEnd))
            {
                // Taken from the block's own start instead of adding W, so the end stays right
                // even if a block overlaps the one before it.
                spanEnd = at + W;
            }
            FullFluxes(g, k, r, y, spanBegin, spanEnd, fluxXOut, fluxYOut);
        }
    }
}

// Turns the two run-time choices, per-cell friction and Coriolis, into template arguments once per
// call, so that the loops over the cells do not test them.
template <int W>
RUVO_LANES_INLINE void FullFluxesAny(const RowGrids& g, const RuvoScheme::Constants& k,
                                     const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                     const RuvoScheme::RowTermRows& terms, float* fluxXOut, float* fluxYOut)
{
    const bool perCell = g.friction != nullptr;
    if (k.coriolis)
    {
        perCell ? FullFluxesOf<true, true, W>(g, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut)
                : FullFluxesOf<false, true, W>(g, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut);
    }
    else
    {
        perCell ? FullFluxesOf<true, false, W>(g, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut)
                : FullFluxesOf<false, false, W>(g, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut);
    }
}

// Only friction is left to choose: the lanes without advection are given no Coriolis switch, so
// the caller has to keep such domains away.
template <int W>
RUVO_LANES_INLINE void LinearFullFluxesAny(const RowGrids& g, const RuvoScheme::Constants& k,
                                           const RuvoScheme::Row& r, int y, int xBegin, int xEnd,
                                           float* fluxXOut, float* fluxYOut)
{
    g.friction != nullptr ? LinearFullFluxesOf<true, W>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut)
                          : LinearFullFluxesOf<false, W>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
}

template <int W>
RUVO_LANES_INLINE bool TermsRowAny(const RuvoScheme::View<false>& view, int j, int faceRow, float c,
                                   int xBegin, int xEnd, float* out, int origin)
{
    // Decided at compile time, so that lanes of width 0 are never instantiated.
    if constexpr (W > 0)
    {
        return RuvoLanes::Lanes<W>::TermsRow(view, j, faceRow, c, xBegin, xEnd, out, origin);
    }
    else
    {
        return RuvoLanes::TermsRow(view, j, faceRow, c, xBegin, xEnd, out, origin);
    }
}

// Takes no width, because the loop it calls is plain code that the compiler vectorises. It has to
// be inlined into a kernel to be built for that kernel's instruction set.
RUVO_LANES_INLINE bool LinearFluxesAny(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,
                                       const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s,
                                       int xBegin, int xEnd, float* fluxXOut, float* fluxYOut, int* done)
{
    if (in.friction != nullptr)
    {
        return RuvoScheme::LinearFluxes<true>(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
    }
    return RuvoScheme::LinearFluxes<false>(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
}

// The restrict qualifiers promise that `out` overlaps no input row, so levels cannot be updated in
// place.
RUVO_LANES_INLINE void InteriorLevelsAny(const float* __restrict e, const float* __restrict h,
                                         const float* __restrict m, const float* __restrict n,
                                         const float* __restrict nBelow, const RuvoScheme::Row& r, int begin,
                                         int end, float* __restrict out)
{
    for (int x = begin; x < end; ++x)
    {
        // Reads m one column to the left, so `begin` must be at least 1 when the pointers start at
        // column 0. The row below is needed for N only.
        out[x] = RuvoScheme::InteriorLevel(e[x], h[x], m[x], m[x - 1], n[x], nBelow[x], r);
    }
}

// One set of the kernels per instruction set, with a lane width its
// registers hold whole. (AVX-512 keeps eight lanes: on sixteen the compiler
// builds the lanes' comparisons and selects one lane at a time.) No path
// contracts a * b + c (the library is built without contraction), so FMA
// changes no result.
#define RUVO_ROW_KERNELS(SUFFIX, TARGET, WIDTH)                                                              \
    TARGET void FullFluxes##SUFFIX(const RowGrids& g, const RuvoScheme::Constants& k,                        \
                                   const RuvoScheme::Row& r, int y, int xBegin, int xEnd,                    \
                                   const RuvoScheme::RowTermRows& terms, float* fluxXOut, float* fluxYOut)   \
    {                                                                                                        \
        FullFluxesAny<WIDTH>(g, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut);                           \
    }                                                                                                        \
    TARGET void LinearFullFluxes##SUFFIX(const RowGrids& g, const RuvoScheme::Constants& k,                  \
                                         const RuvoScheme::Row& r, int y, int xBegin, int xEnd,              \
                                         float* fluxXOut, float* fluxYOut)                                   \
    {                                                                                                        \
        LinearFullFluxesAny<WIDTH>(g, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);                            \
    }                                                                                                        \
    TARGET bool TermsRow##SUFFIX(const RuvoScheme::View<false>& view, int j, int faceRow, float c,           \
                                 int xBegin, int xEnd, float* out, int origin)                               \
    {                                                                                                        \
        return TermsRowAny<WIDTH>(view, j, faceRow, c, xBegin, xEnd, out, origin);                           \
    }                                                                                                        \
    TARGET bool LinearFluxes##SUFFIX(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,  \
                                     const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s,          \
                                     int xBegin, int xEnd, float* fluxXOut, float* fluxYOut, int* done)      \
    {                                                                                                        \
        return LinearFluxesAny(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);                         \
    }                                                                                                        \
    TARGET void InteriorLevels##SUFFIX(const float* e, const float* h, const float* m, const float* n,       \
                                       const float* nBelow, const RuvoScheme::Row& r, int begin, int end,    \
                                       float* out)                                                           \
    {                                                                                                        \
        InteriorLevelsAny(e, h, m, n, nBelow, r, begin, end, out);                                           \
    }

// Four floats fill an SSE register. The empty target leaves these functions to the build's own
// flags, so they need no test of the processor.
RUVO_ROW_KERNELS(Baseline, , 4)
RUVO_ROW_KERNELS(Avx2, __attribute__((target("avx2,fma"))), 8)
// Processors with these parts of AVX-512 fetch lines for writing too: a row
// fetched ahead for its stores is then this core's own before they come.
RUVO_ROW_KERNELS(Avx512, __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prfchw"))), 8)
// The formulas cell by cell where a row has them; its other loops are exact
// in lanes already.
RUVO_ROW_KERNELS(Scalar, , 0)
#undef RUVO_ROW_KERNELS

struct Kernels
{
    // The types come from the baseline set, so a kernel whose signature differs in another set
    // does not compile. The five types differ from each other, so entries listed in the wrong
    // order are rejected too.
    decltype(&FullFluxesBaseline) fullFluxes;
    decltype(&LinearFullFluxesBaseline) linearFullFluxes;
    decltype(&TermsRowBaseline) termsRow;
    decltype(&LinearFluxesBaseline) linearFluxes;
    decltype(&InteriorLevelsBaseline) interiorLevels;
};

#define RUVO_KERNELS_OF(SUFFIX)                                                                              \
    Kernels                                                                                                  \
    {                                                                                                        \
        FullFluxes##SUFFIX, LinearFullFluxes##SUFFIX, TermsRow##SUFFIX, LinearFluxes##SUFFIX,                \
            InteriorLevels##SUFFIX                                                                           \
    }
// In the order of CodePath.
constexpr Kernels kKernels[] = {RUVO_KERNELS_OF(Baseline), RUVO_KERNELS_OF(Avx2), RUVO_KERNELS_OF(Avx512),
                                RUVO_KERNELS_OF(Scalar)};
#undef RUVO_KERNELS_OF

// Must keep pace with the target strings above: an instruction set added to one of them needs its
// test here, or the program could stop on an illegal instruction.
bool Runs(CodePath path)
{
    switch (path)
    {
    case CodePath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("prfchw");
    case CodePath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case CodePath::Baseline:
    case CodePath::Scalar:
        return true;
    }
    // Reached only by a value outside the enumeration. ForceCodePath then refuses it, and it never
    // becomes an index into the table.
    return false;
}

CodePath Detect()
{
    // Matters when the first call comes from a static initialiser that runs before the runtime has
    // filled in the processor's features; repeating it does no harm.
    __builtin_cpu_init();
    // Widest first, as the first path that runs is taken. Scalar is not a candidate and becomes
    // active only when forced.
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
    // Made at the first call, by one thread even if several arrive together, so it is also ready
    // for static initialisers elsewhere.
    static std::atomic<CodePath> active{Detect()};
    return active;
}

const Kernels& ActiveKernels()
{
    // The enumerator's value is the index: Avx512 is 2 and takes the third entry. A new path needs
    // its place in both lists.
    return kKernels[static_cast<int>(ActiveCodePath())];
}
} // namespace

// The names are literals, so the caller frees nothing, and a value outside the enumeration gives
// "?" instead of null.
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
    // Kept apart from the active path, so it still names the processor's best after another path
    // was forced; forcing this one restores the default.
    static const CodePath best = Detect();
    return best;
}

CodePath ActiveCodePath()
{
    // Relaxed order is enough, because the value publishes no other data: the kernel table is
    // constant.
    return Active().load(std::memory_order_relaxed);
}

bool ForceCodePath(CodePath path)
{
    // Tested before the store, so the active path is never one that the processor failed, not even
    // briefly.
    if (!Runs(path))
    {
        return false;
    }
    // Holds for the whole process. Each kernel call reads the path anew, so a thread in the middle
    // of a step changes over at its next call.
    Active().store(path, std::memory_order_relaxed);
    return true;
}

void FullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                int xBegin, int xEnd, const RuvoScheme::RowTermRows& terms, float* fluxXOut, float* fluxYOut)
{
    ActiveKernels().fullFluxes(grids, k, r, y, xBegin, xEnd, terms, fluxXOut, fluxYOut);
}

void FullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                int xBegin, int xEnd, float* fluxXOut, float* fluxYOut)
{
    // Columns x0 - 2 to x1 of each row: the momentum reads M's quads from
    // two columns left of the chunk, the other terms from one.
    constexpr int kChunk = RuvoScheme::kTermColumns - 3;
    // About 25 kB of stack, left unset. TermsRow fills what the formulas read; in column x0 - 2
    // that is M's quads alone.
    float rows[3][RuvoScheme::kRowTerms * RuvoScheme::kTermColumns];
    // Each row's terms carry that row's own cosine factor, as a quotient stored for row y - 1
    // serves row y as its upwind term.
    const float factors[3] = {r.cBelow, r.c, r.cAbove};
    // For columns 2 to 600 the chunks are [2, 259), [259, 516) and [516, 600). The first needs
    // terms at columns 0 to 259, exactly the 260 there is room for.
    for (int x0 = xBegin; x0 < xEnd; x0 += kChunk)
    {
        const int x1 = std::min(x0 + kChunk, xEnd);
        bool ordered = true;
        for (int j = 0; j < 3; ++j)
        {
            const int row = y - 1 + j;
            // `&=` still makes the call when `ordered` is already false, where `&&` would skip it
            // and leave a row of terms unset. With y and lowestFaceRow both 2, row 1 takes its
            // faces from row 2 but everything else from itself.
            ordered &= TermsRow(grids.view, row, std::max(row, grids.lowestFaceRow), factors[j], x0 - 1,
                                x1 + 1, rows[j], x0 - 2);
        }
        // Points into the local rows, so it is valid only for the call that follows.
        const RuvoScheme::RowTermRows terms{{rows[0], rows[1], rows[2]}, x0 - 2, ordered};
        FullFluxes(grids, k, r, y, x0, x1, terms, fluxXOut, fluxYOut);
    }
}

void LinearFullFluxes(const RowGrids& grids, const RuvoScheme::Constants& k, const RuvoScheme::Row& r, int y,
                      int xBegin, int xEnd, float* fluxXOut, float* fluxYOut)
{
    // The linear kernel may call FullFluxes in turn, which looks up the table again for its terms
    // and its fluxes.
    ActiveKernels().linearFullFluxes(grids, k, r, y, xBegin, xEnd, fluxXOut, fluxYOut);
}

bool TermsRow(const RuvoScheme::View<false>& view, int j, int faceRow, float c, int xBegin, int xEnd,
              float* out, int origin)
{
    return ActiveKernels().termsRow(view, j, faceRow, c, xBegin, xEnd, out, origin);
}

bool LinearFluxes(const RuvoScheme::LinearRowInputs& in, const RuvoScheme::Constants& k,
                  const RuvoScheme::Row& r, const RuvoScheme::LinearSettings& s, int xBegin, int xEnd,
                  float* fluxXOut, float* fluxYOut, int* done)
{
    // The flags in `done` count from xBegin, so it needs xEnd - xBegin entries. Fluxes are written
    // for unfinished cells as well, and when the result is false the caller must replace those
    // whose flag is 0.
    return ActiveKernels().linearFluxes(in, k, r, s, xBegin, xEnd, fluxXOut, fluxYOut, done);
}

void InteriorLevels(const float* e, const float* h, const float* m, const float* n, const float* nBelow,
                    const RuvoScheme::Row& r, int begin, int end, float* out)
{
    // For interior cells only: the formula has no edge rule and reads its left and lower
    // neighbours directly. An empty range writes nothing.
    ActiveKernels().interiorLevels(e, h, m, n, nBelow, r, begin, end, out);
}
} // namespace RuvoRowKernels
