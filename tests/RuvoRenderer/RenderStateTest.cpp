/*
 * Checks everything about the renderer that needs no OpenGL context: colour ramps, camera moves,
 * nesting of domains, snapshots, settings and the thinning of big grids. The tests call setters on
 * the renderer and read the outcome back through State and GetCamera, whose references show the
 * live state, so a value to compare with later has to be copied first. The domain tests own the
 * list of domains and pass its address to Initialize. After each change to that list they report
 * the index concerned, which keeps the renderer's entries in step with it.
 */
#include "RendererTestGrids.h"
#include "RuvoGLBackend.h"
#include "RuvoHeader.h"
#include "RuvoRenderer.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using RendererTestGrids::CartesianDomain;
using RendererTestGrids::Extent;
using RendererTestGrids::WriteBathymetry;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Exact comparison, meant for values that must pass through unchanged. A NaN component makes it
// false even against itself.
bool Same(const KxVector3& a, const KxVector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float Length(const KxVector3& a, const KxVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Angle of the camera from straight above its centre of interest.
float PolarDegrees(const RuvoCamera& c)
{
    // The cosine is height over distance: straight above gives acos(1) = 0 degrees, level with the
    // centre gives acos(0) = 90. The two points must differ, or this divides by zero.
    const float d = Length(c.position, c.centerOfInterest);
    return std::acos((c.position.z - c.centerOfInterest.z) / d) * 180.0f / 3.14159265f;
}

// Leaves out width and height, because the viewport may differ while the view is the same.
void ExpectSameCamera(const RuvoCamera& a, const RuvoCamera& b)
{
    EXPECT_TRUE(Same(a.position, b.position));
    EXPECT_TRUE(Same(a.centerOfInterest, b.centerOfInterest));
    EXPECT_TRUE(Same(a.up, b.up));
    EXPECT_EQ(a.fieldOfView, b.fieldOfView);
    EXPECT_EQ(a.nearPlane, b.nearPlane);
    EXPECT_EQ(a.farPlane, b.farPlane);
}
} // namespace

// ---------------------------------------------------------------- ramps

TEST(RenderRamps, StartFromTheDefaultOptions)
{
    RuvoRenderer renderer;
    const RuvoRenderState& s = renderer.State();
    // Asserted rather than expected, since the loop below uses the ramp's count to index the
    // default colours.
    ASSERT_EQ(s.EtaRamp().Count(), static_cast<int>(RUVO_DEFAULT_RENDER_OPTIONS.etaColors.size()));
    ASSERT_EQ(s.BathyRamp().Count(), static_cast<int>(RUVO_DEFAULT_RENDER_OPTIONS.bathyColors.size()));
    for (int i = 0; i < s.BathyRamp().Count(); ++i)
        EXPECT_TRUE(Same(s.BathyRamp().Stops()[i], RUVO_DEFAULT_RENDER_OPTIONS.bathyColors[i])) << i;
    EXPECT_EQ(s.EtaRamp().Min(), RUVO_DEFAULT_RENDER_OPTIONS.etaMin);
    EXPECT_EQ(s.EtaRamp().Max(), RUVO_DEFAULT_RENDER_OPTIONS.etaMax);
    EXPECT_EQ(s.BathyRamp().Min(), RUVO_DEFAULT_RENDER_OPTIONS.bathyMin);
    EXPECT_EQ(s.BathyRamp().Max(), RUVO_DEFAULT_RENDER_OPTIONS.bathyMax);
}

// Add and Remove work at n / 2 of the count before the edit, and stop at 32
// and 3 stops, on both ramps alike.
TEST(RenderRamps, AddAndRemoveAtTheMiddleWithinTheirLimits)
{
    // Member function pointers let one test body run on both ramps, so the two can't drift apart
    // in their limits or positions.
    struct Ramp
    {
        const char* name;
        void (RuvoRenderer::*add)(const KxVector3&);
        void (RuvoRenderer::*remove)();
        const RuvoColourRamp& (RuvoRenderState::*get)() const;
    };
    const Ramp ramps[] = {
        {"eta", &RuvoRenderer::SetEtaGradientAdd, &RuvoRenderer::SetEtaGradientRemove,
         &RuvoRenderState::EtaRamp},
        {"bathy", &RuvoRenderer::SetBathyGradientAdd, &RuvoRenderer::SetBathyGradientRemove,
         &RuvoRenderState::BathyRamp},
    };
    for (const Ramp& r : ramps)
    {
        SCOPED_TRACE(r.name);
        RuvoRenderer renderer;
        // Looks the ramp up anew on each call, so every check sees the state after the latest
        // edit.
        auto ramp = [&]() -> const RuvoColourRamp& { return (renderer.State().*r.get)(); };

        while (ramp().Count() > 3)
            (renderer.*r.remove)();
        // A copy, as the ramp itself changes below and the old stops are needed for comparison.
        const std::vector<KxVector3> three = ramp().Stops();
        (renderer.*r.remove)();
        EXPECT_EQ(ramp().Count(), 3) << "a ramp keeps three stops";

        // These fractions are exact in binary and lie within 0 to 1, so neither rounding nor
        // clamping alters them and Same can compare them.
        const KxVector3 marker(0.25f, 0.5f, 0.75f);
        (renderer.*r.add)(marker);
        // 3 / 2 is 1, so the order is now three[0], marker, three[1], three[2].
        ASSERT_EQ(ramp().Count(), 4);
        EXPECT_TRUE(Same(ramp().Stops()[1], marker)) << "inserted at 3 / 2";
        EXPECT_TRUE(Same(ramp().Stops()[0], three[0]));
        EXPECT_TRUE(Same(ramp().Stops()[2], three[1]));

        (renderer.*r.add)(KxVector3(1, 0, 0));
        // 4 / 2 is 2, giving three[0], marker, red, three[1], three[2]. The first removal takes
        // index 5 / 2 = 2, the red stop just added; the second takes 4 / 2 = 2, which is three[1].
        // What stays is three[0], marker, three[2].
        EXPECT_TRUE(Same(ramp().Stops()[2], KxVector3(1, 0, 0))) << "inserted at 4 / 2";
        (renderer.*r.remove)();
        ASSERT_EQ(ramp().Count(), 4);
        EXPECT_TRUE(Same(ramp().Stops()[1], marker)) << "removed at 5 / 2";
        (renderer.*r.remove)();
        ASSERT_EQ(ramp().Count(), 3);
        EXPECT_TRUE(Same(ramp().Stops()[1], marker)) << "removed at 4 / 2";
        EXPECT_TRUE(Same(ramp().Stops()[2], three[2]));

        while (ramp().Count() < 32)
            (renderer.*r.add)(marker);
        // Kept in full, because an Add on a full ramp must leave all stops alone and not push one
        // out to make room.
        const std::vector<KxVector3> full = ramp().Stops();
        (renderer.*r.add)(KxVector3(0, 1, 0));
        ASSERT_EQ(ramp().Count(), 32) << "a ramp holds at most 32 stops";
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE(Same(ramp().Stops()[i], full[i])) << i;
    }
}

TEST(RenderRamps, ChangeChecksItsIndexAndClampsTheColour)
{
    RuvoRenderer renderer;
    const std::vector<KxVector3> before = renderer.State().EtaRamp().Stops();
    // The default eta ramp has three stops, so 3 is the first index past its end; -1 tests the
    // other side.
    for (int index : {-1, 3, 1000})
        renderer.SetEtaGradientChange(index, KxVector3(0, 1, 0));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(Same(renderer.State().EtaRamp().Stops()[i], before[i]));

    // Each component is clamped on its own: 2 becomes 1, -1 becomes 0 and NaN becomes 0. NaN needs
    // its own rule, since every ordering comparison with it is false.
    renderer.SetBathyGradientChange(12, KxVector3(2.0f, -1.0f, kNaN));
    EXPECT_TRUE(Same(renderer.State().BathyRamp().Stops()[12], KxVector3(1.0f, 0.0f, 0.0f)));
}

TEST(RenderRamps, MinAndMaxTakeFiniteValuesOnly)
{
    RuvoRenderer renderer;
    // Sound values go in first, so that a refused value can be told from one that resets the limit
    // to its default.
    renderer.SetEtaGradientMin(-3.0f);
    renderer.SetEtaGradientMax(5.0f);
    renderer.SetBathyGradientMin(-10.0f);
    renderer.SetBathyGradientMax(4000.0f);
    for (float bad : {kNaN, kInf, -kInf})
    {
        renderer.SetEtaGradientMin(bad);
        renderer.SetEtaGradientMax(bad);
        renderer.SetBathyGradientMin(bad);
        renderer.SetBathyGradientMax(bad);
    }
    const RuvoRenderState& s = renderer.State();
    EXPECT_EQ(s.EtaRamp().Min(), -3.0f);
    EXPECT_EQ(s.EtaRamp().Max(), 5.0f);
    EXPECT_EQ(s.BathyRamp().Min(), -10.0f);
    EXPECT_EQ(s.BathyRamp().Max(), 4000.0f);
}

TEST(RenderRamps, ColourAtFollowsTheStopsAndSurvivesAnEmptyRangeAndNaN)
{
    const KxVector3 red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
    // Stops are spread evenly, here at 0, 50 and 100. The value 25 is halfway between the first
    // two, which gives half red and half green.
    const RuvoColourRamp ramp({red, green, blue}, 0.0f, 100.0f);
    struct Case
    {
        float value;
        KxVector3 colour;
    };
    // Values outside the range take the nearer end colour, infinities included. NaN has no nearer
    // end and counts as the lowest.
    const Case cases[] = {
        {-50.0f, red},  {0.0f, red},    {25.0f, KxVector3(0.5f, 0.5f, 0.0f)},
        {50.0f, green}, {100.0f, blue}, {1e30f, blue},
        {kNaN, red},    {-kInf, red},   {kInf, blue},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const KxVector3 got = ramp.ColourAt(c.value);
        EXPECT_NEAR(got.x, c.colour.x, 1e-6f);
        EXPECT_NEAR(got.y, c.colour.y, 1e-6f);
        EXPECT_NEAR(got.z, c.colour.z, 1e-6f);
    }

    // Without a range there is nothing to interpolate: values below 7 take the first stop, 7 and
    // above the last. The inverse range is 0 here instead of infinity, so multiplying by it yields
    // no NaN for finite values.
    const RuvoColourRamp flat({red, green, blue}, 7.0f, 7.0f);
    EXPECT_EQ(flat.InverseRange(), 0.0f);
    EXPECT_TRUE(Same(flat.ColourAt(6.0f), red));
    EXPECT_TRUE(Same(flat.ColourAt(7.0f), blue));
    EXPECT_TRUE(Same(flat.ColourAt(8.0f), blue));
    // A range so narrow that its inverse overflows counts as empty.
    const RuvoColourRamp tiny({red, green, blue}, 0.0f, 1e-40f);
    // 1 / 1e-40 is 1e40, beyond the largest float of about 3.4e38.
    EXPECT_EQ(tiny.InverseRange(), 0.0f);
}

TEST(RenderRamps, ARampIsAlwaysBetweenThreeAndThirtyTwoStops)
{
    // Too few stops are filled up to three and too many are cut to 32, so code that reads a ramp
    // need not handle an empty one.
    EXPECT_EQ(RuvoColourRamp({}, 0, 1).Count(), 3);
    EXPECT_EQ(RuvoColourRamp({KxVector3(1, 0, 0)}, 0, 1).Count(), 3);
    EXPECT_EQ(RuvoColourRamp(std::vector<KxVector3>(40, KxVector3(0.5f)), 0, 1).Count(), 32);
}

// ---------------------------------------------------------------- camera

TEST(RenderCamera, StartsAtTheDefaultAndResizeSetsTheViewport)
{
    RuvoRenderer renderer;
    ExpectSameCamera(renderer.GetCamera(), RUVO_DEFAULT_CAMERA);
    renderer.Resize(1280, 720);
    EXPECT_EQ(renderer.GetCamera().width, 1280.0f);
    EXPECT_EQ(renderer.GetCamera().height, 720.0f);
    renderer.Resize(0, -5);
    EXPECT_GE(renderer.GetCamera().width, 1.0f) << "an empty viewport is never divided by";
    EXPECT_GE(renderer.GetCamera().height, 1.0f);
}

TEST(RenderCamera, MovesOnlyWhileAButtonIsHeld)
{
    RuvoRenderer renderer;
    // The first position only gives later moves something to measure from.
    EXPECT_FALSE(renderer.MouseMove(10, 10));
    EXPECT_FALSE(renderer.MouseMove(50, 80)) << "no button held";
    ExpectSameCamera(renderer.GetCamera(), RUVO_DEFAULT_CAMERA);

    renderer.SetLeftButton(true);
    // Moves without a button still record the position. The last one was (50, 80), so there is no
    // difference yet; otherwise the camera would jump on the first move after a press.
    EXPECT_FALSE(renderer.MouseMove(50, 80)) << "no motion";
    EXPECT_TRUE(renderer.MouseMove(60, 80));
    renderer.SetLeftButton(false);
    // A copy, to show that the move after the release changes nothing.
    const RuvoCamera moved = renderer.GetCamera();
    EXPECT_FALSE(renderer.MouseMove(90, 90));
    ExpectSameCamera(renderer.GetCamera(), moved);
    EXPECT_FALSE(renderer.MouseMove(kNaN, 3.0));
}

TEST(RenderCamera, LeftDragOrbitsAroundTheCentreOfInterest)
{
    RuvoRenderer renderer;
    renderer.Resize(640, 480);
    // A reference to the live camera, while distance and polar below are plain values from before
    // the drag.
    const RuvoCamera& c = renderer.GetCamera();
    const float distance = Length(c.position, c.centerOfInterest);
    const float polar = PolarDegrees(c);

    // Sets the starting point before the press, so the next move is a drag of exactly 40 pixels
    // sideways.
    renderer.MouseMove(100, 100);
    renderer.SetLeftButton(true);
    ASSERT_TRUE(renderer.MouseMove(140, 100));
    EXPECT_NEAR(Length(c.position, c.centerOfInterest), distance, 1e-5f);
    EXPECT_NEAR(PolarDegrees(c), polar, 1e-3f) << "a sideways drag keeps the elevation";
    EXPECT_TRUE(Same(c.centerOfInterest, RUVO_DEFAULT_CAMERA.centerOfInterest));

    // Only y changes, by 20 pixels, so any change in the polar angle comes from the vertical part
    // of the drag.
    ASSERT_TRUE(renderer.MouseMove(140, 120));
    EXPECT_GT(PolarDegrees(c), polar) << "dragging down lowers the camera";
    EXPECT_NEAR(Length(c.position, c.centerOfInterest), distance, 1e-5f);

    // However far it is dragged, the camera stays above the horizon and
    // below the pole, with an up vector at right angles to the view.
    for (int y : {5000, -5000})
    {
        // 5000 pixels down runs into the limit near the horizon, and the way back up to -5000 into
        // the one at the pole.
        renderer.MouseMove(140, y);
        const float p = PolarDegrees(c);
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 89.01f);
        const KxVector3 f(c.centerOfInterest.x - c.position.x, c.centerOfInterest.y - c.position.y,
                          c.centerOfInterest.z - c.position.z);
        // The dot product of the view direction and up is zero when they are at right angles. The
        // pole is the hard case: there the view is vertical and the z axis can't serve as up.
        EXPECT_NEAR(f.x * c.up.x + f.y * c.up.y + f.z * c.up.z, 0.0f, 1e-4f);
    }
}

TEST(RenderCamera, MiddleDragPansCameraAndCentreTogether)
{
    RuvoRenderer renderer;
    renderer.Resize(640, 480);
    const RuvoCamera before = renderer.GetCamera();
    renderer.MouseMove(300, 200);
    renderer.SetMiddleButton(true);
    ASSERT_TRUE(renderer.MouseMove(340, 200));
    const RuvoCamera& c = renderer.GetCamera();
    const float shiftPosition = Length(c.position, before.position);
    EXPECT_GT(shiftPosition, 0.0f);
    // Equal shifts and an unchanged distance belong together: a dolly would move the position
    // alone, and so would an orbit.
    EXPECT_NEAR(Length(c.centerOfInterest, before.centerOfInterest), shiftPosition, 1e-5f);
    EXPECT_NEAR(Length(c.position, c.centerOfInterest), Length(before.position, before.centerOfInterest),
                1e-5f);
    // The camera itself goes left, which is why the centre's x falls.
    EXPECT_LT(c.centerOfInterest.x, before.centerOfInterest.x) << "dragging right moves the scene right";
}

TEST(RenderCamera, WheelDolliesWithinTheClipPlanes)
{
    RuvoRenderer renderer;
    const RuvoCamera& c = renderer.GetCamera();
    const float distance = Length(c.position, c.centerOfInterest);
    ASSERT_TRUE(renderer.MouseWheel(1.0));
    // One wheel step towards the scene scales the distance to the centre by 0.9.
    EXPECT_NEAR(Length(c.position, c.centerOfInterest), distance * 0.9f, 1e-5f)
        << "away from the user is closer";
    // Two steps back must more than undo the one step in, so the distance ends above its start.
    ASSERT_TRUE(renderer.MouseWheel(-2.0));
    EXPECT_GT(Length(c.position, c.centerOfInterest), distance);

    EXPECT_FALSE(renderer.MouseWheel(0.0));
    EXPECT_FALSE(renderer.MouseWheel(std::nan("")));
    // Far more steps than the range allows. The distance stops at twice the near plane, and at
    // half the far plane the other way, so the centre of interest stays between the clip planes.
    // The factors 0.999 and 1.001 allow for rounding.
    renderer.MouseWheel(1e6);
    EXPECT_GE(Length(c.position, c.centerOfInterest), 2.0f * c.nearPlane * 0.999f);
    // The result tells whether the camera changed, so a step against the limit reports false.
    EXPECT_FALSE(renderer.MouseWheel(1.0)) << "at the nearest the camera no longer moves";
    renderer.MouseWheel(-1e6);
    EXPECT_LE(Length(c.position, c.centerOfInterest), 0.5f * c.farPlane * 1.001f);
    EXPECT_FALSE(renderer.MouseWheel(-1.0));
}

TEST(RenderCamera, ResetReturnsHomeAndKeepsTheViewport)
{
    RuvoRenderer renderer;
    renderer.Resize(800, 600);
    renderer.MouseMove(0, 0);
    renderer.SetLeftButton(true);
    // Orbit and dolly are both applied, so the reset has to restore the direction as well as the
    // distance.
    renderer.MouseMove(30, 40);
    renderer.SetLeftButton(false);
    renderer.MouseWheel(3.0);
    renderer.ResetCamera();
    ExpectSameCamera(renderer.GetCamera(), RUVO_DEFAULT_CAMERA);
    EXPECT_EQ(renderer.GetCamera().width, 800.0f);
    EXPECT_EQ(renderer.GetCamera().height, 600.0f);
}

// Switching the projection keeps the framing of the centre of interest's plane.
TEST(RenderCamera, OrthographicAndPerspectiveAgreeInTheCentrePlane)
{
    RuvoCamera top = RUVO_DEFAULT_CAMERA;
    top.position = KxVector3(0.5f, 0.5f, 1.0f);
    top.centerOfInterest = KxVector3(0.5f, 0.5f, 0.0f);
    // The view runs along the z axis here, so up must point elsewhere; y is at right angles to it.
    top.up = KxVector3(0.0f, 1.0f, 0.0f);
    RuvoCameraRig rig;
    rig.SetHome(top, true);
    rig.Resize(400, 400);
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        rig.SetOrthographic(orthographic);
        const glm::mat4 m = rig.Projection() * rig.View();
        // The point lies one unit above the centre. With 90 degrees at distance 1 the half height
        // is tan(45) * 1 = 1, so it lands on the upper edge at 1. The side point is 0.5 units off
        // and lands at 0.5, as the square viewport scales both axes alike.
        const glm::vec4 edge = m * glm::vec4(0.5f, 1.5f, 0.0f, 1.0f);
        const glm::vec4 side = m * glm::vec4(1.0f, 0.5f, 0.0f, 1.0f);
        // Dividing by w turns clip coordinates into positions from -1 to 1, in both projections.
        EXPECT_NEAR(edge.y / edge.w, 1.0f, 1e-5f) << "90 degrees at distance 1 shows one unit each way";
        EXPECT_NEAR(side.x / side.w, 0.5f, 1e-5f);
    }
}

// ---------------------------------------------------------------- domains

class RenderDomains : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test writes grids without its
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.Made()); }

    // Three levels: a 100 x 100 outer grid, a 40 x 40 grid inside it and a
    // 10 x 10 grid inside that, plus a second level-1 grid beside the first.
    void MakeNestedProject()
    {
        // The depth is the same everywhere, because nesting depends on the extents alone.
        const auto flat = [](int, int) { return 100.0f; };
        domains.push_back(
            CartesianDomain(WriteBathymetry(folder.Path("outer.grd"), 11, 11, {0, 100, 0, 100}, flat)));
        domains.push_back(
            CartesianDomain(WriteBathymetry(folder.Path("mid.grd"), 9, 9, {10, 50, 10, 50}, flat)));
        domains.push_back(
            CartesianDomain(WriteBathymetry(folder.Path("inner.grd"), 6, 6, {20, 30, 20, 30}, flat)));
        domains.push_back(
            CartesianDomain(WriteBathymetry(folder.Path("side.grd"), 5, 5, {60, 90, 60, 90}, flat)));
        // The whole list is filled before the first DomainAdded. The grids hold 121, 81, 36 and 25
        // nodes in this order, and a snapshot has to match the count of its domain.
        renderer.Initialize(&domains, true);
        for (int i = 0; i < static_cast<int>(domains.size()); ++i)
            renderer.DomainAdded(i);
    }

    const RuvoRenderScene& Scene() const { return renderer.State().Scene(); }

    RuvoTestFolder folder{"ruvo_renderer_"};
    // Declared before the renderer and so destroyed after it, since the renderer works with this
    // list's address.
    std::vector<RuvoDomain> domains;
    RuvoRenderer renderer;
};

TEST_F(RenderDomains, NestingLevelsFollowContainment)
{
    MakeNestedProject();
    ASSERT_EQ(Scene().Count(), 4);
    // Index 2 lies inside both 0 and 1. Its parent is the smaller of them, and its level is one
    // more than the parent's.
    const int levels[] = {0, 1, 2, 1};
    const int parents[] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Scene().NestingLevel(i), levels[i]) << i;
        EXPECT_EQ(Scene().Parent(i), parents[i]) << i;
    }
    // Lists all finer domains inside, not just direct children: 2 appears under 0 although its
    // parent is 1.
    EXPECT_EQ(Scene().CoveringDomains(0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Scene().CoveringDomains(1), (std::vector<int>{2}));
    EXPECT_TRUE(Scene().CoveringDomains(2).empty());

    // World coordinates scale the outer grid's 100 units to 1, so the inner grid from 20 to 30
    // runs from 0.2 to 0.3.
    const RuvoWorldRect outer = Scene().WorldRect(0);
    EXPECT_FLOAT_EQ(outer.x0, 0.0f);
    EXPECT_FLOAT_EQ(outer.x1, 1.0f);
    const RuvoWorldRect inner = Scene().WorldRect(2);
    EXPECT_FLOAT_EQ(inner.x0, 0.2f);
    EXPECT_FLOAT_EQ(inner.y1, 0.3f);
}

TEST_F(RenderDomains, CascadeZoomWalksTheLevelsAndFramesEachDomain)
{
    MakeNestedProject();
    renderer.Resize(640, 480);
    const RuvoCamera& c = renderer.GetCamera();
    const float homeDistance = Length(RUVO_DEFAULT_CAMERA.position, RUVO_DEFAULT_CAMERA.centerOfInterest);
    struct Step
    {
        void (RuvoRenderer::*zoom)();
        int domain;
        int level;
        float centreX, centreY, side;
    };
    // Domain 1 spans 10 to 50, in world units 0.1 to 0.5: centre 0.30, side 0.4. Domain 2 spans 20
    // to 30: centre 0.25, side 0.1. From the outer grid the zoom enters domain 1, not domain 3 on
    // the same level.
    const Step steps[] = {
        {&RuvoRenderer::CascadeZoomIn, 1, 1, 0.30f, 0.30f, 0.4f},
        {&RuvoRenderer::CascadeZoomIn, 2, 2, 0.25f, 0.25f, 0.1f},
        {&RuvoRenderer::CascadeZoomIn, 2, 2, 0.25f, 0.25f, 0.1f}, // the innermost stays
        {&RuvoRenderer::CascadeZoomOut, 1, 1, 0.30f, 0.30f, 0.4f},
        {&RuvoRenderer::CascadeZoomOut, 0, 0, 0.50f, 0.50f, 1.0f},
    };
    for (const Step& s : steps)
    {
        (renderer.*s.zoom)();
        SCOPED_TRACE(s.domain);
        EXPECT_EQ(renderer.State().CascadeDomain(), s.domain);
        EXPECT_EQ(renderer.State().CascadeLevel(), s.level);
        EXPECT_NEAR(c.centerOfInterest.x, s.centreX, 1e-5f);
        EXPECT_NEAR(c.centerOfInterest.y, s.centreY, 1e-5f);
        // The distance shrinks with the side, so each domain fills the frame as the outer one does
        // from home.
        EXPECT_NEAR(Length(c.position, c.centerOfInterest), homeDistance * s.side, 1e-4f);
    }
    // A copy of the live camera; zooming out from the outermost level must leave it untouched.
    const RuvoCamera top = c;
    renderer.CascadeZoomOut();
    ExpectSameCamera(c, top);

    renderer.CascadeZoomIn();
    renderer.CascadeZoomIn();
    // Starts two levels down, because the reset has to return the cascade to the outer level
    // together with the camera.
    renderer.ResetCamera();
    EXPECT_EQ(renderer.State().CascadeLevel(), 0);
    ExpectSameCamera(c, RUVO_DEFAULT_CAMERA);
}

TEST_F(RenderDomains, RemovingAndChangingDomainsKeepsEntriesInStep)
{
    MakeNestedProject();
    // 25 values for the 5 x 5 nodes of the last grid. Its snapshot has to follow when the domain
    // moves from index 3 to 2.
    renderer.SetDisplayData(3, std::vector<float>(25, 0.5f), RuvoRenderOptions::Eta);
    renderer.CascadeZoomIn(); // frames domain 1

    // The list changes first and the renderer is told the old index afterwards. What remains is
    // outer, inner, side.
    domains.erase(domains.begin() + 1);
    renderer.DomainRemoved(1);
    ASSERT_EQ(Scene().Count(), 3);
    EXPECT_EQ(renderer.State().CascadeDomain(), 0) << "the framed domain went";
    EXPECT_TRUE(Scene().At(2).HasSnapshot()) << "the snapshot moved with its domain";
    EXPECT_EQ(Scene().Parent(1), 0) << "the innermost now sits in the outer domain";

    // Rewriting the file alone changes nothing in memory: LoadBathymetry reads it into the domain,
    // and DomainChanged passes it on. 3 x 4 nodes make the 12 values expected below.
    WriteBathymetry(folder.Path("inner.grd"), 3, 4, {20, 30, 20, 30}, [](int, int) { return 5.0f; });
    domains[1].LoadBathymetry();
    renderer.DomainChanged(1);
    EXPECT_EQ(Scene().At(1).grid.nx, 3u);
    EXPECT_EQ(Scene().At(1).bathymetry.size(), 12u);

    renderer.ClearDomains();
    EXPECT_EQ(Scene().Count(), 0);
}

TEST_F(RenderDomains, EveryIndexIsChecked)
{
    renderer.DomainAdded(0); // before Initialize: no list to read
    EXPECT_EQ(Scene().Count(), 0);
    MakeNestedProject();
    for (int bad : {-1, 4, 99})
    {
        SCOPED_TRACE(bad);
        // 4 is the index the next domain to be added would get, so DomainAdded is given 5, one
        // beyond it.
        renderer.DomainAdded(bad == 4 ? 5 : bad);
        renderer.DomainRemoved(bad);
        renderer.DomainChanged(bad);
        renderer.SetDisplayData(bad, std::vector<float>(121, 1.0f), RuvoRenderOptions::Eta);
        EXPECT_EQ(Scene().Count(), 4);
    }
    // One value short of the 11 x 11 nodes; the empty grid after it is refused on the same ground.
    renderer.SetDisplayData(0, std::vector<float>(120, 1.0f), RuvoRenderOptions::Eta);
    renderer.SetDisplayData(0, {}, RuvoRenderOptions::Eta);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Scene().At(i).HasSnapshot()) << "a grid of the wrong size is dropped";
}

TEST_F(RenderDomains, SnapshotsKeepTheLatestAndClearEtasDropsThemAll)
{
    MakeNestedProject();
    std::vector<float> first(121, 0.25f);
    // Moving a vector keeps its heap buffer, so an equal address later proves that no copy was
    // made on the way.
    const float* buffer = first.data();
    renderer.SetDisplayData(0, std::move(first), RuvoRenderOptions::Eta);
    EXPECT_EQ(Scene().At(0).snapshot.data(), buffer) << "the grid is moved in, not copied";
    const auto version = Scene().At(0).snapshotVersion;

    // Only the size of a snapshot is checked on arrival. NaN values are kept and left to the
    // drawing.
    std::vector<float> second(121, kNaN);
    renderer.SetDisplayData(0, std::move(second), RuvoRenderOptions::Current);
    EXPECT_TRUE(std::isnan(Scene().At(0).snapshot[0]));
    EXPECT_EQ(Scene().At(0).snapshotType, RuvoRenderOptions::Current);
    // The two grids have the same size, so the version is what marks the data as new.
    EXPECT_NE(Scene().At(0).snapshotVersion, version);

    renderer.SetDisplayData(2, std::vector<float>(36, 1.0f), RuvoRenderOptions::Eta);
    renderer.ClearEtas();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Scene().At(i).HasSnapshot()) << i;
}

TEST_F(RenderDomains, AnUnreadableBathymetryDrawsNothingAndSaysSoOnce)
{
    MakeNestedProject();
    // This file is never written. The domain still gets an entry, which keeps later indices in
    // step with the list.
    domains.push_back(CartesianDomain(folder.Path("missing.grd")));
    testing::internal::CaptureStderr();
    renderer.DomainAdded(4);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(Scene().Count(), 5);
    EXPECT_FALSE(Scene().At(4).Drawable());
    EXPECT_NE(said.find("missing.grd"), std::string::npos) << said;
    // The first and the last match are the same position, so the name occurs once.
    EXPECT_EQ(said.find("missing.grd"), said.rfind("missing.grd")) << "said once: " << said;
}

TEST(RenderSettings, MultipliersAndModesTakeOnlySoundValues)
{
    RuvoRenderer renderer;
    renderer.SetDepthMultiplier(2.0f);
    renderer.SetSurfaceMultiplier(3.0f);
    renderer.SetEtaMultiplier(4.0f);
    // The refused values follow sound ones, so falling back to a default would show as well.
    for (float bad : {kNaN, kInf, -1.0f})
    {
        renderer.SetDepthMultiplier(bad);
        renderer.SetSurfaceMultiplier(bad);
        renderer.SetEtaMultiplier(bad);
    }
    EXPECT_EQ(renderer.State().DepthMultiplier(), 2.0f);
    EXPECT_EQ(renderer.State().SurfaceMultiplier(), 3.0f);
    EXPECT_EQ(renderer.State().EtaMultiplier(), 4.0f);

    renderer.SetRenderMode(RuvoRenderMode::Domains);
    renderer.SetRenderMode(static_cast<RuvoRenderMode>(7));
    EXPECT_EQ(renderer.State().RenderMode(), RuvoRenderMode::Domains);
}

TEST(RenderSettings, WithoutAContextNothingDrawsAndNothingBreaks)
{
    RuvoRenderer renderer;
    // The start fails without a context, yet both render calls stay usable and report 0 as the
    // duration.
    EXPECT_FALSE(renderer.InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, "./", &RUVO_DEFAULT_CAMERA));
    EXPECT_EQ(renderer.Render(), 0.0f);
    EXPECT_EQ(renderer.RenderInteractive(), 0.0f);
}

// Big grids are thinned to about one vertex per two pixels, coarser while
// the mouse moves; small ones are drawn whole.
TEST(RenderThinning, StrideKeepsVerticesPerSideWithinTheViewport)
{
    struct Case
    {
        int nx, ny, width, height;
        bool interactive;
        int stride;
    };
    // 1280 pixels allow 640 vertices: 4000 / 640 = 6.25, rounded up to 7, and 2001 / 640 gives 4.
    // While the mouse moves, half as many are allowed: 4000 / 320 = 12.5, so 13. The 100 pixel
    // case stops at 32, not at the 80 that 4000 / 50 would give. An empty grid gets 1, so a loop
    // that steps by the stride always advances.
    const Case cases[] = {
        {11, 11, 640, 480, false, 1},      {4000, 4000, 1280, 720, false, 7},
        {4000, 4000, 1280, 720, true, 13}, {2001, 2001, 1280, 720, false, 4},
        {4000, 10, 100, 100, false, 32},   {0, 0, 1, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " in " << c.width << "x" << c.height);
        EXPECT_EQ(RuvoGLBackend::MeshStride(c.nx, c.ny, c.width, c.height, c.interactive), c.stride);
    }
}

TEST(RenderThinning, AGridWiderThanATextureKeepsEveryFactorthNodeAndItsEdges)
{
    // 5 x 4 nodes numbered 10 * row + column.
    std::vector<float> grid;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            grid.push_back(static_cast<float>(10 * j + i));
    int width = 0;
    int height = 0;
    // Factor 2 takes columns 0, 2, 4 and rows 0, 2. The last row, 3, is added because it is an
    // edge, while the last column is already in and isn't doubled. The size comes back through
    // width and height.
    const std::vector<float> thinned = RuvoGLBackend::Thinned(grid, 5, 4, 2, width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(thinned, (std::vector<float>{0, 2, 4, 20, 22, 24, 30, 32, 34}));
}
