#include "RuvoMorvikNesting.h"

#include "RuvoMorvikRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace RuvoMorvik
{
namespace
{
// A child that reaches beyond its parent would make the exchange read or
// write outside the parent's grids: such indices are held to the parent's
// cells and margins.
int ClampIndex(int v, int n)
{
    return std::min(std::max(v, 0), n + 2);
}

// A child's corner is taken to lie on a parent node when it is this close to
// one, in parent cells: grid files carry their bounds with a few decimals.
constexpr double kNodeTolerance = 1e-3;

// Parent nodes lie one cell, extent / (n - 1), apart. A corner within the
// tolerance of a node is put on it, so that rounding of the bounds cannot move
// the footprint's first cell below it.
double CornerInParentCells(double childMin, double parentMin, double parentMax, int parentN)
{
    const double extent = std::fabs(parentMax - parentMin);
    if (!(extent > 0.0) || parentN < 2)
    {
        return 0.0;
    }
    const double cells = std::fabs(childMin - parentMin) * (parentN - 1) / extent;
    const double node = std::round(cells);
    return std::fabs(cells - node) <= kNodeTolerance ? node : cells;
}

double CellSize(double min, double max, int n)
{
    return n > 1 ? std::fabs(max - min) / (n - 1) : 0.0;
}

// Why the child cannot be nested along one axis, or empty.
std::string AxisNestingFault(const char* axis, double parentMin, double parentMax, int parentN,
                             double childMin, double childMax, int childN)
{
    const double parentCell = CellSize(parentMin, parentMax, parentN);
    const double childCell = CellSize(childMin, childMax, childN);
    char text[200];
    if (!(childCell > 0.0) || std::fabs(parentCell / childCell - 3.0) > 3.0 * kNodeTolerance)
    {
        std::snprintf(text, sizeof text,
                      "its cells along %s are 1/%.4g of its parent's, and this engine nests only cells of a "
                      "third of their parent's",
                      axis, childCell > 0.0 ? parentCell / childCell : 0.0);
        return text;
    }
    const double low = (childMin - parentMin) / parentCell;
    const double high = (childMax - parentMin) / parentCell;
    if (low < -kNodeTolerance || high > (parentN - 1) + kNodeTolerance)
    {
        std::snprintf(text, sizeof text, "it reaches beyond its parent along %s", axis);
        return text;
    }
    // A first node between two parent nodes is served too: the exchange
    // takes the nearest parent node for it, which shifts the child by at most
    // half a parent cell.
    return {};
}

// Child node m lies at parent cell c0 + (m - 1) / 3 (the mapping of the
// source interpolation). The child's far flux face n - 2 (between its nodes
// n - 2 and n - 1) therefore lies on the parent face this many cells from
// c0; for a child of 3q + 1 nodes it is exactly the parent face q - 1.
int FarFace(int childN)
{
    return (childN - 3) / 3;
}

// Mean of (current + next) / 2 over the wet child cells of a group.
float GroupMean(const RuvoMorvikGrid& eta, const RuvoMorvikGrid& etaNext, const RuvoMorvikGrid& depth,
                int iFrom, int iTo, int jFrom, int jTo)
{
    float sum = 0.0f;
    int wet = 0;
    for (int i = iFrom; i <= iTo; ++i)
    {
        for (int j = jFrom; j <= jTo; ++j)
        {
            if (depth[i][j] > 0.0f)
            {
                sum += (eta[i][j] + etaNext[i][j]) / 2.0f;
                ++wet;
            }
        }
    }
    return wet > 5 ? sum / static_cast<float>(wet) : 0.0f;
}

// Value along a parent line at child index k of an edge that starts at
// parent cell `base`; `at(p)` reads the parent line.
template <typename At> float EdgeValue(int k, int base, int parentN, At at)
{
    const double u = (k + 1) / 3.0;
    const double r = RoundHalfUp(u);
    const int p = static_cast<int>(r) + base - 1;
    const double f = u - r;
    return static_cast<float>(static_cast<double>(at(ClampIndex(p, parentN))) * (1.0 - f) +
                              static_cast<double>(at(ClampIndex(p + 1, parentN))) * f);
}
} // namespace

std::string NestingFault(const RuvoMorvikDomain& parent, const RuvoMorvikDomain& child)
{
    const std::string x =
        AxisNestingFault("x", parent.xMin, parent.xMax, parent.nx, child.xMin, child.xMax, child.nx);
    return x.empty()
               ? AxisNestingFault("y", parent.yMin, parent.yMax, parent.ny, child.yMin, child.yMax, child.ny)
               : x;
}

RuvoNestPlacement PlaceChild(const RuvoMorvikDomain& parent, const RuvoMorvikDomain& child)
{
    RuvoNestPlacement place;
    place.parentNx = parent.nx;
    place.parentNy = parent.ny;
    place.childNx = child.nx;
    place.childNy = child.ny;
    place.ox = CornerInParentCells(child.xMin, parent.xMin, parent.xMax, parent.nx);
    place.oy = CornerInParentCells(child.yMin, parent.yMin, parent.yMax, parent.ny);
    place.c0 = static_cast<int>(RoundHalfUp(place.ox)) + 1;
    place.r0 = static_cast<int>(RoundHalfUp(place.oy)) + 1;
    place.i0 = static_cast<int>(std::floor(place.ox));
    place.j0 = static_cast<int>(std::floor(place.oy));
    place.iE = static_cast<int>(std::floor(child.nx / 3.0)) + place.i0 - 1;
    place.jE = static_cast<int>(std::floor(child.ny / 3.0)) + place.j0 - 1;
    return place;
}

void InterpolateSourceToChild(const RuvoMorvikGrid& P, RuvoMorvikGrid& C, const RuvoNestPlacement& place)
{
    const int pnx = place.parentNx;
    const int pny = place.parentNy;
    int r = place.r0;
    for (int jc = 1; jc <= place.childNy; ++jc)
    {
        double wr = 1.0;
        double wr1 = 0.0;
        if (jc % 3 == 2)
        {
            wr = 2.0 / 3.0;
            wr1 = 1.0 / 3.0;
        }
        else if (jc % 3 == 0)
        {
            wr = 1.0 / 3.0;
            wr1 = 2.0 / 3.0;
        }
        const int ra = ClampIndex(r, pny);
        const int rb = ClampIndex(r + 1, pny);
        int c = place.c0;
        for (int ic = 1; ic <= place.childNx; ++ic)
        {
            const int ca = ClampIndex(c, pnx);
            const int cb = ClampIndex(c + 1, pnx);
            const double p00 = P[ca][ra];
            const double p01 = P[ca][rb];
            const double p10 = P[cb][ra];
            const double p11 = P[cb][rb];
            double v = 0.0;
            switch (ic % 3)
            {
            case 1:
                v = p00 * wr + p01 * wr1;
                break;
            case 2:
                v = (p10 / 3 + 2 * p00 / 3) * wr + (p11 / 3 + 2 * p01 / 3) * wr1;
                break;
            default:
                v = (p00 / 3 + 2 * p10 / 3) * wr + (p01 / 3 + 2 * p11 / 3) * wr1;
                ++c;
                break;
            }
            C[ic][jc] = static_cast<float>(static_cast<double>(C[ic][jc]) + v);
        }
        if (jc % 3 == 0)
        {
            ++r;
        }
    }
}

void ParentToChildFluxes(const RuvoMorvikGrid& childDepth, RuvoMorvikGrid& childN, RuvoMorvikGrid& childM,
                         const RuvoMorvikGrid& parentM, const RuvoMorvikGrid& parentN,
                         const RuvoNestPlacement& place, int column)
{
    const int cnx = place.childNx;
    const int cny = place.childNy;
    const int pnx = place.parentNx;
    const int pny = place.parentNy;
    const auto setIfWet = [&childDepth](RuvoMorvikGrid& g, int i, int j, float v)
    {
        if (childDepth[i][j] > 0.0f)
        {
            g[i][j] = v;
        }
    };
    const int k = column;
    if (1 <= k && k <= cnx - 1)
    {
        const int bottom = ClampIndex(place.r0, pny);
        const int top = ClampIndex(FarFace(cny) + place.r0, pny);
        setIfWet(childN, k, 2, EdgeValue(k, place.c0, pnx, [&](int p) { return parentN[p][bottom]; }));
        setIfWet(childN, k, cny - 2, EdgeValue(k, place.c0, pnx, [&](int p) { return parentN[p][top]; }));
    }
    if (column == cnx - 2)
    {
        const int right = ClampIndex(FarFace(cnx) + place.c0, pnx);
        for (int r = 1; r <= cny - 2; ++r)
        {
            setIfWet(childM, cnx - 2, r,
                     EdgeValue(r, place.r0, pny, [&](int p) { return parentM[right][p]; }));
        }
    }
    if (column == 2)
    {
        const int left = ClampIndex(place.c0, pnx);
        for (int r = 1; r <= cny - 2; ++r)
        {
            setIfWet(childM, 2, r, EdgeValue(r, place.r0, pny, [&](int p) { return parentM[left][p]; }));
        }
    }
}

void ParentToChildFluxes(const RuvoMorvikGrid& childDepth, RuvoMorvikGrid& childN, RuvoMorvikGrid& childM,
                         const RuvoMorvikGrid& parentM, const RuvoMorvikGrid& parentN,
                         const RuvoNestPlacement& place)
{
    // No cell is set twice but within one column, so column by column is
    // the order of the whole; a child too narrow for its edges still has
    // margin columns 0 and 2.
    for (int column = 0; column <= std::max(place.childNx - 1, 2); ++column)
    {
        ParentToChildFluxes(childDepth, childN, childM, parentM, parentN, place, column);
    }
}

void ChildToParentLevels(const RuvoMorvikGrid& childEta, const RuvoMorvikGrid& childEtaNext,
                         RuvoMorvikGrid& parentEtaNext, const RuvoMorvikGrid& childDepth,
                         const RuvoMorvikGrid& parentDepth, RuvoMorvikGrid& parentTotalNext,
                         const RuvoNestPlacement& place)
{
    const int cnx = place.childNx;
    const int cny = place.childNy;
    const auto set = [&](int pi, int pj, int iFrom, int iTo, int jFrom, int jTo)
    {
        if (pi < 1 || pi > place.parentNx || pj < 1 || pj > place.parentNy)
        {
            return;
        }
        const float mean = GroupMean(childEta, childEtaNext, childDepth, std::max(iFrom, 1),
                                     std::min(iTo, cnx), std::max(jFrom, 1), std::min(jTo, cny));
        parentEtaNext[pi][pj] = mean;
        parentTotalNext[pi][pj] = std::max(0.0f, mean + parentDepth[pi][pj]);
    };
    // Parent cell c0 + q covers child nodes 3q .. 3q + 2 (centred on node
    // 3q + 1). The edge lines are the first and last parent cells whose
    // groups stay clear of the child's two boundary cells on each side, where
    // the child's own solution is held by the radiating edge and the
    // parent's fluxes.
    const int lastQx = (cnx - 4) / 3;
    const int lastQy = (cny - 4) / 3;
    if (lastQx < 1 || lastQy < 1)
    {
        return;
    }
    const auto group = [](int q) { return 3 * q; };
    for (int q = 1; q <= lastQx; ++q)
    {
        set(place.c0 + q, place.r0 + 1, group(q), group(q) + 2, group(1), group(1) + 2);
        set(place.c0 + q, place.r0 + lastQy, group(q), group(q) + 2, group(lastQy), group(lastQy) + 2);
    }
    for (int q = 2; q < lastQy; ++q)
    {
        set(place.c0 + 1, place.r0 + q, group(1), group(1) + 2, group(q), group(q) + 2);
        set(place.c0 + lastQx, place.r0 + q, group(lastQx), group(lastQx) + 2, group(q), group(q) + 2);
    }
}
} // namespace RuvoMorvik
