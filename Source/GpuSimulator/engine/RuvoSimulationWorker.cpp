/*
 * Computes one time step of a GPU run for every domain. A step builds a working copy of the
 * previous state in the intermediate grids, lets sources, the time series and the parent domain
 * change that copy, and writes the current state from it. Each domain's kernels are queued on its
 * own stream and so run in order; explicit waits stand where one domain reads another's grids and
 * where the step ends. Release must come before SetUp, and SetUp before the first Step.
 */
#include "RuvoSimulationWorker.h"

#include "RuvoExtremaPipeline.h"
#include "RuvoMemset.h"
#include "RuvoModelTime.h"
#include "RuvoSimPipeline.h"
#include "SphericalPhiGen.h"

#include <cstdio>

namespace
{
// The printed estimate counts eight grids per domain besides its extrema, as
// the engine's console figure always has; the device holds more (two states
// of five grids, three intermediate grids and the bathymetry).
constexpr std::size_t kStateAndWorkGrids = 8;
} // namespace

RuvoSimulationWorker::RuvoSimulationWorker(const RuvoGpuRunContext& runContext) : RuvoGpuWorker(runContext) {}

RuvoSimulationWorker::~RuvoSimulationWorker()
{
    // The thread must end here, while the grids and streams still exist: members of this class are
    // destroyed before the base class destructor runs.
    Stop();
}

// SetUp appends to most of these vectors, so without this a second run would find the old run's
// grids at index d.
void RuvoSimulationWorker::Release()
{
    streams.clear();
    etaIntermediate.clear();
    mIntermediate.clear();
    nIntermediate.clear();
    cosPhiHalf.clear();
    sinPhi.clear();
    extrema.clear();
}

void RuvoSimulationWorker::SetUp()
{
    const std::size_t count = context.DomainCount();
    streams = MakeStreams(count);
    for (std::size_t d = 0; d < count; ++d)
    {
        const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
        etaIntermediate.emplace_back(CudaGridKind::Float, props.nx, props.ny);
        mIntermediate.emplace_back(CudaGridKind::Float, props.nx, props.ny);
        nIntermediate.emplace_back(CudaGridKind::Float, props.nx, props.ny);
        extrema.emplace_back(RuvoExtrema::kExtremaPlanes * RuvoUtility::CellCount(props));
        ClearDomain(d);
        if (IsSpherical((*context.domains)[d].equation))
        {
            cosPhiHalf.emplace_back(CudaGridKind::Float, props.ny, 1u);
            sinPhi.emplace_back(CudaGridKind::Float, props.ny, 1u);
            LaunchGenerateSphericalParams(cosPhiHalf.back().Surface(), sinPhi.back().Surface(), props,
                                          streams[d].Get());
        }
        else
        {
            // Empty grids keep index d pointing at the same domain in every vector; AdvanceScheme
            // asks for their textures for these domains too.
            cosPhiHalf.emplace_back();
            sinPhi.emplace_back();
        }
    }
    SynchronizeAll();
}

void RuvoSimulationWorker::ClearDomain(std::size_t d)
{
    // Both sets are cleared because they trade places after each step. The face depths are left
    // out: AdvanceScheme writes them before the momentum kernel reads them.
    for (std::vector<DomainStateGPU>& set : context.states->sets)
    {
        LaunchMemsetTexture(set[d].eta, 0.0f, nullptr);
        LaunchMemsetTexture(set[d].m, 0.0f, nullptr);
        LaunchMemsetTexture(set[d].n, 0.0f, nullptr);
    }
    LaunchMemsetTexture(etaIntermediate[d], 0.0f, nullptr);
    LaunchMemsetTexture(mIntermediate[d], 0.0f, nullptr);
    LaunchMemsetTexture(nIntermediate[d], 0.0f, nullptr);
    const std::size_t cells = RuvoUtility::CellCount((*context.props)[d]);
    for (unsigned int p = 0; p < RuvoExtrema::kExtremaPlanes; ++p)
    {
        // The planes lie one after another in a single buffer: with 5000 cells, plane 1 starts at
        // element 5000.
        LaunchSetArray(extrema[d].Data() + p * cells, cells, RuvoExtrema::InitialValue(p), nullptr);
    }
    // The fills above went to the default stream, so the wait is on that one and not on the
    // domain's own.
    RuvoCudaCheck::Check(cudaStreamSynchronize(nullptr), "clearing a domain");
}

void RuvoSimulationWorker::Step(unsigned step, bool skipExtrema)
{
    RuvoGpuTask::RunAndArrive(*context.barrier, *context.failure, "simulation step", step,
                              [&] { ComputeStep(step, skipExtrema); });
}

void RuvoSimulationWorker::ComputeStep(unsigned step, bool skipExtrema)
{
    const RuvoSimulationOptions& o = *context.options;
    const float t = RuvoModelTime::SecondsAtStep(step, o.dt, o.start);
    // The same call gives the next step its start, so consecutive windows meet without a gap or an
    // overlap.
    const float t1 = RuvoModelTime::SecondsAtStep(step + 1, o.dt, o.start);
    FillIntermediate(step, t, t1);
    if (context.options->periodicInputOn)
    {
        ApplySeries(t);
    }
    if (context.DomainCount() > 1)
    {
        // Nesting reads a parent's grids from the child's stream, and separate streams are not
        // ordered among each other. With a single domain the stream order is enough.
        SynchronizeAll();
        Nest();
    }
    AdvanceScheme();
    if (!skipExtrema)
    {
        UpdateExtrema(t);
    }
    // The run thread swaps the state sets after the barrier, so no kernel may still be using them
    // when this returns.
    SynchronizeAll();
}

// Every source that fires in this step adds to the intermediate grids: the
// first one starts from the previous state, later ones from what the earlier
// ones wrote.
void RuvoSimulationWorker::FillIntermediate(unsigned step, float t, float t1)
{
    const std::vector<FaultInputGPU>& sources = *context.sources;
    bool fired = false;
    for (std::size_t s = 0; s < sources.size(); ++s)
    {
        // The window includes t and excludes t1: with 10 and 10.5, a source at 10 fires now and
        // one at 10.5 in the next step.
        if (!(t <= sources[s].time && sources[s].time < t1))
        {
            continue;
        }
        std::printf("Applying Source#%zu on step %u...\n", s, step);
        std::fflush(stdout);
        for (std::size_t d = 0; d < context.DomainCount(); ++d)
        {
            ApplySource(d, sources[s], fired);
        }
        // Set after the domain loop and not inside it, because for the first source every domain
        // must start from its own previous state.
        fired = true;
    }
    if (fired)
    {
        return;
    }
    for (std::size_t d = 0; d < context.DomainCount(); ++d)
    {
        const DomainStateGPU& previous = (*context.states->previous)[d];
        LaunchPassthroughIntermediate(etaIntermediate[d].Surface(), mIntermediate[d].Surface(),
                                      nIntermediate[d].Surface(), previous.eta.Texture(),
                                      previous.m.Texture(), previous.n.Texture(), (*context.props)[d],
                                      streams[d].Get());
    }
}

void RuvoSimulationWorker::ApplySource(std::size_t d, const FaultInputGPU& source, bool onIntermediate)
{
    const DomainStateGPU& previous = (*context.states->previous)[d];
    // With onIntermediate set, the kernel reads the same grids it writes; reading the previous
    // state again would discard what an earlier source of this step added.
    const cudaTextureObject_t eta = onIntermediate ? etaIntermediate[d].Texture() : previous.eta.Texture();
    const cudaTextureObject_t m = onIntermediate ? mIntermediate[d].Texture() : previous.m.Texture();
    const cudaTextureObject_t n = onIntermediate ? nIntermediate[d].Texture() : previous.n.Texture();
    const cudaTextureObject_t h = (*context.bathymetry)[d].Texture();
    const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
    // Source grids have the extent of domain 0, which is checked when they are loaded, so its
    // properties go along with those of domain d.
    const RuvoUtility::RuvoGridProps& props0 = (*context.props)[0];
    if (source.hasFlux)
    {
        LaunchApplyFaultWithFlux(etaIntermediate[d].Surface(), mIntermediate[d].Surface(),
                                 nIntermediate[d].Surface(), eta, m, n, h, source.grids[0].Texture(),
                                 source.grids[1].Texture(), source.grids[2].Texture(), props, props0,
                                 streams[d].Get());
    }
    else
    {
        LaunchApplyFault(etaIntermediate[d].Surface(), mIntermediate[d].Surface(), nIntermediate[d].Surface(),
                         eta, m, n, h, source.grids[0].Texture(), props, props0, streams[d].Get());
    }
}

void RuvoSimulationWorker::ApplySeries(float t)
{
    RuvoSeriesSample sample;
    if (!context.timeSeries->Sample(sample, t))
    {
        return;
    }
    const RuvoSimulationOptions& options = *context.options;
    const RuvoPeriodAxis axis = options.periodicInputAxis;
    // Pass 0 runs with rows true and pass 1 with rows false: Y_Axis gives {false, true}, so only
    // pass 1 runs, and Both gives {true, true}.
    const bool passes[2] = {axis == RuvoPeriodAxis::X_Axis || axis == RuvoPeriodAxis::Both,
                            axis == RuvoPeriodAxis::Y_Axis || axis == RuvoPeriodAxis::Both};
    for (int pass = 0; pass < 2; ++pass)
    {
        if (!passes[pass])
        {
            continue;
        }
        const bool rows = pass == 0;
        // The range was checked against domain 0 when the run initialised.
        if (options.periodicFileUseOnlyEta)
        {
            // Only domain 0 takes the series. The other domains feel it through Nest, which is why
            // nesting comes later in the step.
            static_cast<void>(LaunchApplySerie(
                etaIntermediate[0].Surface(), (*context.bathymetry)[0].Texture(), sample.eta,
                options.periodicEtaFrom, options.periodicEtaTo, rows, (*context.props)[0], streams[0].Get()));
        }
        else
        {
            static_cast<void>(LaunchApplySerieWithFlux(
                etaIntermediate[0].Surface(), mIntermediate[0].Surface(), nIntermediate[0].Surface(),
                (*context.bathymetry)[0].Texture(), sample.eta, sample.fluxX, sample.fluxY,
                options.periodicEtaFrom, options.periodicEtaTo, rows, (*context.props)[0], streams[0].Get()));
        }
    }
}

// One way, parent to child, each child after its parent is complete.
void RuvoSimulationWorker::Nest()
{
    // Domain 0 has no parent, so the loop starts at 1. Domain d takes its momentum from d - 1; eta
    // is not passed down.
    for (std::size_t d = 1; d < context.DomainCount(); ++d)
    {
        LaunchMomentumTopDown(mIntermediate[d].Surface(), nIntermediate[d].Surface(),
                              (*context.bathymetry)[d].Texture(), mIntermediate[d - 1].Texture(),
                              nIntermediate[d - 1].Texture(), (*context.props)[d], (*context.props)[d - 1],
                              streams[d].Get());
        streams[d].Synchronize();
    }
}

// The mass kernel writes the new eta, the second kernel derives the face depths from it, and the
// momentum kernel reads both. The shared stream keeps that order without a wait; a kernel moved to
// another stream would need one.
void RuvoSimulationWorker::AdvanceScheme()
{
    // The handle is 0 when the run has no friction grid. One grid serves all domains and has
    // domain 0's extent, so props[0] is passed to the momentum kernel as well.
    const cudaTextureObject_t friction = *context.friction ? (*context.friction)->Texture() : 0;
    for (std::size_t d = 0; d < context.DomainCount(); ++d)
    {
        DomainStateGPU& next = (*context.states->current)[d];
        const cudaTextureObject_t h = (*context.bathymetry)[d].Texture();
        const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
        const DomainConstantsGPU* domain = context.domainConstants->Data() + d;
        const SimConstantsGPU* sim = context.simConstants->Data();
        const cudaStream_t stream = streams[d].Get();
        LaunchApplyMass(next.eta.Surface(), etaIntermediate[d].Texture(), mIntermediate[d].Texture(),
                        nIntermediate[d].Texture(), h, cosPhiHalf[d].Texture(), domain, sim, props, stream);
        LaunchHalfStepDepth(next.faceDepthX.Surface(), next.faceDepthY.Surface(), next.eta.Texture(),
                            etaIntermediate[d].Texture(), h, props, stream);
        LaunchApplyMomentum(next.m.Surface(), next.n.Surface(), next.eta.Texture(), next.faceDepthX.Texture(),
                            next.faceDepthY.Texture(), mIntermediate[d].Texture(), nIntermediate[d].Texture(),
                            h, friction, cosPhiHalf[d].Texture(), sinPhi[d].Texture(), domain, sim, props,
                            (*context.props)[0], stream);
    }
}

// Reads the state AdvanceScheme has just queued, on the same stream, so it needs no wait, but it
// must be called before the sets are swapped.
void RuvoSimulationWorker::UpdateExtrema(float t)
{
    for (std::size_t d = 0; d < context.DomainCount(); ++d)
    {
        const DomainStateGPU& next = (*context.states->current)[d];
        LaunchMinMaxCalculation(extrema[d].Data(), (*context.bathymetry)[d].Texture(), next.eta.Texture(),
                                next.m.Texture(), next.n.Texture(), t, context.simConstants->Data(),
                                (*context.props)[d], streams[d].Get());
    }
}

void RuvoSimulationWorker::SynchronizeAll() const
{
    for (const RuvoCudaStream& stream : streams)
    {
        stream.Synchronize();
    }
}

double RuvoSimulationWorker::GetMemoryEstimate() const
{
    const std::vector<RuvoUtility::RuvoGridProps>& props = *context.props;
    if (props.empty())
    {
        return 0.0;
    }
    // Friction and source grids are counted at domain 0's size, which loading enforces. With
    // 1,000,000 cells a grid is 4,000,000 bytes, so the eight grids give 32 MB and a source with
    // flux adds 12 MB.
    const double bytes0 = static_cast<double>(RuvoUtility::CellCount(props[0])) * sizeof(float);
    double bytes = *context.friction ? bytes0 : 0.0;
    for (const RuvoUtility::RuvoGridProps& p : props)
    {
        const double grid = static_cast<double>(RuvoUtility::CellCount(p)) * sizeof(float);
        bytes += kStateAndWorkGrids * grid + RuvoExtrema::kExtremaPlanes * grid;
    }
    for (const FaultInputGPU& source : *context.sources)
    {
        bytes += bytes0 * (source.hasFlux ? 3.0 : 1.0);
    }
    return bytes;
}
