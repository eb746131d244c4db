// The kernels that fill eta*, M* and N* at the start of a step, against host
// loops from their formulas. Sampling between cells blends by the linear
// filter's rule; the loops write the same rule in its textbook form, so the
// results agree to a few float roundings of the sampled values (1e-6 of them).
#include "GpuTestSupport.h"

#include "RuvoDeviceState.h"
#include "RuvoError.h"
#include "RuvoSimPipeline.h"

#include <gtest/gtest.h>

#include <cmath>

using GpuTest::HostGrid;

namespace
{
// The cell checks multiply this by ten, so the bound in force is 1e-5 absolute, not relative to
// the size of the value.
constexpr float kSampleTolerance = 1e-6f;

// Takes texel coordinates, in which cell i has its centre at i + 0.5. For x = 2.75 the shifted
// value is 2.25, so cell 2 weighs 0.75 and cell 3 weighs 0.25. The indices go to the grid
// unclamped, so a point off the edge depends on how HostGrid answers an index outside its range.
float Bilinear(const HostGrid& g, float x, float y)
{
    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    // The floor matters left of the first centre: x = 0.25 gives xb = -0.25, which must become
    // cell -1 with weight a = 0.75. A plain cast would round towards zero and yield a negative
    // weight.
    const int i = static_cast<int>(std::floor(xb));
    const int j = static_cast<int>(std::floor(yb));
    const float a = xb - static_cast<float>(i);
    const float b = yb - static_cast<float>(j);
    return (1 - a) * (1 - b) * g(i, j) + a * (1 - b) * g(i + 1, j) + (1 - a) * b * g(i, j + 1) +
           a * b * g(i + 1, j + 1);
}

// Cell (i, j) of the grid `cell` sampled from `grid`, both placed by their
// nodes, which run from their first bounds to their last.
float SampleAt(const HostGrid& source, const RuvoUtility::RuvoGridProps& cell,
               const RuvoUtility::RuvoGridProps& grid, int i, int j)
{
    // Positions stay in double until the offset from the source grid's origin has been divided by
    // its spacing. Converting to float earlier would lose digits for grids with large coordinates.
    const double x = cell.xMin + i * RuvoUtility::NodeSpacingX(cell);
    const double y = cell.yMin + j * RuvoUtility::NodeSpacingY(cell);
    // Adding 0.5 turns a node number into the texel coordinate Bilinear expects. When both grids
    // are the same, node i lands on i + 0.5 and the result is that cell's own value.
    return Bilinear(source, static_cast<float>((x - grid.xMin) / RuvoUtility::NodeSpacingX(grid) + 0.5),
                    static_cast<float>((y - grid.yMin) / RuvoUtility::NodeSpacingY(grid) + 0.5));
}

// Domain 0 of 40 x 30 cells of 100 m; a nested domain of 37 x 21 cells of
// 33.3 m from (500 m, 450 m), whose north-east part reaches beyond domain 0.
const RuvoUtility::RuvoGridProps kOuter = GpuTest::Props(40, 30, 100.0);
const RuvoUtility::RuvoGridProps kNested = GpuTest::Props(37, 21, 100.0 / 3.0, 500.0, 450.0);
// This domain starts at (2900 m, 2500 m) and spans 3700 m by 2100 m, so it ends near (6600 m, 4600
// m) while domain 0 ends near (4000 m, 3000 m). Its cells cover both the overlap and the region
// outside the source grid.
const RuvoUtility::RuvoGridProps kBeyond = GpuTest::Props(37, 21, 100.0, 2900.0, 2500.0);

// Yields one bathymetry with every depth class a source kernel must tell apart, whatever the size
// of the domain. Columns 0 to 2 are land, columns 3 and 4 are shallow except for cell (3, 0), and
// the depth from column 5 on grows with the row.
HostGrid Coast(const RuvoUtility::RuvoGridProps& p)
{
    // Land (H = -2) in the west, a cell exactly at 0, a shallow strip of 0.5 m, then sea.
    return HostGrid(p.nx, p.ny,
                    [](int i, int j)
                    {
                        if (i < 3)
                        {
                            return -2.0f;
                        }
                        if (i == 3 && j == 0)
                        {
                            return 0.0f;
                        }
                        return i < 5 ? 0.5f : 20.0f + static_cast<float>(j);
                    });
}

// Keeps a host copy of the previous state next to its device twin, so that a test can launch from
// the one and compute its expected values from the other. The three fields use neighbouring seeds,
// so they differ and a mix-up between them shows in the comparison.
struct State
{
    explicit State(const RuvoUtility::RuvoGridProps& p, int seed)
        : eta(p.nx, p.ny, [seed](int i, int j) { return GpuTest::Wiggle(i, j, 0.4f, seed); }),
          m(p.nx, p.ny, [seed](int i, int j) { return GpuTest::Wiggle(i, j, 3.0f, seed + 1); }),
          n(p.nx, p.ny, [seed](int i, int j) { return GpuTest::Wiggle(i, j, 3.0f, seed + 2); }),
          device(p.nx, p.ny)
    {
        // The uploads are asynchronous and read from the host grids. Those are members of the same
        // object, so they stay alive as long as the device state they fill.
        device.eta.UploadAsync(eta.Data(), nullptr);
        device.m.UploadAsync(m.Data(), nullptr);
        device.n.UploadAsync(n.Data(), nullptr);
    }

    HostGrid eta;
    HostGrid m;
    HostGrid n;
    DomainStateGPU device;
};

class SourceKernelsTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the guard's constructor and
    // destructor bracket every test body in turn.
    GpuTest::DeviceSettingsGuard guard;
};
} // namespace

TEST_F(SourceKernelsTest, PassthroughCopiesThePreviousState)
{
    const State previous(kNested, 1);
    // Nothing is uploaded to the target grids, so a match below can come only from what the kernel
    // wrote.
    DomainStateGPU star(kNested.nx, kNested.ny);
    LaunchPassthroughIntermediate(star.eta.Surface(), star.m.Surface(), star.n.Surface(),
                                  previous.device.eta.Texture(), previous.device.m.Texture(),
                                  previous.device.n.Texture(), kNested, nullptr);
    // Whole value arrays are compared for equality without a tolerance, because a copy involves no
    // arithmetic that could round.
    EXPECT_EQ(GpuTest::Download(star.eta).values, previous.eta.values);
    EXPECT_EQ(GpuTest::Download(star.m).values, previous.m.values);
    EXPECT_EQ(GpuTest::Download(star.n).values, previous.n.values);
}

// Each domain runs the level-only kernel and then the kernel with fluxes on the same previous
// state. The host loop adds the sampled source on sea cells and expects the previous value
// elsewhere. Without fluxes, M and N still have to arrive in the target grids, unchanged.
TEST_F(SourceKernelsTest, SourcesAreAddedOnSeaCellsOfEveryDomain)
{
    const HostGrid sourceEta(kOuter.nx, kOuter.ny, [](int i, int j) { return 0.1f * i - 0.05f * j; });
    // The quadratic term makes sampling differ from evaluating the formula. Halfway between
    // columns 2 and 3 the blend of 0.04 and 0.09 is 0.065, while the formula at 2.5 gives 0.0625.
    // The expected value therefore has to be sampled from the grid, as SampleAt does.
    const HostGrid sourceM(kOuter.nx, kOuter.ny, [](int i, int j) { return 0.3f * j + 0.01f * i * i; });
    const HostGrid sourceN(kOuter.nx, kOuter.ny, [](int i, int) { return -0.2f * i + 0.7f; });
    const FaultInputGPU levelOnly(kOuter.nx, kOuter.ny, sourceEta.Data(), 0.0f);
    const FaultInputGPU withFlux(kOuter.nx, kOuter.ny, sourceEta.Data(), sourceM.Data(), sourceN.Data(),
                                 0.0f);

    for (const RuvoUtility::RuvoGridProps& p : {kOuter, kNested, kBeyond})
    {
        SCOPED_TRACE(testing::Message() << "domain of " << p.nx << " x " << p.ny << " from " << p.xMin);
        const HostGrid h = Coast(p);
        const CudaGrid bathymetry = GpuTest::Upload(h);
        const State previous(p, 2);
        // Both passes of the flux loop write to these grids. The second pass finds the first one's
        // results in them, so it matches only if the kernel overwrites each cell from the previous
        // state and does not add to what is there.
        DomainStateGPU star(p.nx, p.ny);
        for (bool flux : {false, true})
        {
            if (flux)
            {
                LaunchApplyFaultWithFlux(star.eta.Surface(), star.m.Surface(), star.n.Surface(),
                                         previous.device.eta.Texture(), previous.device.m.Texture(),
                                         previous.device.n.Texture(), bathymetry.Texture(),
                                         withFlux.grids[0].Texture(), withFlux.grids[1].Texture(),
                                         withFlux.grids[2].Texture(), p, kOuter, nullptr);
            }
            else
            {
                LaunchApplyFault(star.eta.Surface(), star.m.Surface(), star.n.Surface(),
                                 previous.device.eta.Texture(), previous.device.m.Texture(),
                                 previous.device.n.Texture(), bathymetry.Texture(),
                                 levelOnly.grids[0].Texture(), p, kOuter, nullptr);
            }
            const HostGrid eta = GpuTest::Download(star.eta);
            const HostGrid m = GpuTest::Download(star.m);
            const HostGrid n = GpuTest::Download(star.n);
            for (int j = 0; j < static_cast<int>(p.ny); ++j)
            {
                for (int i = 0; i < static_cast<int>(p.nx); ++i)
                {
                    // The comparison is strict, so the cell at exactly 0 in Coast counts as land
                    // and receives no source.
                    const bool sea = h(i, j) > 0.0f;
                    const float addEta = sea ? SampleAt(sourceEta, p, kOuter, i, j) : 0.0f;
                    const float addM = sea && flux ? SampleAt(sourceM, p, kOuter, i, j) : 0.0f;
                    const float addN = sea && flux ? SampleAt(sourceN, p, kOuter, i, j) : 0.0f;
                    ASSERT_NEAR(eta(i, j), previous.eta(i, j) + addEta, kSampleTolerance * 10)
                        << i << ", " << j;
                    ASSERT_NEAR(m(i, j), previous.m(i, j) + addM, kSampleTolerance * 10) << i << ", " << j;
                    ASSERT_NEAR(n(i, j), previous.n(i, j) + addN, kSampleTolerance * 10) << i << ", " << j;
                    if (!sea)
                    {
                        // The tolerance above would let a land level drift by up to 1e-5, so this
                        // check demands the identical value.
                        ASSERT_EQ(eta(i, j), previous.eta(i, j))
                            << "land keeps its level: " << i << ", " << j;
                    }
                }
            }
        }
    }
}

TEST_F(SourceKernelsTest, BeyondTheSourceGridTheBorderValueApplies)
{
    // The north-east corner holds 0.1 * 39 + 0.01 * 29 = 4.19, the largest value of the field.
    // Holding only one axis at the border would therefore give a different, smaller number.
    const HostGrid sourceEta(kOuter.nx, kOuter.ny, [](int i, int j) { return 0.1f * i + 0.01f * j; });
    const FaultInputGPU source(kOuter.nx, kOuter.ny, sourceEta.Data(), 0.0f);
    // Uniform depth keeps land out of this test, so the added level depends on the sampling
    // position alone.
    const HostGrid h(kBeyond.nx, kBeyond.ny, 10.0f);
    const CudaGrid bathymetry = GpuTest::Upload(h);
    const State previous(kBeyond, 3);
    DomainStateGPU star(kBeyond.nx, kBeyond.ny);
    LaunchApplyFault(star.eta.Surface(), star.m.Surface(), star.n.Surface(), previous.device.eta.Texture(),
                     previous.device.m.Texture(), previous.device.n.Texture(), bathymetry.Texture(),
                     source.grids[0].Texture(), kBeyond, kOuter, nullptr);
    const HostGrid eta = GpuTest::Download(star.eta);
    // The nested domain's last cell lies far north-east of domain 0: it gets domain 0's corner value.
    EXPECT_FLOAT_EQ(eta(36, 20) - previous.eta(36, 20), sourceEta(39, 29));
}

TEST_F(SourceKernelsTest, SourcesOfOneStepAddUp)
{
    // Multiples of 0.25 and 0.5 are exact in float, and source and domain share one grid, so the
    // sources bring in almost no rounding. Cell (4, 2) gains 1.0 from the first and 2.0 from the
    // second, 3.0 in all.
    const HostGrid first(kOuter.nx, kOuter.ny, [](int i, int) { return 0.25f * i; });
    const HostGrid second(kOuter.nx, kOuter.ny, [](int, int j) { return 1.0f + 0.5f * j; });
    const FaultInputGPU a(kOuter.nx, kOuter.ny, first.Data(), 0.0f);
    const FaultInputGPU b(kOuter.nx, kOuter.ny, second.Data(), 0.0f);
    const HostGrid h(kOuter.nx, kOuter.ny, 30.0f);
    const CudaGrid bathymetry = GpuTest::Upload(h);
    const State previous(kOuter, 4);
    DomainStateGPU star(kOuter.nx, kOuter.ny);
    // The first source reads the previous state, the second the intermediate grids.
    LaunchApplyFault(star.eta.Surface(), star.m.Surface(), star.n.Surface(), previous.device.eta.Texture(),
                     previous.device.m.Texture(), previous.device.n.Texture(), bathymetry.Texture(),
                     a.grids[0].Texture(), kOuter, kOuter, nullptr);
    // The same three grids are read as textures and written as surfaces. That works as long as a
    // cell's result uses only that cell's own state, since a neighbour may already hold its new
    // value. Reading the previous state here instead would drop the first source.
    LaunchApplyFault(star.eta.Surface(), star.m.Surface(), star.n.Surface(), star.eta.Texture(),
                     star.m.Texture(), star.n.Texture(), bathymetry.Texture(), b.grids[0].Texture(), kOuter,
                     kOuter, nullptr);
    const HostGrid eta = GpuTest::Download(star.eta);
    for (int j = 0; j < 30; ++j)
    {
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_FLOAT_EQ(eta(i, j), previous.eta(i, j) + first(i, j) + second(i, j)) << i << ", " << j;
        }
    }
    // Level-only sources must carry M through both launches unchanged, hence the exact comparison.
    EXPECT_EQ(GpuTest::Download(star.m).values, previous.m.values);
}

TEST_F(SourceKernelsTest, SeriesInputWritesWholeRowsOrColumnsOfWetCells)
{
    // The bounds are zero-based and inclusive at both ends. They count rows j when `rows` is set
    // and columns i otherwise.
    struct Case
    {
        bool rows;
        std::uint32_t from, to;
    };
    const RuvoUtility::RuvoGridProps p = GpuTest::Props(10, 8);
    HostGrid h(10, 8, 5.0f);
    h.Cell(4, 2) = -1.0f; // land
    h.Cell(5, 3) = 1e-5f; // exactly the threshold: not written
    h.Cell(6, 3) = 2e-5f; // just above it
    h.Cell(2, 6) = 1e-5f;
    const CudaGrid bathymetry = GpuTest::Upload(h);
    // Rows 2 to 3 cross the land cell and the cells on either side of the threshold. Column 2
    // meets the threshold cell at row 6. Columns 0 to 9 cover the whole grid, and row 7 is the
    // last one, where an index that is off by one would leave the grid.
    for (const Case& c : {Case{true, 2, 3}, Case{false, 2, 2}, Case{false, 0, 9}, Case{true, 7, 7}})
    {
        SCOPED_TRACE(testing::Message() << (c.rows ? "rows " : "columns ") << c.from << ".." << c.to);
        for (bool flux : {false, true})
        {
            DomainStateGPU star(10, 8);
            const HostGrid zero(10, 8, 0.0f);
            // The grids start from zero because the kernel leaves some cells alone, and those must
            // hold a known value for the comparison.
            star.eta.UploadAsync(zero.Data(), nullptr);
            star.m.UploadAsync(zero.Data(), nullptr);
            star.n.UploadAsync(zero.Data(), nullptr);
            const int result = flux ? LaunchApplySerieWithFlux(star.eta.Surface(), star.m.Surface(),
                                                               star.n.Surface(), bathymetry.Texture(), 1.5f,
                                                               2.5f, 3.5f, c.from, c.to, c.rows, p, nullptr)
                                    : LaunchApplySerie(star.eta.Surface(), bathymetry.Texture(), 1.5f, c.from,
                                                       c.to, c.rows, p, nullptr);
            ASSERT_EQ(result, OK);
            // A failure inside a kernel is reported at a later synchronisation, not by the launch
            // itself, so the OK returned above does not cover it.
            ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess) << "no write outside the grid";
            const HostGrid eta = GpuTest::Download(star.eta);
            const HostGrid m = GpuTest::Download(star.m);
            for (int j = 0; j < 8; ++j)
            {
                for (int i = 0; i < 10; ++i)
                {
                    // Orientation only decides which index is tested against the range. The other
                    // index runs over its full extent, which is what makes whole rows or columns.
                    const std::uint32_t line = c.rows ? j : i;
                    const bool inside = line >= c.from && line <= c.to;
                    const bool written = inside && h(i, j) > 1e-5f;
                    ASSERT_EQ(eta(i, j), written ? 1.5f : 0.0f) << i << ", " << j;
                    // In the pass without fluxes M must stay at zero even on the cells whose level
                    // was written.
                    ASSERT_EQ(m(i, j), written && flux ? 2.5f : 0.0f) << i << ", " << j;
                }
            }
        }
    }
}

TEST_F(SourceKernelsTest, SeriesInputOverMoreThanOneBlock)
{
    const RuvoUtility::RuvoGridProps p = GpuTest::Props(150, 10);
    const CudaGrid bathymetry = GpuTest::Upload(HostGrid(150, 10, 5.0f));
    struct Case
    {
        bool rows;
        std::uint32_t from, to;
    };
    // With 256 threads to a block, 300 threads fill one block and 44 places of the next, and 500
    // fill one and 244. The surplus threads of the second block must not write outside the range.
    for (const Case& c : {Case{true, 2, 3}, Case{false, 100, 149}}) // 300 and 500 threads
    {
        DomainStateGPU star(150, 10);
        const HostGrid zero(150, 10, 0.0f);
        star.eta.UploadAsync(zero.Data(), nullptr);
        ASSERT_EQ(LaunchApplySerie(star.eta.Surface(), bathymetry.Texture(), 0.75f, c.from, c.to, c.rows, p,
                                   nullptr),
                  OK);
        const HostGrid eta = GpuTest::Download(star.eta);
        for (int j = 0; j < 10; ++j)
        {
            for (int i = 0; i < 150; ++i)
            {
                const std::uint32_t line = c.rows ? j : i;
                ASSERT_EQ(eta(i, j), line >= c.from && line <= c.to ? 0.75f : 0.0f) << i << ", " << j;
            }
        }
    }
}

// The upper bound is inclusive, so it must be below the row count for rows and below the column
// count for columns. A range whose end precedes its start is refused as well.
TEST_F(SourceKernelsTest, SeriesRangeMustFitTheGrid)
{
    const RuvoUtility::RuvoGridProps p = GpuTest::Props(10, 8);
    EXPECT_EQ(CheckSeriesRange(p, 0, 7, true), OK);
    EXPECT_EQ(CheckSeriesRange(p, 0, 8, true), Bad_Series_Interval) << "row 8 of 8";
    EXPECT_EQ(CheckSeriesRange(p, 0, 9, false), OK);
    EXPECT_EQ(CheckSeriesRange(p, 3, 10, false), Bad_Series_Interval);
    EXPECT_EQ(CheckSeriesRange(p, 5, 2, true), Bad_Series_Interval);
    const HostGrid h(10, 8, 5.0f);
    const CudaGrid bathymetry = GpuTest::Upload(h);
    DomainStateGPU star(10, 8);
    // Rows 6 to 9 do not fit 8 rows, although 9 would be a valid column here. The launch has to
    // apply the check to the right axis and refuse before any work is queued, which the
    // synchronisation afterwards confirms.
    EXPECT_EQ(LaunchApplySerie(star.eta.Surface(), bathymetry.Texture(), 1.0f, 6, 9, true, p, nullptr),
              Bad_Series_Interval);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
}

// The ring takes both fluxes; the faces just inside the last column and row,
// across which water comes in from the east and the north, take the flux
// that crosses them where they lie between two sea cells.
TEST_F(SourceKernelsTest, NestedDomainTakesItsRingFluxesFromItsParent)
{
    // The ring size is 2 * (nx + ny) - 4, since each corner belongs to two sides but counts once.
    // For 5 x 4 that is 18 - 4 = 14, for 37 x 21 it is 112 and for 97 x 41 it is 272.
    struct Case
    {
        RuvoUtility::RuvoGridProps child;
        std::uint32_t ring;
    };
    const RuvoUtility::RuvoGridProps parent = kOuter;
    const HostGrid parentM(parent.nx, parent.ny, [](int i, int j) { return 0.5f * i + 0.25f * j; });
    const HostGrid parentN(parent.nx, parent.ny, [](int i, int j) { return 0.1f * i * j - 1.0f; });
    const CudaGrid dParentM = GpuTest::Upload(parentM);
    const CudaGrid dParentN = GpuTest::Upload(parentN);
    // The last child's ring of 272 cells needs two blocks of 256 threads.
    for (const Case& c : {Case{GpuTest::Props(5, 4, 50.0, 1030.0, 770.0), 14u}, Case{kNested, 112u},
                          Case{GpuTest::Props(97, 41, 100.0 / 3.0, 300.0, 250.0), 272u}})
    {
        SCOPED_TRACE(testing::Message() << "child " << c.child.nx << " x " << c.child.ny);
        EXPECT_EQ(RingCellCount(c.child), c.ring);
        const int nx = static_cast<int>(c.child.nx);
        const int ny = static_cast<int>(c.child.ny);
        HostGrid h(c.child.nx, c.child.ny, 12.0f);
        h.Cell(0, 1) = -3.0f;      // a land cell of the ring keeps its values
        h.Cell(nx - 1, 2) = -3.0f; // so does the face before it
        h.Cell(2, ny - 2) = -3.0f; // and the face of an inner land cell
        const CudaGrid bathymetry = GpuTest::Upload(h);
        // The value 99 marks cells the kernel has not touched. The parent's M reaches at most 19.5
        // + 7.25 = 26.75, so a sampled flux cannot be mistaken for the marker.
        const HostGrid before(c.child.nx, c.child.ny, 99.0f);
        CudaGrid m = GpuTest::Upload(before);
        CudaGrid n = GpuTest::Upload(before);
        LaunchMomentumTopDown(m.Surface(), n.Surface(), bathymetry.Texture(), dParentM.Texture(),
                              dParentN.Texture(), c.child, parent, nullptr);
        const HostGrid mOut = GpuTest::Download(m);
        const HostGrid nOut = GpuTest::Download(n);
        std::uint32_t changed = 0;
        for (int j = 0; j < ny; ++j)
        {
            for (int i = 0; i < nx; ++i)
            {
                const bool ring = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
                const bool ringTaken = ring && h(i, j) > 0.0f;
                const bool inner = !ring;
                // M at cell i belongs to the face between columns i and i + 1, so the last inner
                // column nx - 2 holds the face that borders the eastern ring. In the 5 x 4 child,
                // cell (3, 1) takes M from the parent but keeps N at 99, because its row is not ny
                // - 2.
                const bool eastFace = inner && i == nx - 2 && h(i, j) > 0.0f && h(i + 1, j) > 0.0f;
                const bool northFace = inner && j == ny - 2 && h(i, j) > 0.0f && h(i, j + 1) > 0.0f;
                const float m0 = ringTaken || eastFace ? SampleAt(parentM, c.child, parent, i, j) : 99.0f;
                const float n0 = ringTaken || northFace ? SampleAt(parentN, c.child, parent, i, j) : 99.0f;
                ASSERT_NEAR(mOut(i, j), m0, 1e-5f) << i << ", " << j;
                ASSERT_NEAR(nOut(i, j), n0, 1e-5f) << i << ", " << j;
                changed += ringTaken ? 1u : 0u;
            }
        }
        // Two of the three land cells, (0, 1) and (nx - 1, 2), lie on the ring, which leaves that
        // many ring cells fewer to take parent fluxes. The third is an inner cell and does not
        // enter this count.
        EXPECT_EQ(changed, c.ring - 2);
    }
}
