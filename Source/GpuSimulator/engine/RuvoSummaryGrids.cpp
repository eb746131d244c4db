/*
 * Turns the extrema that a GPU run gathered into the named summary files of each domain.
 * SaveSummaries works in two passes: the first queues the plane ranges, the land mask and the
 * downloads on each domain's own stream, the second cuts the host copies into planes and queues
 * one file per name. SynchronizeAll separates them, since the host arrays are not complete before
 * it. The name table links a file to its plane, and that plane number finds both the cells and the
 * range in the header.
 */
#include "RuvoSummaryGrids.h"

#include "RuvoError.h"
#include "RuvoExtremaPipeline.h"
#include "RuvoMinMax.h"
#include "RuvoSaveTasks.h"
#include "RuvoSimulationWorker.h"

#include <vector>

namespace RuvoSummaryGrids
{
const std::array<GridName, kGridCount>& Names()
{
    // The order here is the order of writing. A plane number is used unchecked as an offset into
    // its buffer, so it must stay below kExtremaPlanes or kMaskPlanes and follow the layout that
    // fills the buffer.
    static const std::array<GridName, kGridCount> names = {{
        {"OUT-CUR-MAX", false, 0},
        {"OUT-CUR-MAX-ANG", false, 1},
        {"OUT-TIME-CUR-MAX", false, 2},
        {"OUT-FD-AT-CUR-MAX", false, 3},
        {"OUT-FR2U", false, 4},
        {"OUT-FR2V", false, 5},
        {"OUT-TIME-FR-MAX", false, 6},
        {"OUT-CUR-AT-FR-MAX", false, 7},
        {"OUT-FD-AT-FR-MAX", false, 8},
        {"OUT-TIME-FIRST-WAVE", false, 9},
        {"OUT-TIME-MAX-WAVE", false, 10},
        {"OUT-ETA-MAX", false, 11},
        {"OUT-ETA-MIN", false, 12},
        {"OUT-M-MAX", false, 13},
        {"OUT-N-MAX", false, 14},
        {"OUT-FD-MAX", false, 15},
        {"OUT-MN-DISFLUX-MAX", false, 16},
        {"OUT-MN-DISFLUX-MAX-ANG", false, 17},
        {"OUT-MN-MMTFLUX-MAX", false, 18},
        {"OUT-CUR-MAX-LAND", true, 0},
        {"OUT-CUR-MAX-ANG-LAND", true, 1},
        {"OUT-FD-MAX-LAND", true, 2},
        {"OUT-MN-DISFLUX-MAX-LAND", true, 3},
        {"OUT-MN-DISFLUX-MAX-ANG-LAND", true, 4},
        {"OUT-MN-MMTFLUX-MAX-LAND", true, 5},
        {"OUT-DRY-SEA-BORDER", true, 6},
    }};
    return names;
}
} // namespace RuvoSummaryGrids

namespace
{
// One domain's planes on the host, with the range of each.
struct DomainPlanes
{
    // Planes lie back to back: plane p covers cells p * cells up to (p + 1) * cells.
    std::vector<float> extrema;
    std::vector<float> mask;
    // Ranges of both buffers share one index: the extrema planes first, then mask plane p at
    // kExtremaPlanes + p.
    std::vector<float> minima;
    std::vector<float> maxima;
};

constexpr unsigned int kPlanes = RuvoExtrema::kExtremaPlanes + RuvoExtrema::kMaskPlanes;
} // namespace

void RuvoSimulationWorker::SaveSummaries()
{
    const std::size_t count = context.DomainCount();
    // Sized once for all domains and not resized after work is queued: the streams are given raw
    // pointers into these vectors, which must stay valid until SynchronizeAll.
    std::vector<DomainPlanes> planes(count);
    std::vector<CudaVector<float>> masks;
    for (std::size_t d = 0; d < count; ++d)
    {
        const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
        const std::size_t cells = RuvoUtility::CellCount(props);
        const cudaStream_t stream = streams[d].Get();
        DomainPlanes& host = planes[d];
        host.extrema.resize(RuvoExtrema::kExtremaPlanes * cells);
        host.mask.resize(RuvoExtrema::kMaskPlanes * cells);
        host.minima.resize(kPlanes);
        host.maxima.resize(kPlanes);
        masks.emplace_back(RuvoExtrema::kMaskPlanes * cells);
        for (unsigned int p = 0; p < RuvoExtrema::kExtremaPlanes; ++p)
        {
            MinMax(&host.minima[p], &host.maxima[p], extrema[d], p * cells, cells, stream);
        }
        // Queued on the same stream as the ranges and downloads that follow. A stream runs its
        // work in order, so these read a finished mask without the host waiting here.
        LaunchMaskLandAndDrySea(masks[d].Data(), extrema[d].Data(), (*context.bathymetry)[d].Texture(), props,
                                stream);
        for (unsigned int p = 0; p < RuvoExtrema::kMaskPlanes; ++p)
        {
            const unsigned int k = RuvoExtrema::kExtremaPlanes + p;
            MinMax(&host.minima[k], &host.maxima[k], masks[d], p * cells, cells, stream);
        }
        extrema[d].DownloadAsync(host.extrema.data(), 0, host.extrema.size(), stream);
        masks[d].DownloadAsync(host.mask.data(), 0, host.mask.size(), stream);
    }
    SynchronizeAll();

    const RuvoSaveFileType saveType = context.options->saveType;
    for (std::size_t d = 0; d < count; ++d)
    {
        const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
        const std::size_t cells = RuvoUtility::CellCount(props);
        const std::string& folder = (*context.domains)[d].bathyFolder;
        const DomainPlanes& host = planes[d];
        for (const RuvoSummaryGrids::GridName& grid : RuvoSummaryGrids::Names())
        {
            const std::vector<float>& source = grid.fromMask ? host.mask : host.extrema;
            // Cells and range are indexed differently for mask planes: OUT-FD-MAX-LAND starts at 2
            // * cells in the mask buffer, but its range is at kExtremaPlanes + 2.
            const unsigned int k = grid.fromMask ? RuvoExtrema::kExtremaPlanes + grid.plane : grid.plane;
            RuvoUtility::RuvoGridProps header = props;
            header.zMin = host.minima[k];
            header.zMax = host.maxima[k];
            const auto first = source.begin() + static_cast<std::ptrdiff_t>(grid.plane * cells);
            // Each task takes over its own copy of one plane, so it does not depend on the host
            // buffers of this function.
            std::vector<float> values(first, first + static_cast<std::ptrdiff_t>(cells));
            RuvoRunFailure* failure = context.failure;
            static_cast<void>(context.fileWriter->Enqueue(
                [failure, header, saveType](std::vector<float> planeValues, const std::string& path)
                {
                    const int code =
                        RuvoUtility::SaveSummaryGridTask(std::move(planeValues), header, path, saveType);
                    // The task has no caller to return a code to, so a failed write is passed on
                    // through the run's shared failure record.
                    if (code != OK)
                    {
                        failure->Report(RuvoUtility::GridWriteFailure(path, saveType, code));
                    }
                },
                std::move(values), folder + grid.name));
        }
    }
    // Stop writes out the queued files before it ends the writer, so the summaries are done when
    // this function returns; Start makes the writer usable again.
    context.fileWriter->Stop();
    context.fileWriter->Start();
}
