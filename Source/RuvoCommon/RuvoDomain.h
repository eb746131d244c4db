#pragma once

#include "RuvoEnums.h"
#include "RuvoGridProps.h"

#include <string>
#include <vector>

// One nested grid of a project. Building it, or changing its bathymetry path,
// reads the bathymetry header and derives the metric cell sizes and a
// suggested time step. The domain list is ordered outermost first.
struct RuvoDomain
{
    RuvoDomainEquationType equation = RuvoDomainEquationType::NL_Spherical;
    bool coriolis = false;
    float depthThreshold = 50.0f;
    RuvoUtility::RuvoGridProps gridProps;
    double suggestedDt = 0.0;
    double dxMeters = 0.0;
    double dyMeters = 0.0;
    std::string bathyPath;
    std::string bathyFileName;
    std::string bathyFolder; // up to and including the last separator; outputs go here
    std::string gaugePath;
    std::string gaugeFileName;
    bool hasGauge = false;

    RuvoDomain() = default;
    explicit RuvoDomain(const std::string& bathymetryPath);
    RuvoDomain(const std::string& bathymetryPath, const std::string& gaugePath);

    void LoadBathymetry();

    const RuvoUtility::RuvoGridProps& GetGridProps() const { return gridProps; }
    RuvoUtility::RuvoGridProps& GetGridProps() { return gridProps; }
    RuvoDomainEquationType GetEquation() const { return equation; }
    bool GetCoriolis() const { return coriolis; }
    float GetDepthThreshold() const { return depthThreshold; }
    double GetSuggestedDt() const { return suggestedDt; }
    double GetDxMeters() const { return dxMeters; }
    double GetDyMeters() const { return dyMeters; }
    double GetAverageCellSize() const { return (dxMeters + dyMeters) / 2.0; }
    const std::string& GetGaugePath() const { return gaugePath; }
    const std::string& GetBathyFileName() const { return bathyFileName; }
    const std::string& GetBathyPath() const { return bathyPath; }

    void SetEquation(RuvoDomainEquationType e) { equation = e; }
    void SetCoriolis(bool c) { coriolis = c; }
    void SetDepthThreshold(float d) { depthThreshold = d; }
    void SetBathyPath(const std::string& path);
    void SetGaugePath(const std::string& path);

private:
    void SplitBathyPath();
};

namespace RuvoUtility
{
// Refuses (Domains_Not_Descending) a list in which two domains share a
// folder: every output of a domain goes into its folder under the same names,
// so one domain's files would overwrite the other's. Standard error says
// which; `engine` opens the message.
[[nodiscard]] int CheckDomainFolders(const std::vector<RuvoDomain>& domains, const char* engine);
} // namespace RuvoUtility
