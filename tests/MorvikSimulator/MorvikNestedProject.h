#pragma once

#include "MorvikTestSupport.h"

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoHeader.h"
#include "RuvoSimulationOptions.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Three nested spherical domains of 31 x 31 nodes on the equator, each a third
// of its parent's cell (1', 1/3', 1/9'), the child's corner 9 parent cells in
// from its parent's. Each domain lives in its own folder "d0/", "d1/", "d2/"
// with a gauge list; the outer domain has a strip of land on its east side.
struct MorvikNestedProject
{
    static constexpr int kSize = 31;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;

    static double Step(int level) { return 1.0 / 60.0 / std::pow(3.0, level); }
    static double Corner(int level)
    {
        double c = 0.0;
        for (int l = 1; l <= level; ++l)
        {
            c += 9.0 * Step(l - 1);
        }
        return c;
    }

    // No domains and no files: a fixture's member until its folder exists.
    MorvikNestedProject() = default;

    // `depth` of a domain level at node (i, j); `eta` the outer source.
    MorvikNestedProject(const std::string& folder, const std::function<float(int, int, int)>& depth,
                        const std::function<double(int, int)>& eta, const std::string& gauges)
    {
        for (int level = 0; level < 3; ++level)
        {
            const std::string sub = folder + "d" + std::to_string(level) + "/";
            std::filesystem::create_directories(sub);
            const double lo = Corner(level);
            const double hi = lo + (kSize - 1) * Step(level);
            std::ofstream(sub + "bathy.grd")
                << SurferText(kSize, kSize, lo, hi, lo, hi, [&](int i, int j) { return depth(level, i, j); });
            std::ofstream(sub + "gauges.txt") << gauges;
            RuvoDomain d;
            d.equation = RuvoDomainEquationType::NL_Spherical;
            d.bathyPath = sub + "bathy.grd";
            d.gaugePath = sub + "gauges.txt";
            d.bathyFolder = sub;
            d.dxMeters = Step(level) * 6371008.0 * 0.017453292519943295;
            domains.push_back(d);
        }
        const double hi = (kSize - 1) * Step(0);
        std::ofstream(folder + "eta.grd") << SurferText(kSize, kSize, 0.0, hi, 0.0, hi, eta);
        faults.push_back({folder + "eta.grd", "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.threads = 1;
        options.dt = 20.0f; // Courant number 0.24 in every domain
        options.start = 0.0f;
        options.frictionConstant = 0.0f;
        options.saveType = RuvoSaveFileType::GRD;
    }
};
