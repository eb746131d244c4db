#include "RuvoMorvikRun.h"

#include "RuvoError.h"
#include "RuvoGauge.h"
#include "RuvoMorvikFinish.h"
#include "RuvoMorvikGaugeOutput.h"
#include "RuvoMorvikNesting.h"
#include "RuvoMorvikOutputSchedule.h"
#include "RuvoMorvikPeriodicOutput.h"
#include "RuvoMorvikStepLength.h"
#include "RuvoPaths.h"
#include "RuvoTimeSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

namespace RuvoMorvik
{
double RoundHalfUp(double v)
{
    return std::floor(v + 0.5) >= std::ceil(v) ? std::ceil(v) : std::floor(v);
}

bool GaugeCell(const RuvoMorvikDomain& d, double x, double y, int& column, int& row)
{
    if (!std::isfinite(x) || !std::isfinite(y) || x < d.xMin || x > d.xMax || y < d.yMin || y > d.yMax)
    {
        return false;
    }
    // Node k of the grid lies at xMin + (k - 1) * extent / (nx - 1).
    const double c = RoundHalfUp(std::fabs(x - d.xMin) / (std::fabs(d.xMax - d.xMin) / (d.nx - 1))) + 1.0;
    const double r = RoundHalfUp(std::fabs(y - d.yMin) / (std::fabs(d.yMax - d.yMin) / (d.ny - 1))) + 1.0;
    if (!(c >= 1.0 && c <= d.nx && r >= 1.0 && r <= d.ny))
    {
        return false;
    }
    column = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}
} // namespace RuvoMorvik

namespace
{
// The time-series level is forced on columns (Y axis) or rows (X axis)
// periodicEtaFrom..periodicEtaTo of the outer domain; they must lie on it.
bool SeriesRangeFits(const RuvoSimulationOptions& options, const RuvoMorvikDomain& outer)
{
    const std::uint32_t from = options.periodicEtaFrom;
    const std::uint32_t to = options.periodicEtaTo;
    const bool columns = options.periodicInputAxis != RuvoPeriodAxis::X_Axis;
    const bool rows = options.periodicInputAxis != RuvoPeriodAxis::Y_Axis;
    const bool ordered = from >= 1 && from <= to;
    return ordered && (!columns || to <= static_cast<std::uint32_t>(outer.nx)) &&
           (!rows || to <= static_cast<std::uint32_t>(outer.ny));
}

// 3^k, the number of sub-steps of a child at nesting depth k.
int SubSteps(std::size_t k)
{
    int n = 1;
    for (std::size_t d = 0; d < k; ++d)
    {
        n *= 3;
    }
    return n;
}
} // namespace

int RuvoMorvikRun::Initialize(const RuvoSimulationOptions& options, const std::vector<RuvoDomain>* domains,
                              const std::vector<RuvoFaultInput>* faults,
                              const std::function<int(const std::vector<RuvoStepLimit>&)>& checkLimits)
{
    if (domains == nullptr || domains->empty())
    {
        return No_Bathy_Gauge_Pair;
    }
    if (faults == nullptr || faults->empty())
    {
        return No_Source_Input;
    }
    if (const int folders = RuvoUtility::CheckDomainFolders(*domains, "Second CPU engine"); folders != OK)
    {
        return folders;
    }
    ReleaseRecords();
    for (const RuvoDomain& domain : *domains)
    {
        RuvoMorvikDomain record;
        const int code = record.BuildFrom(domain);
        records.push_back(std::move(record));
        if (code != OK)
        {
            return code;
        }
    }
    stepScale = 1.0f;
    nextDt = 0.0f;
    previousStep = 0;
    firstCall = true;
    runOptions = options;

    int code = ReadRecords(options);
    if (code != OK)
    {
        return code;
    }
    code = CheckNesting();
    if (code != OK)
    {
        return code;
    }
    dx0 = static_cast<float>(domains->front().dxMeters);
    if (!(options.dt > 0.0f) || !std::isfinite(options.dt))
    {
        return Zero_Delta_T;
    }
    if (!(dx0 > 0.0f) || !std::isfinite(dx0))
    {
        return Zero_Delta_X;
    }
    // The series is read here line by line, one a step, but checked whole by
    // the rule every engine applies.
    RuvoTimeSeries checked;
    if (options.periodicInputOn)
    {
        ReportLoading(options.timeEtaFileName);
    }
    code = RuvoUtility::OpenRunSeries(options, checked);
    if (code != OK)
    {
        return code;
    }
    if (options.periodicInputOn && !SeriesRangeFits(options, records.front()))
    {
        return Bad_Series_Interval;
    }
    code = checkLimits(StepLimits(options, *domains));
    if (code != OK)
    {
        return code;
    }
    code = ReadSources(*faults);
    if (code != OK)
    {
        return code;
    }

    for (std::size_t k = 0; k < records.size(); ++k)
    {
        RuvoMorvikDomain& record = records[k];
        if (record.IsSpherical())
        {
            const double dtDomain = static_cast<double>(options.dt) / SubSteps(k);
            RuvoMorvik::ComputeSphericalCoefficients(RuvoMorvik::CellArcMinutes(record), dtDomain, record);
        }
    }
    bool anyGaugeList = false;
    for (RuvoMorvikDomain& record : records)
    {
        anyGaugeList = PlaceGauges(record) || anyGaugeList;
    }
    for (const RuvoMorvikDomain& record : records)
    {
        WriteInputSummary(record, options, anyGaugeList);
    }
    seriesStream.close();
    seriesStream.clear();
    if (options.periodicInputOn)
    {
        seriesStream.open(RuvoUtility::OsPath(options.timeEtaFileName));
    }
    return OK;
}

std::vector<RuvoStepLimit> RuvoMorvikRun::StepLimits(const RuvoSimulationOptions& options,
                                                     const std::vector<RuvoDomain>& domains)
{
    std::vector<RuvoStepLimit> limits;
    stableStep = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < records.size(); ++k)
    {
        RuvoStepLimit limit;
        limit.domain = static_cast<int>(k) + 1;
        limit.file = domains[k].bathyFileName;
        limit.step = options.dt;
        limit.limit = RuvoMorvik::StableRunStep(records[k], SubSteps(k), dx0);
        // A child steps a 3^k-th of the run's step: its own suggestion, in run steps.
        limit.suggested = domains[k].suggestedDt * SubSteps(k);
        stableStep = std::min(stableStep, limit.limit);
        limits.push_back(limit);
    }
    return limits;
}

int RuvoMorvikRun::ReadRecords(const RuvoSimulationOptions& options)
{
    for (RuvoMorvikDomain& record : records)
    {
        record.etaOutputCount = 0;
        record.snapshotCount[0] = record.snapshotCount[1] = record.snapshotCount[2] = 0;
        record.stepReport = 0.0f;
        RuvoMorvikGridFile bathymetry;
        ReportLoading(record.bathyPath);
        int code = RuvoMorvik::ReadBathymetry(record, bathymetry);
        if (code == OK)
        {
            code = record.AllocateGrids(options.threads);
        }
        if (code != OK)
        {
            return code;
        }
        RuvoMorvik::CopyDepth(bathymetry, record);
        record.FillDerivedGrids(options.frictionConstant);
        if (options.sedimentAnalysisOn)
        {
            ReportLoading(options.sedimentFile);
            code = RuvoMorvik::ReadSediment(record, options.sedimentFile);
            if (code != OK)
            {
                return code;
            }
        }
    }
    return OK;
}

// The exchange between nested domains works on a fixed pattern of parent and
// child cells; a pair that does not fit it would run, but with its waves in
// the wrong places and at the wrong times.
int RuvoMorvikRun::CheckNesting() const
{
    for (std::size_t k = 1; k < records.size(); ++k)
    {
        const std::string fault = RuvoMorvik::NestingFault(records[k - 1], records[k]);
        if (!fault.empty())
        {
            std::fprintf(stderr, "Cannot nest %s in %s: %s.\n", records[k].bathyPath.c_str(),
                         records[k - 1].bathyPath.c_str(), fault.c_str());
            return Domains_Not_Descending;
        }
    }
    return OK;
}

int RuvoMorvikRun::ReadSources(const std::vector<RuvoFaultInput>& faults)
{
    sources.clear();
    const RuvoMorvikDomain& outer = records.front();
    for (const RuvoFaultInput& fault : faults)
    {
        RuvoMorvikSource source;
        const int code = RuvoMorvik::ReadSource(fault, outer.nx, outer.ny, source,
                                                [this](const std::string& path) { ReportLoading(path); });
        if (code != OK)
        {
            return code;
        }
        sources.push_back(std::move(source));
    }
    return OK;
}

bool RuvoMorvikRun::PlaceGauges(RuvoMorvikDomain& record)
{
    record.gaugeCount = 0;
    record.gaugeI.clear();
    record.gaugeJ.clear();
    if (!record.gaugePath.empty())
    {
        ReportLoading(record.gaugePath);
    }
    std::string text;
    if (record.gaugePath.empty() ||
        RuvoUtility::ReadWholeFile(RuvoUtility::OsPath(record.gaugePath), text) != OK)
    {
        return false;
    }
    // The list ends at its first point that is broken or outside the grid.
    RuvoUtility::RuvoGaugeList list(text);
    std::vector<std::string> names;
    std::string_view name;
    double x = 0.0;
    double y = 0.0;
    int column = 0;
    int row = 0;
    while (list.Next(name, x, y) && RuvoMorvik::GaugeCell(record, x, y, column, row))
    {
        record.gaugeI.push_back(column);
        record.gaugeJ.push_back(row);
        names.emplace_back(name);
        ++record.gaugeCount;
    }
    RuvoMorvik::StartGaugeHistories(record, names);
    return true;
}

void RuvoMorvikRun::WriteInputSummary(const RuvoMorvikDomain& record, const RuvoSimulationOptions& options,
                                      bool fixedNotation) const
{
    std::ofstream file(RuvoUtility::OsPath(record.bathyFolder + "OUT-SUMMARY-INPUT.dat"),
                       std::ios::out | std::ios::trunc);
    if (!file)
    {
        return;
    }
    if (fixedNotation)
    {
        file << std::fixed << std::setprecision(3);
    }
    file << "DX = " << dx0 << "\n";
    file << "DT = " << options.dt << "\n";
    file << "outsec1 = " << options.fileInterval << "\n";
    if (record.IsSpherical())
    {
        file << "Cartesian = DISABLED\n";
        file << "Spherical = ENABLED\n";
        file << (record.coriolis == 1 ? "CORIOLIS = ENABLED\n" : "CORIOLIS = DISABLED\n");
    }
    else
    {
        file << "Cartesian = ENABLED\n";
        file << "Spherical = DISABLED\n";
    }
    file << "velocity limit =  " << options.velocityLimit << "\n";
    file << "flow depth limit =  " << options.flowDepthLimit << "\n";
    if (options.periodicInputOn)
    {
        file << "More Option\n";
        file << "t-eta file name    " << options.timeEtaFileName << "\n";
        file << "use eta only    " << (options.periodicFileUseOnlyEta ? 1 : 0) << "\n";
        file << "use i from   " << options.periodicEtaFrom << "  to  " << options.periodicEtaTo << "\n";
    }
}

RuvoMorvik::StepParams RuvoMorvikRun::ParamsFor(const RuvoSimulationOptions& options, std::size_t k,
                                                float t) const
{
    RuvoMorvik::StepParams p;
    p.dt = options.dt / static_cast<float>(SubSteps(k));
    p.dtOverDx = options.dt / dx0;
    p.stepScale = stepScale;
    p.timeMinutes = static_cast<double>(t) / 60.0;
    p.timeSeconds = static_cast<double>(static_cast<int>(t));
    p.threads = options.threads;
    p.flowDepthLimit = options.flowDepthLimit;
    p.velocityLimit = options.velocityLimit;
    p.wallDepthLimit = options.wallDepthLimit;
    p.sedimentAnalysisOn = options.sedimentAnalysisOn;
    return p;
}

std::uint32_t RuvoMorvikRun::ChooseStride(const RuvoSimulationOptions& options, std::uint64_t step) const
{
    // The time series holds one line per base step: a stride would play it
    // faster than the model runs.
    if (!options.varDt || options.periodicInputOn || firstCall || step >= lastStep)
    {
        return 1;
    }
    std::uint64_t end = std::min(step + RuvoMorvik::StrideOf(nextDt, options.dt), lastStep);
    // A call starts on the step of each source, so that the source fires on
    // its own step.
    for (const RuvoMorvikSource& source : sources)
    {
        const std::uint64_t at = RuvoMorvik::SourceStep(source.time, options.dt);
        if (at > step)
        {
            end = std::min(end, at);
        }
    }
    // A call's last base step is the one whose time labels its output: a due
    // output or gauge row is the last base step of its call, so every file
    // holds the state of the time it names.
    const auto endOnDue = [&](float interval)
    {
        const std::uint64_t due = RuvoMorvik::NextDueStep(step - 1, options.dt, interval);
        if (due >= step)
        {
            end = std::min(end, due + 1);
        }
    };
    endOnDue(options.fileInterval);
    if (options.outputSquareFR)
    {
        endOnDue(options.squareFRInterval);
    }
    if (options.outputFlux)
    {
        endOnDue(options.fluxInterval);
    }
    if (options.outputVelocity)
    {
        endOnDue(options.velocityInterval);
    }
    if (options.gaugeInterval > 0)
    {
        const std::uint64_t g = options.gaugeInterval;
        end = std::min(end, (step + g - 1) / g * g + 1);
    }
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(end - step, 1));
}

void RuvoMorvikRun::FireSources(const RuvoSimulationOptions& options, std::uint64_t step,
                                std::uint32_t stride)
{
    const float start = static_cast<float>(step) * options.dt;
    const float end = static_cast<float>(step + stride) * options.dt;
    for (const RuvoMorvikSource& source : sources)
    {
        if (!(start <= source.time && source.time < end))
        {
            continue;
        }
        RuvoMorvik::LoadSource(source, records.front());
        for (std::size_t p = 0; p + 1 < records.size(); ++p)
        {
            RuvoMorvikDomain& parent = records[p];
            RuvoMorvikDomain& child = records[p + 1];
            const RuvoMorvik::RuvoNestPlacement place = RuvoMorvik::PlaceChild(parent, child);
            for (int level : {RuvoMorvikDomain::kNext, RuvoMorvikDomain::kCur})
            {
                RuvoMorvik::InterpolateSourceToChild(parent.eta[level], child.eta[level], place);
            }
            for (int level : {RuvoMorvikDomain::kNext, RuvoMorvikDomain::kCur})
            {
                RuvoMorvik::InterpolateSourceToChild(parent.fluxM[level], child.fluxM[level], place);
            }
            for (int level : {RuvoMorvikDomain::kNext, RuvoMorvikDomain::kCur})
            {
                RuvoMorvik::InterpolateSourceToChild(parent.fluxN[level], child.fluxN[level], place);
            }
        }
    }
}

bool RuvoMorvikRun::ReadSeriesLine(float& level, float& fluxX, float& fluxY)
{
    RuvoSeriesSample sample;
    if (!seriesStream.is_open() || !RuvoUtility::ReadSeriesSample(seriesStream, sample))
    {
        return false;
    }
    level = sample.eta;
    fluxX = sample.fluxX;
    fluxY = sample.fluxY;
    return true;
}

template <typename F> void RuvoMorvikRun::ForEachSeriesCell(const RuvoSimulationOptions& options, F f)
{
    const RuvoMorvikDomain& outer = records.front();
    const int from = static_cast<int>(options.periodicEtaFrom);
    const int to = static_cast<int>(options.periodicEtaTo);
    const auto visit = [&](int i, int j)
    {
        if (outer.depth[i][j] > 1e-5f)
        {
            f(i, j);
        }
    };
    if (options.periodicInputAxis != RuvoPeriodAxis::X_Axis)
    {
        for (int i = from; i <= to; ++i)
        {
            for (int j = 2; j <= outer.ny - 1; ++j)
            {
                visit(i, j);
            }
        }
    }
    if (options.periodicInputAxis != RuvoPeriodAxis::Y_Axis)
    {
        for (int i = 2; i <= outer.nx - 1; ++i)
        {
            for (int j = from; j <= to; ++j)
            {
                visit(i, j);
            }
        }
    }
}

void RuvoMorvikRun::AdvanceThroughCall(RuvoMorvik::RuvoMorvikTeam& team, const RuvoSimulationOptions& options,
                                       std::size_t d, float t, bool forceFluxes, float fluxX, float fluxY)
{
    using D = RuvoMorvikDomain;
    RuvoMorvikDomain& record = records[d];
    const RuvoMorvik::StepParams p = ParamsFor(options, d, t);
    const int subSteps = SubSteps(d);
    RuvoMorvikDomain* parent = d > 0 ? &records[d - 1] : nullptr;
    RuvoMorvikDomain* child = d + 1 < records.size() ? &records[d + 1] : nullptr;
    const RuvoMorvik::RuvoNestPlacement above =
        parent ? RuvoMorvik::PlaceChild(*parent, record) : RuvoMorvik::RuvoNestPlacement{};
    // The parent's fluxes hold for the whole parent step: the child's own
    // momentum update would replace them after each sub-step.
    const auto parentFluxes = [&]
    {
        RuvoMorvik::ParentToChildFluxes(record.depth, record.fluxN[D::kCur], record.fluxM[D::kCur],
                                        parent->fluxM[D::kCur], parent->fluxN[D::kCur], above);
    };
    // Into the next level, which the next sub-step takes as current.
    const auto nextParentFluxes = [&](int column)
    {
        RuvoMorvik::ParentToChildFluxes(record.depth, record.fluxN[D::kNext], record.fluxM[D::kNext],
                                        parent->fluxM[D::kCur], parent->fluxN[D::kCur], above, column);
    };
    const auto seriesFluxes = [&]
    {
        ForEachSeriesCell(options,
                          [&record, fluxX, fluxY](int i, int j)
                          {
                              record.fluxM[D::kCur][i][j] = fluxX;
                              record.fluxN[D::kCur][i][j] = fluxY;
                          });
    };
    // After the domain's own update, so that its mass update cannot
    // overwrite the child's levels before they are used.
    const auto childLevels = [&]
    {
        RuvoMorvik::ChildToParentLevels(child->eta[D::kCur], child->eta[D::kNext], record.eta[D::kNext],
                                        child->depth, record.depth, record.totalDepth[D::kNext],
                                        RuvoMorvik::PlaceChild(record, *child));
    };
    for (int sub = 0; sub < subSteps; ++sub)
    {
        const bool last = sub + 1 == subSteps;
        RuvoMorvik::SubStepPlan plan;
        plan.fluxesInNext = sub > 0;
        plan.keepFluxesInNext = !last;
        if (parent != nullptr && sub == 0)
        {
            plan.beforeMass = parentFluxes;
        }
        if (parent != nullptr && !last)
        {
            plan.afterFluxes = nextParentFluxes;
        }
        if (forceFluxes && record.IsSpherical())
        {
            plan.betweenUpdates = seriesFluxes;
        }
        if (child != nullptr && last)
        {
            plan.afterMomentum = childLevels;
        }
        const float report = RuvoMorvik::AdvanceDomain(team, record, p, plan);
        if (team.Rank() == 0)
        {
            record.stepReport = report;
        }
    }
}

void RuvoMorvikRun::WriteGaugeRows(const RuvoSimulationOptions& options, std::size_t k, std::uint64_t step,
                                   float t)
{
    if (RuvoMorvik::IsGaugeRowDue(firstCall ? step : previousStep, step, options.gaugeInterval))
    {
        RuvoMorvik::WriteGaugeHistories(options, records[k], static_cast<double>(t));
    }
}

void RuvoMorvikRun::Step(const RuvoSimulationOptions& options, unsigned step, unsigned* stride)
{
    if (records.empty())
    {
        if (stride != nullptr)
        {
            *stride = 1;
        }
        return;
    }
    const std::uint32_t k = ChooseStride(options, step);
    stepScale = static_cast<float>(k);
    // The time of the call's last base step labels what the call writes, as
    // a call of one step is labelled by its own step.
    const std::uint64_t label = step + k - 1;
    const float t = static_cast<float>(static_cast<int>(label)) * options.dt;

    FireSources(options, step, k);
    float level = 0.0f;
    float fluxX = 0.0f;
    float fluxY = 0.0f;
    const bool forced = options.periodicInputOn && ReadSeriesLine(level, fluxX, fluxY);
    if (forced)
    {
        RuvoMorvikDomain& outer = records.front();
        ForEachSeriesCell(options,
                          [&outer, level](int i, int j) { outer.eta[RuvoMorvikDomain::kCur][i][j] = level; });
    }
    const bool forceFluxes = forced && !options.periodicFileUseOnlyEta;

    // Innermost first: every parent is still at the start of the call when its
    // child takes its fluxes, and each child has reached the end of the call
    // when its levels go back to the parent. One team runs the whole call.
    RuvoMorvik::RunTeam(options.threads,
                        [&](RuvoMorvik::RuvoMorvikTeam& team)
                        {
                            for (std::size_t d = records.size(); d-- > 0;)
                            {
                                AdvanceThroughCall(team, options, d, t, d == 0 && forceFluxes, fluxX, fluxY);
                            }
                        });
    for (std::size_t d = records.size(); d-- > 0;)
    {
        WriteGaugeRows(options, d, label, t);
    }

    for (std::size_t d = 0; d < records.size(); ++d)
    {
        RuvoMorvik::WriteDueOutputs(options, display, records[d], static_cast<int>(d),
                                    firstCall ? label : previousStep, label, static_cast<double>(t));
    }

    // The variable step stays within every domain's stability limit.
    nextDt = options.varDt
                 ? static_cast<float>(std::min(static_cast<double>(RuvoMorvik::NextStepLength(
                                                   records.front(), records.front().stepReport, options.dt)),
                                               stableStep))
                 : options.dt;
    previousStep = label;
    firstCall = false;
    if (stride != nullptr)
    {
        *stride = k;
    }
}

void RuvoMorvikRun::Finish()
{
    if (seriesStream.is_open())
    {
        seriesStream.close();
    }
    for (std::size_t k = 0; k < records.size(); ++k)
    {
        RuvoMorvik::WriteEndOfRunOutput(runOptions, records[k], static_cast<int>(k));
    }
    ReleaseRecords();
    sources.clear();
}

void RuvoMorvikRun::ReportLoading(const std::string& path) const
{
    if (progress != nullptr)
    {
        progress->SetInitProcessString("Loading " + path + " HDD->CPU");
    }
}

void RuvoMorvikRun::ReleaseRecords()
{
    for (RuvoMorvikDomain& record : records)
    {
        record.ReleaseGrids();
    }
    records.clear();
}
