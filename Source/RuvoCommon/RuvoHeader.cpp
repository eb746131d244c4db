/*
 * Builds the shared defaults and display texts. Three factory functions fill option, render and
 * camera objects with fixed values, and the constants at the end call them during dynamic
 * initialisation. The texts are joined from compile-time pieces, and some reuse constants defined
 * above them, so the order of the definitions matters.
 */
#include "RuvoHeader.h"

namespace
{
constexpr int kMajorVersion = 9;
constexpr int kMinorVersion = 0;
constexpr const char* kProductName = "Marevane";
constexpr const char* kAuthors = "the Marevane developers";

// Scales 0 to 255 channels to 0 to 1, so 122, 58, 7 becomes about 0.478, 0.227, 0.027.
KxVector3 Rgb255(float r, float g, float b)
{
    return KxVector3(r, g, b) / KxVector3(255.0f);
}
} // namespace

namespace RuvoUtility
{
// Reads no namespace-scope object, so the result does not depend on which static initialisers have
// already run.
RuvoSimulationOptions MakeDefaultOptions()
{
    RuvoSimulationOptions o;
    o.simulator = RuvoSimulatorType::CPU_Simulator;
    o.threads = 0;
    o.saveType = RuvoSaveFileType::GRD_Binary;
    o.varDt = false;
    o.dt = 0.1f;
    o.start = 0.0f;
    o.end = 10.0f;
    o.fileInterval = 60.0f;
    o.gaugeInterval = 10;
    o.frictOmitThreshold = 1000.0f;
    o.frictionType = RuvoFrictionType::Constant;
    o.frictionConstant = 0.015f;
    o.outputFlux = false;
    o.outputVelocity = false;
    o.outputSquareFR = false;
    o.fluxInterval = 600.0f;
    o.velocityInterval = 600.0f;
    o.squareFRInterval = 600.0f;
    o.wallDepthLimit = -40.0f;
    o.velocityLimit = 40.0f;
    o.flowDepthLimit = 0.1f;
    o.periodicInputOn = false;
    o.periodicEtaFrom = 0;
    o.periodicEtaTo = 0;
    o.periodicInputAxis = RuvoPeriodAxis::X_Axis;
    o.periodicFileUseOnlyEta = true;
    o.sedimentAnalysisOn = false;
    return o;
}

RuvoRenderOptions MakeDefaultRenderOptions()
{
    RuvoRenderOptions r;
    r.bathyColors = {Rgb255(255, 255, 255), Rgb255(122, 58, 7),    Rgb255(170, 108, 7),
                     Rgb255(186, 144, 38),  Rgb255(214, 214, 0),   Rgb255(159, 188, 16),
                     Rgb255(56, 124, 51),   Rgb255(225, 225, 225), Rgb255(200, 200, 200),
                     Rgb255(180, 180, 180), Rgb255(120, 120, 120), Rgb255(90, 90, 90),
                     Rgb255(60, 60, 60)};
    r.bathyMin = -1200.0f;
    r.bathyMax = 1200.0f;
    // These colours are already in the 0 to 1 range and must not go through Rgb255.
    r.etaColors = {KxVector3(0.086f, 0.054f, 1.0f), KxVector3(0.74f, 0.95f, 1.0f),
                   KxVector3(1.0f, 0.18f, 0.18f)};
    r.etaMin = -1.0f;
    r.etaMax = 1.0f;
    r.outputType = RuvoRenderOptions::Eta;
    r.outputFrom = 0;
    r.outputTo = 0;
    r.displayOn = true;
    r.displayType = RuvoRenderOptions::Eta;
    r.etaMultiplier = 1.0f;
    r.etaMultiplierMax = 10.0f;
    r.bathyMultiplier = 1.0f;
    r.bathyMultiplierMax = 10.0f;
    r.elevMultiplier = 1.0f;
    r.elevMultiplierMax = 10.0f;
    r.orthographic = false;
    r.rendererFlag = false;
    r.rendererValue = 0;
    r.rendererVector1 = KxVector3(10.0f, 10.0f, 0.0f);
    r.rendererVector2 = KxVector3(0.0f, 0.0f, 0.0f);
    r.rendererVector3 = KxVector3(0.0f, 1.0f, 0.0f);
    r.rendererScale = 1.0f;
    return r;
}

RuvoCamera MakeDefaultCamera()
{
    RuvoCamera c;
    c.fieldOfView = 90.0f;
    c.nearPlane = 0.005f;
    c.farPlane = 8.0f;
    c.width = 640.0f;
    c.height = 480.0f;
    // The view direction from here to the centre of interest is (0, 0.5, -1), about 1.12 long,
    // which puts the target between the near and far planes. It is not parallel to the up vector,
    // so the two can span a view orientation.
    c.position = KxVector3(0.5f, 0.0f, 1.0f);
    c.centerOfInterest = KxVector3(0.5f, 0.5f, 0.0f);
    c.up = KxVector3(0.0f, 0.0f, 1.0f);
    return c;
}
} // namespace RuvoUtility

// The fixed "0" pads a one-digit minor number: 0 gives "00".
const std::string RUVO_VERSION = std::to_string(0) + std::to_string(kMinorVersion);
const std::string RUVO_BETA = "BETA version for test";
// RUVO_BETA has to stay defined above this line, because objects in one source file are
// initialised from top to bottom.
const std::string RUVO_CREDITS = std::string(" by ") + kAuthors + " - " + RUVO_BETA;
// Needs RUVO_VERSION built first; with major 9 and minor 0 the title reads "Marevane v9.00".
const std::string RUVO_TITLE =
    std::string(kProductName) + " v" + std::to_string(kMajorVersion) + "." + RUVO_VERSION;
// Starts from a std::string because two character literals cannot be joined with +. The ";;"
// separates the three file types.
const std::string RUVO_GRID_FILTER = std::string("Surfer Grid Files (*.") + "grd" +
                                     ");;Unidata NetCDF Files (*." + "nc" +
                                     ");;ESRI ASCII raster format (*." + "asc" + ")";
const std::string RUVO_DAT_FILTER = "Dat Files (*.dat)";
const std::string RUVO_PROJECT_FILTER = std::string("Marevane Project (*.") + "marev" + ")";
const RuvoSimulationOptions RUVO_DEFAULT_OPTIONS = RuvoUtility::MakeDefaultOptions();
const RuvoRenderOptions RUVO_DEFAULT_RENDER_OPTIONS = RuvoUtility::MakeDefaultRenderOptions();
const RuvoCamera RUVO_DEFAULT_CAMERA = RuvoUtility::MakeDefaultCamera();
