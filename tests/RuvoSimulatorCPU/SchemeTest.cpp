// The rules of the scheme that a wave test would not single out: dry cells,
// walls, friction depth, flow-depth and velocity limits, open edges, the
// time-series boundary input, and the vectorised linear path against the full
// formulas.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoScheme.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Eq = RuvoDomainEquationType;

TestGrid Small(int nx, int ny, Eq eq = Eq::L_Cartesian)
{
    TestGrid g;
    g.nx = nx;
    g.ny = ny;
    g.equation = eq;
    return g;
}

std::vector<float>& Values(Ruvo2DArray<float>& grid)
{
    return const_cast<std::vector<float>&>(grid.GetValues());
}

TEST(Scheme, InteriorCellLeftWithLessThanTheWetThresholdFallsDryOnItsBottom)
{
    SchemeRun run(SchemeOptions(1.0f));
    RuvoDomainSimulator& d =
        run.Add(Small(5, 5), [](int x, int y) { return x == 2 && y == 2 ? 1.0f : 100.0f; });
    d.Current().fluxX.At(2, 2) = 2000.0f; // 2 m of outflow in one step from a 1 m column
    run.Run(1);
    EXPECT_EQ(d.Current().eta.At(2, 2), -1.0f);
}

TEST(Scheme, CellShallowerThanTheWallDepthCarriesNoFlux)
{
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.wallDepthLimit = 10.0f;
    SchemeRun run(o);
    RuvoDomainSimulator& d = run.Add(Small(7, 7), [](int x, int) { return x == 3 ? 5.0f : 100.0f; });
    for (int y = 0; y < 7; ++y)
    {
        for (int x = 0; x < 7; ++x)
        {
            d.Current().eta.At(x, y) = 0.1f * static_cast<float>(x + y); // a slope in both directions
        }
    }
    run.Run(1);
    for (int y = 1; y < 6; ++y)
    {
        EXPECT_EQ(d.Current().fluxX.At(3, y), 0.0f);
        EXPECT_EQ(d.Current().fluxY.At(3, y), 0.0f);
        EXPECT_NE(d.Current().fluxX.At(2, y), 0.0f) << "the neighbour of the wall flows";
    }
}

// A uniform flow on a flat basin only feels friction: M' = M (1 - F) / (1 + F).
TEST(Scheme, FrictionActsOnlyAboveTheOmitDepth)
{
    struct Case
    {
        float depth;
        bool friction;
    };
    for (const Case c : {Case{12.0f, false}, Case{8.0f, true}})
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        RuvoSimulationOptions o = SchemeOptions(1.0f);
        o.frictionConstant = 0.03f;
        o.frictOmitThreshold = 10.0f;
        SchemeRun run(o);
        RuvoDomainSimulator& d = run.Add(Small(7, 7), [&](int, int) { return c.depth; });
        for (float& m : Values(d.Current().fluxX))
        {
            m = 1.0f;
        }
        run.Run(1);
        if (c.friction)
        {
            EXPECT_LT(d.Current().fluxX.At(3, 3), 1.0f);
        }
        else
        {
            EXPECT_EQ(d.Current().fluxX.At(3, 3), 1.0f);
        }
    }
}

TEST(Scheme, FaceShallowerThanTheFlowDepthLimitCarriesNoFlux)
{
    for (const float depth : {0.05f, 1.0f})
    {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        SchemeRun run(SchemeOptions(1.0f));
        RuvoDomainSimulator& d = run.Add(Small(6, 6), [&](int, int) { return depth; });
        for (int y = 0; y < 6; ++y)
        {
            for (int x = 0; x < 6; ++x)
            {
                d.Current().eta.At(x, y) = x < 3 ? 0.01f : 0.0f;
            }
        }
        run.Run(1);
        const float m = d.Current().fluxX.At(2, 3);
        if (depth < run.options.flowDepthLimit)
        {
            EXPECT_EQ(m, 0.0f);
        }
        else
        {
            EXPECT_GT(m, 0.0f);
        }
    }
}

TEST(Scheme, FluxNeverExceedsTheFlowDepthTimesTheVelocityLimit)
{
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.velocityLimit = 0.001f;
    SchemeRun run(o);
    RuvoDomainSimulator& d = run.Add(Small(6, 6, Eq::NL_Cartesian), [](int, int) { return 10.0f; });
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            d.Current().eta.At(x, y) = x < 3 ? 1.0f : 0.0f;
        }
    }
    run.Run(1);
    // Face (2, 3): flow depth ((1 + 10) + 10 + 0) / 2.
    EXPECT_EQ(d.Current().fluxX.At(2, 3), ((1.0f + 10.0f) + 10.0f + 0.0f) * 0.5f * 0.001f);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            EXPECT_LE(std::fabs(d.Current().fluxX.At(x, y)), 11.0f * 0.001f);
        }
    }
}

// The metric cell size of a Cartesian domain is its x size in both directions.
TEST(Scheme, CartesianYDifferencesAreDividedByTheXCellSize)
{
    SchemeRun run(SchemeOptions(1.0f));
    TestGrid g = Small(6, 6);
    g.dxMeters = 1000.0;
    run.Add(g, [](int, int) { return 100.0f; });
    run.domains.back().dyMeters = 250.0;
    RuvoDomainSimulator& d = run.solvers.back();
    for (int y = 3; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            d.Current().eta.At(x, y) = 1.0f;
        }
    }
    run.Run(1);
    const float depth = ((0.0f + 100.0f) + 100.0f + 1.0f) * 0.5f;
    EXPECT_EQ(d.Current().fluxY.At(2, 2),
              0.0f - depth * RuvoScheme::kG * (1.0f / 1000.0f) * 1.0f * (1.0f - 0.0f));
}

TEST(Scheme, DryEdgeCellKeepsItsLevelAndAWetOneRadiates)
{
    SchemeRun run(SchemeOptions(1.0f));
    RuvoDomainSimulator& d =
        run.Add(Small(6, 6), [](int x, int y) { return x == 0 && y == 2 ? -5.0f : 100.0f; });
    d.Current().eta.At(0, 2) = 1.0f; // dry: 1 m of level on 5 m of land
    d.Current().eta.At(0, 4) = 1.0f; // wet, its inner neighbour at 0
    run.Run(1);
    EXPECT_EQ(d.Current().eta.At(0, 2), 1.0f);
    EXPECT_EQ(d.Current().eta.At(0, 4),
              1.0f + std::sqrt(101.0f * RuvoScheme::kG) * (1.0f / 1000.0f) * (0.0f - 1.0f));
}

// A uniform flow across an edge, over a depth that changes between the edge
// cell and its inner neighbour, on flat water: the neighbour outside the grid
// is the edge face itself (flux and face depth alike), so the upwind advection
// cancels and the non-linear flux keeps its value on every edge.
TEST(Scheme, UniformFlowAcrossAnEdgeFeelsNoAdvection)
{
    struct Case
    {
        const char* name;
        bool alongX; // M through x faces, else N through y faces
        float flux;  // the uniform flux, into the grid or out of it
        int x;
        int y;
    };
    const int size = 5;
    const Case cases[] = {
        {"left edge, inflow", true, 1.0f, 0, 2},
        {"right edge, outflow", true, -1.0f, size - 1, 2},
        {"bottom edge, inflow", false, 1.0f, 2, 0},
        {"top edge, outflow", false, -1.0f, 2, size - 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int cells = size * size;
        std::vector<float> flat(cells, 0.0f);
        std::vector<float> uniform(cells, c.flux);
        std::vector<float> h(cells, 30.0f);
        for (int i = 0; i < size; ++i)
        {
            // The edge line is shallower than the rest.
            h[c.alongX ? i * size + c.x : c.y * size + i] = 10.0f;
        }
        const std::vector<float>& m = c.alongX ? uniform : flat;
        const std::vector<float>& n = c.alongX ? flat : uniform;
        const RuvoScheme::View<true> v{flat.data(), m.data(), n.data(), flat.data(), h.data(), size, size};
        const RuvoScheme::Constants k{1.0f, 0.1f, 40.0f, 0.0f, false, false};
        const RuvoScheme::Row r{0.01f, 1.0f, 1.0f, 1.0f, 0.0};
        const float result = c.alongX ? RuvoScheme::MomentumX(v, k, r, c.x, c.y, 0.0f)
                                      : RuvoScheme::MomentumY(v, k, r, c.x, c.y, 0.0f);
        EXPECT_EQ(result, c.flux);
    }
}

// A source over a coast raises the sea and leaves the land dry: a low coastal
// plain (0.5 m high, and a shore exactly at the datum) under a 2 m uplift takes
// no water, no level and no flux.
TEST(Source, RaisesTheSeaAndLeavesTheLandDry)
{
    SchemeRun run(SchemeOptions(1.0f));
    // Sea of 10 m in columns 0 to 3, the shore at 0 m in column 4, land above.
    RuvoDomainSimulator& d = run.Add(Small(8, 5),
                                     [](int x, int)
                                     {
                                         if (x < 4)
                                         {
                                             return 10.0f;
                                         }
                                         return x == 4 ? 0.0f : -0.5f;
                                     });
    Ruvo2DArray<float> level(8, 5);
    Ruvo2DArray<float> fluxX(8, 5);
    Ruvo2DArray<float> fluxY(8, 5);
    Values(level).assign(40, 2.0f);
    Values(fluxX).assign(40, 3.0f);
    Values(fluxY).assign(40, 4.0f);
#pragma omp parallel num_threads(3)
    d.AddSource(level, &fluxX, &fluxY);
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
            const bool sea = x < 4;
            EXPECT_EQ(d.Current().eta.At(x, y), sea ? 2.0f : 0.0f);
            EXPECT_EQ(d.Current().fluxX.At(x, y), sea ? 3.0f : 0.0f);
            EXPECT_EQ(d.Current().fluxY.At(x, y), sea ? 4.0f : 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// The time-series input forces whole lines of the outermost domain.
struct SerieCase
{
    const char* name;
    unsigned from;
    unsigned to;
    RuvoPeriodAxis axis;
    bool onlyEta;
    std::vector<int> rows;    // forced rows
    std::vector<int> columns; // forced columns
};

bool Contains(const std::vector<int>& lines, int v)
{
    return std::find(lines.begin(), lines.end(), v) != lines.end();
}

TEST(Serie, ForcesTheLinesOfItsAxisOverWater)
{
    const SerieCase cases[] = {
        {"from above to", 5, 3, RuvoPeriodAxis::X_Axis, true, {5, 6, 7}, {}},
        {"fluxes too", 1, 1, RuvoPeriodAxis::X_Axis, false, {1}, {}},
        {"columns", 2, 3, RuvoPeriodAxis::Y_Axis, true, {}, {2, 3}},
        {"both", 5, 7, RuvoPeriodAxis::Both, true, {5, 6, 7}, {5, 6, 7}},
        {"beyond the grid", 12, 14, RuvoPeriodAxis::X_Axis, true, {9}, {}},
    };
    const RuvoSeriesSample sample{0.0f, 0.5f, 2.0f, 3.0f};
    for (const SerieCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RuvoSimulationOptions o = SchemeOptions(1.0f);
        o.periodicEtaFrom = c.from;
        o.periodicEtaTo = c.to;
        o.periodicInputAxis = c.axis;
        o.periodicFileUseOnlyEta = c.onlyEta;
        SchemeRun run(o);
        // Row 6 is land: never forced.
        RuvoDomainSimulator& d = run.Add(Small(10, 10), [](int, int y) { return y == 6 ? -1.0f : 50.0f; });
#pragma omp parallel num_threads(3)
        d.ApplySerie(sample);
        for (int y = 0; y < 10; ++y)
        {
            for (int x = 0; x < 10; ++x)
            {
                const bool forced = y != 6 && (Contains(c.rows, y) || Contains(c.columns, x));
                SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
                EXPECT_EQ(d.Current().eta.At(x, y), forced ? 0.5f : 0.0f);
                EXPECT_EQ(d.Current().fluxX.At(x, y), forced && !c.onlyEta ? 2.0f : 0.0f);
                EXPECT_EQ(d.Current().fluxY.At(x, y), forced && !c.onlyEta ? 3.0f : 0.0f);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The vectorised linear fluxes are the full formulas wherever they claim a
// cell: compared bit for bit over random states with wet, dry, shallow,
// walled, frictional and still cells.
TEST(LinearPath, GivesTheFullFormulasBitForBitWhereverItClaimsACell)
{
    const int nx = 64;
    const int ny = 8;
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    auto pick = [&](std::initializer_list<float> choices)
    { return *(choices.begin() + static_cast<int>(uniform(random) * choices.size()) % choices.size()); };
    std::vector<float> eta(nx * ny), etaNext(nx * ny), m(nx * ny), n(nx * ny), h(nx * ny), friction(nx * ny);
    for (int i = 0; i < nx * ny; ++i)
    {
        h[i] = pick({3000.0f, 1500.0f, 800.0f, 60.0f, 20.0f, 0.05f, -3.0f, -60.0f}) *
               (0.9f + 0.2f * uniform(random));
        eta[i] = pick({0.0f, 0.0f, 1.0f}) * (uniform(random) - 0.5f);
        etaNext[i] = eta[i] + pick({0.0f, 1.0f}) * 0.1f * (uniform(random) - 0.5f);
        m[i] = pick({0.0f, 0.0f, 1.0f, 50.0f}) * (uniform(random) - 0.5f);
        n[i] = pick({0.0f, 0.0f, 1.0f, 50.0f}) * (uniform(random) - 0.5f);
        friction[i] = pick({0.0f, 0.025f});
    }
    const RuvoScheme::View<false> v{eta.data(), m.data(), n.data(), etaNext.data(), h.data(), nx, ny};
    const RuvoScheme::Constants k{2.0f, 0.1f, 40.0f, 50.0f, true, false};
    const RuvoScheme::Row r{2.0f / 900.0f, 0.98f, 0.97f, 0.99f, 0.0};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    int claimed = 0;
    for (const bool perCell : {false, true})
    {
        for (int y = 2; y < ny - 2; ++y)
        {
            const int row = y * nx;
            const RuvoScheme::LinearRowInputs in{etaNext.data() + row,
                                                 etaNext.data() + row + nx,
                                                 h.data() + row,
                                                 h.data() + row + nx,
                                                 m.data() + row,
                                                 m.data() + row + nx,
                                                 n.data() + row,
                                                 n.data() + row - nx,
                                                 perCell ? friction.data() + row : nullptr};
            std::vector<float> mOut(nx), nOut(nx);
            std::vector<int> done(nx);
            if (perCell)
            {
                RuvoScheme::LinearFluxes<true>(in, k, r, s, 2, nx - 2, mOut.data(), nOut.data(),
                                               done.data() + 2);
            }
            else
            {
                RuvoScheme::LinearFluxes<false>(in, k, r, s, 2, nx - 2, mOut.data(), nOut.data(),
                                                done.data() + 2);
            }
            for (int x = 2; x < nx - 2; ++x)
            {
                if (done[x] == 0)
                {
                    continue;
                }
                ++claimed;
                const float h0 = h[row + x];
                const float base = perCell ? friction[row + x] : s.frictionConstant;
                const float coefficient = h0 < s.frictionOmitDepth ? base : 0.0f;
                const bool wall = h0 < s.wallDepth;
                SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y << (perCell ? " per-cell" : ""));
                EXPECT_EQ(mOut[x], wall ? 0.0f : RuvoScheme::MomentumX(v, k, r, x, y, coefficient));
                EXPECT_EQ(nOut[x], wall ? 0.0f : RuvoScheme::MomentumY(v, k, r, x, y, coefficient));
            }
        }
    }
    EXPECT_GT(claimed, 100) << "too few cells took the linear path to prove anything";
}
} // namespace
