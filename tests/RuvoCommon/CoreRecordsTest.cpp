/*
 * Pins the error texts, enum names, titles and default settings shared through the common headers,
 * together with the arithmetic of the small vector type. Numbers are compared exactly, without a
 * tolerance, and most texts word for word, so a deliberate change to one of them has to be made
 * here as well.
 */
#include "KxVector3.h"
#include "RuvoEnums.h"
#include "RuvoError.h"
#include "RuvoHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace RuvoUtility;

TEST(ErrorCodes, MessagesWordForWord)
{
    EXPECT_STREQ(GetErrorMessage(OK), "OK");
    EXPECT_STREQ(GetErrorMessage(File_Not_Open), "A file does not exist or cannot be opened.");
    EXPECT_STREQ(GetErrorMessage(Gauges_Out_Of_Bounds), "Some or all gauge Points are out of bounds.");
    EXPECT_STREQ(GetErrorMessage(GPU_No_NetCDF_Output), "GPU Simulator does not support netcdf output.");
    EXPECT_STREQ(GetErrorMessage(Corrupted_Grid), "Grid file is truncated or malformed.");
    EXPECT_STREQ(GetErrorMessage(Unstable_Time_Step), "Time step is above the stability limit of a domain.");
    // A code other than OK can still allow a run: gauges out of bounds do, a missing bathymetry
    // and gauge pair does not.
    EXPECT_TRUE(IsRunnable(OK));
    EXPECT_TRUE(IsRunnable(Gauges_Out_Of_Bounds));
    EXPECT_FALSE(IsRunnable(No_Bathy_Gauge_Pair));
}

TEST(ErrorCodes, EveryCodeHasItsOwnMessageAndOthersAreSafe)
{
    // The loop covers the codes from 0 up to RUVO_ERROR_SIZE, so a code added below that bound is
    // checked without a change here. Neighbouring codes must differ in text.
    for (int code = 0; code < RUVO_ERROR_SIZE; ++code)
    {
        SCOPED_TRACE(code);
        ASSERT_NE(GetErrorMessage(code), nullptr);
        EXPECT_GT(std::strlen(GetErrorMessage(code)), 1u);
        if (code > 0)
        {
            EXPECT_STRNE(GetErrorMessage(code), GetErrorMessage(code - 1));
        }
    }
    // Values just outside the range on either side must still yield a string, so callers can print
    // the result without a null check.
    EXPECT_NE(GetErrorMessage(-1), nullptr);
    EXPECT_NE(GetErrorMessage(RUVO_ERROR_SIZE), nullptr);
}

TEST(ErrorCodes, ConcurrentFirstCallsAgree)
{
    // The vector has its full size before the threads start, so each thread writes its own slot
    // and nothing is reallocated. The slots are read only after the joins.
    std::vector<const char*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        threads.emplace_back([&seen, i] { seen[i] = GetErrorMessage(No_Source_Input); });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (const char* s : seen)
    {
        // This compares pointers, not characters: the threads must all be given the same stored
        // string.
        EXPECT_EQ(s, seen[0]);
    }
}

TEST(Enums, NamesRoundTripExactly)
{
    // The casts need enumerators that run from 0 without gaps up to the size constant. A name
    // missing in either direction breaks the round trip.
    for (int i = 0; i < RUVO_EQUATION_SIZE; ++i)
    {
        const auto e = static_cast<RuvoDomainEquationType>(i);
        EXPECT_EQ(StringToEquation(EquationToString(e)), e);
    }
    for (int i = 0; i < RUVO_SIMULATOR_SIZE; ++i)
    {
        const auto e = static_cast<RuvoSimulatorType>(i);
        EXPECT_EQ(StringToSimulator(SimulatorToString(e)), e);
    }
    for (int i = 0; i < RUVO_SAVE_SIZE; ++i)
    {
        const auto e = static_cast<RuvoSaveFileType>(i);
        EXPECT_EQ(StringToSaveType(SaveTypeToString(e)), e);
    }
    for (int i = 0; i < RUVO_FRICT_SIZE; ++i)
    {
        const auto e = static_cast<RuvoFrictionType>(i);
        EXPECT_EQ(StringToFriction(FrictionToString(e)), e);
    }
    for (int i = 0; i < RUVO_PERIOD_SIZE; ++i)
    {
        const auto e = static_cast<RuvoPeriodAxis>(i);
        EXPECT_EQ(StringToPeriodAxis(PeriodAxisToString(e)), e);
    }
    EXPECT_EQ(SimulatorToString(RuvoSimulatorType::Legacy_Simulator), "Legacy_Simulator");
    EXPECT_EQ(static_cast<int>(RuvoSimulatorType::Legacy_Simulator), 0);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. The failure line is
// reached only when the call returns; an exception of another type leaves this function and fails
// the test in the framework.
void ExpectDomainError(void (*call)(), const char* text)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception for " << text;
    }
    catch (const std::domain_error& e)
    {
        EXPECT_STREQ(e.what(), text);
    }
}

TEST(Enums, UnknownNamesThrowTheirOwnText)
{
    // Names match exactly: a different case, a trailing space or an empty name is refused. The
    // spelling of the expected texts is part of the check.
    ExpectDomainError([] { (void)StringToEquation("nl_spherical"); }, "Corrupted Equation Name");
    ExpectDomainError([] { (void)StringToEquation("NL_Spherical "); }, "Corrupted Equation Name");
    ExpectDomainError([] { (void)StringToSimulator("GPU"); }, "Corrputed Simulator Name");
    ExpectDomainError([] { (void)StringToSaveType(""); }, "Corrputed Save Name");
    ExpectDomainError([] { (void)StringToFriction("file"); }, "Corrputed Frict Name");
    ExpectDomainError([] { (void)StringToPeriodAxis("XY"); }, "Corrputed Period Axis Name");
}

TEST(HeaderConstants, TitlesAndFilters)
{
    EXPECT_EQ(RUVO_VERSION, "00");
    EXPECT_EQ(RUVO_TITLE, "Marevane v9.00");
    EXPECT_EQ(RUVO_GRID_FILTER,
              "Surfer Grid Files (*.grd);;Unidata NetCDF Files (*.nc);;ESRI ASCII raster format (*.asc)");
    EXPECT_EQ(RUVO_PROJECT_FILTER, "Marevane Project (*.marev)");
    EXPECT_EQ(RUVO_DAT_FILTER, "Dat Files (*.dat)");
    // With a start position of 0, rfind can match only at the very beginning, so this tests a
    // prefix.
    EXPECT_EQ(RUVO_CREDITS.rfind(" by ", 0), 0u);
    EXPECT_NE(RUVO_CREDITS.find(" - BETA version for test"), std::string::npos);
}

TEST(HeaderConstants, DefaultRunSettings)
{
    const RuvoSimulationOptions& o = RUVO_DEFAULT_OPTIONS;
    EXPECT_EQ(o.simulator, RuvoSimulatorType::CPU_Simulator);
    EXPECT_EQ(o.saveType, RuvoSaveFileType::GRD_Binary);
    // The f suffix matters: 0.1f widened to double is not equal to 0.1, so a double literal would
    // fail.
    EXPECT_EQ(o.dt, 0.1f);
    EXPECT_EQ(o.end, 10.0f);
    EXPECT_EQ(o.fileInterval, 60.0f);
    EXPECT_EQ(o.gaugeInterval, 10u);
    EXPECT_EQ(o.frictionType, RuvoFrictionType::Constant);
    EXPECT_EQ(o.frictionConstant, 0.015f);
    EXPECT_EQ(o.wallDepthLimit, -40.0f);
    EXPECT_EQ(o.flowDepthLimit, 0.1f);
    EXPECT_TRUE(o.periodicFileUseOnlyEta);
    EXPECT_TRUE(o.frictionFileName.empty());
}

TEST(HeaderConstants, DefaultRenderOptionsAndCamera)
{
    const RuvoRenderOptions& r = RUVO_DEFAULT_RENDER_OPTIONS;
    // The sizes are asserted first because the lines below index into both lists.
    ASSERT_EQ(r.bathyColors.size(), 13u);
    ASSERT_EQ(r.etaColors.size(), 3u);
    EXPECT_EQ(r.bathyColors[1].x, 122.0f / 255.0f);
    EXPECT_EQ(r.bathyColors[1].y, 58.0f / 255.0f);
    EXPECT_EQ(r.bathyColors[1].z, 7.0f / 255.0f);
    EXPECT_EQ(r.etaColors[0].x, 0.086f);
    EXPECT_TRUE(r.displayOn);
    EXPECT_EQ(r.rendererVector1.x, 10.0f);
    EXPECT_EQ(r.rendererVector3.y, 1.0f);
    EXPECT_EQ(RUVO_DEFAULT_CAMERA.fieldOfView, 90.0f);
    EXPECT_EQ(RUVO_DEFAULT_CAMERA.position.z, 1.0f);
    EXPECT_EQ(RUVO_DEFAULT_CAMERA.up.z, 1.0f);
}

TEST(Vector3, ConstructionAndArithmetic)
{
    const KxVector3 zero;
    EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);
    const KxVector3 all(2.0f);
    EXPECT_EQ(all.y, 2.0f);
    const KxVector3 scaled = KxVector3(1.0f, 2.0f, 3.0f) * 2.0f;
    EXPECT_EQ(scaled.z, 6.0f);
    // Division works component by component, and a single argument fills all three, so this gives
    // 122/255, 58/255 and 7/255.
    const KxVector3 q = KxVector3(122, 58, 7) / KxVector3(255);
    EXPECT_EQ(q.x, 122.0f / 255.0f);
    EXPECT_EQ(q.z, 7.0f / 255.0f);
}
} // namespace
