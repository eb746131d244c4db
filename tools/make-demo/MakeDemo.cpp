// marevane-make-demo: cuts the bundled demo project out of a global relief
// grid. The demo is the Japan Trench off north-east Honshu: an outer domain at
// the relief's own 5 arc-minute spacing, a nested coastal domain a third of
// that spacing over the Sendai Bay and Sanriku coast, a smooth sea-floor
// uplift above the trench's landward slope, and tide-gauge-like points off
// real harbours.
//
//   marevane-make-demo RELIEF.nc OUTPUT_FOLDER
//
// RELIEF.nc is elevation in metres, positive up (the 5-minute ETOPO grid);
// the grids written are depth, positive down, as the engines read it.
#include "DemoRelief.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoPhysics.h"
#include "RuvoProject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr double kOuterStep = 1.0 / 12.0; // degrees, the relief's own spacing
constexpr int kNestRatio = 3;             // the engines nest a child at a third of its parent's cells

struct Lattice
{
    double west;
    double south;
    int columns;
    int rows;
    double step;

    double Lon(int i) const { return west + i * step; }
    double Lat(int j) const { return south + j * step; }
    double East() const { return Lon(columns - 1); }
    double North() const { return Lat(rows - 1); }
};

// 138E-148E, 34N-44N: the trench from off Boso to off Hokkaido and the coast
// facing it.
const Lattice kOuter = {138.0, 34.0, 121, 121, kOuterStep};

// Its corner lies on an outer node and it spans whole outer cells, so that
// every third node of the child is a node of the outer domain.
const Lattice kCoast = {138.0 + 33 * kOuterStep, 34.0 + 42 * kOuterStep, 18 * kNestRatio + 1,
                        24 * kNestRatio + 1, kOuterStep / kNestRatio};

// The uplift: an elliptical Gaussian hump along the trench's strike.
struct Uplift
{
    double lon = 143.3;
    double lat = 38.3;
    double strikeDeg = 16.0; // the trench runs NNE here
    double alongKm = 60.0;   // standard deviations of the hump
    double acrossKm = 25.0;
    double amplitudeM = 2.0;
    double cutoffM = 1e-3; // below this the grid holds exact zeros

    double At(double x, double y) const
    {
        const double kmPerDeg = RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad / 1000.0;
        const double east = (x - lon) * kmPerDeg * std::cos(lat * RuvoPhysics::kDegToRad);
        const double north = (y - lat) * kmPerDeg;
        const double s = strikeDeg * RuvoPhysics::kDegToRad;
        const double along = east * std::sin(s) + north * std::cos(s);
        const double across = east * std::cos(s) - north * std::sin(s);
        const double v =
            amplitudeM *
            std::exp(-0.5 * (along * along / (alongKm * alongKm) + across * across / (acrossKm * acrossKm)));
        return v < cutoffM ? 0.0 : v;
    }
};

struct Gauge
{
    const char* name;
    double lon;
    double lat;
};

// Off real harbours, moved out to sea as far as the coarse relief's coastline
// needs: a gauge within a few cells of this shelf's coast reads only the
// shelf's 10 m plateau.
const std::vector<Gauge> kOuterGauges = {
    {"Hachinohe", 141.67, 40.58}, {"Miyako", 142.10, 39.63}, {"Kamaishi", 142.08, 39.25},
    {"Onagawa", 141.67, 38.42},   {"Soma", 141.33, 37.83},   {"Choshi", 141.00, 35.67},
};
const std::vector<Gauge> kCoastGauges = {
    {"Kamaishi", 142.03, 39.26},
    {"Ofunato", 141.87, 39.00},
    {"Onagawa", 141.64, 38.42},
    {"Soma", 141.25, 37.83},
};

RuvoUtility::RuvoGridProps PropsOf(const Lattice& l, const std::vector<float>& values)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = static_cast<std::uint32_t>(l.columns);
    p.ny = static_cast<std::uint32_t>(l.rows);
    p.xMin = l.west;
    p.xMax = l.East();
    p.yMin = l.south;
    p.yMax = l.North();
    p.dx = (p.xMax - p.xMin) / p.nx;
    p.dy = (p.yMax - p.yMin) / p.ny;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    p.zMin = *lo;
    p.zMax = *hi;
    return p;
}

std::vector<float> Sample(const Lattice& l, const std::function<double(double, double)>& f)
{
    std::vector<float> v(static_cast<std::size_t>(l.columns) * static_cast<std::size_t>(l.rows));
    for (int j = 0; j < l.rows; ++j)
    {
        for (int i = 0; i < l.columns; ++i)
        {
            v[static_cast<std::size_t>(j) * l.columns + i] = static_cast<float>(f(l.Lon(i), l.Lat(j)));
        }
    }
    return v;
}

bool WriteGrid(const Lattice& l, const std::vector<float>& values, const std::string& path)
{
    const int code = RuvoUtility::WriteGRDText(values.data(), PropsOf(l, values), path);
    if (code != OK)
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), RuvoUtility::GetErrorMessage(code));
    }
    return code == OK;
}

// Every gauge must sit on water at its nearest node, or its history is a
// flat line on land.
bool WriteGauges(const Lattice& l, const std::vector<float>& depth, const std::vector<Gauge>& gauges,
                 const std::string& path)
{
    std::ofstream out(path);
    bool allWet = true;
    for (const Gauge& g : gauges)
    {
        const int i = static_cast<int>(std::lround((g.lon - l.west) / l.step));
        const int j = static_cast<int>(std::lround((g.lat - l.south) / l.step));
        const float d = depth[static_cast<std::size_t>(j) * l.columns + i];
        if (d < 10.0f)
        {
            std::fprintf(stderr, "%s: gauge %s lies on land or in water under 10 m (%.1f m)\n", path.c_str(),
                         g.name, d);
            allWet = false;
        }
        out << g.name << " " << g.lon << " " << g.lat << "\n";
    }
    return allWet && static_cast<bool>(out);
}

RuvoSimulationOptions DemoOptions()
{
    RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
    o.simulator = RuvoSimulatorType::CPU_Simulator;
    o.saveType = RuvoSaveFileType::GRD_Binary;
    o.dt = 4.0f;
    o.end = 60.0f;
    o.fileInterval = 60.0f;
    o.gaugeInterval = 15;
    o.frictionType = RuvoFrictionType::Constant;
    o.frictionConstant = 0.025f;
    // Grids this small give each thread too little work to pay for the
    // barriers of a step: more threads only slow the demo on a busy machine.
    o.threads = 2;
    return o;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s RELIEF.nc OUTPUT_FOLDER\n", argv[0]);
        return 64;
    }
    // The project stores its paths relative to its own folder, which takes
    // absolute paths to begin with.
    const std::string folder = fs::absolute(argv[2]).lexically_normal().string() + "/";
    DemoRelief relief;
    const std::string failure =
        relief.Read(argv[1], kOuter.west, kOuter.East(), kOuter.south, kOuter.North());
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 2;
    }
    const auto depth = [&relief](double lon, double lat) { return -relief.ElevationAt(lon, lat); };
    const Uplift uplift;
    const std::vector<float> outerDepth = Sample(kOuter, depth);
    const std::vector<float> coastDepth = Sample(kCoast, depth);
    std::vector<float> eta =
        Sample(kOuter, [&uplift](double lon, double lat) { return uplift.At(lon, lat); });
    for (std::size_t k = 0; k < eta.size(); ++k)
    {
        eta[k] = outerDepth[k] > 0.0f ? eta[k] : 0.0f; // the sea floor moves, not the land
    }

    for (const char* sub : {"outer", "coast"})
    {
        fs::create_directories(folder + sub);
    }
    bool ok = WriteGrid(kOuter, outerDepth, folder + "outer/bathymetry.grd") &&
              WriteGrid(kCoast, coastDepth, folder + "coast/bathymetry.grd") &&
              WriteGrid(kOuter, eta, folder + "uplift.grd");
    ok = WriteGauges(kOuter, outerDepth, kOuterGauges, folder + "outer/gauges.txt") && ok;
    ok = WriteGauges(kCoast, coastDepth, kCoastGauges, folder + "coast/gauges.txt") && ok;
    if (!ok)
    {
        return 1;
    }

    std::vector<RuvoDomain> domains = {
        RuvoDomain(folder + "outer/bathymetry.grd", folder + "outer/gauges.txt"),
        RuvoDomain(folder + "coast/bathymetry.grd", folder + "coast/gauges.txt"),
    };
    std::vector<RuvoFaultInput> sources = {{folder + "uplift.grd", "", "", 0.0f}};
    const int code = RuvoUtility::WriteProject(domains, sources, DemoOptions(), folder + "demo.marev");
    if (code != OK)
    {
        std::fprintf(stderr, "%sdemo.marev: %s\n", folder.c_str(), RuvoUtility::GetErrorMessage(code));
        return code;
    }
    for (const RuvoDomain& d : domains)
    {
        std::printf("%s: %u x %u, depth %.0f to %.0f m, suggested dt %.2f s\n", d.GetBathyPath().c_str(),
                    d.GetGridProps().nx, d.GetGridProps().ny, d.GetGridProps().zMin, d.GetGridProps().zMax,
                    d.GetSuggestedDt());
    }
    return 0;
}
