/*
 * Allocates and frees the column-wise storage of simulation grids, a whole list of grids per call.
 * Owning pointers sit in columns, and the raw pointers that indexing uses sit in columnPtrs: one
 * owner per pointer after a full allocation, one owner behind all pointers for a row profile. Both
 * allocators release a grid before filling it, and a shortage of memory leaves every listed grid
 * empty, not only the one that failed.
 */
#include "RuvoMorvikGrid.h"

#include <omp.h>

#include <new>

namespace RuvoMorvik
{
int TeamSize(int threads)
{
    return threads > 0 ? threads : omp_get_max_threads();
}
} // namespace RuvoMorvik

void RuvoMorvikGrid::Release()
{
    columns.clear();
    columns.shrink_to_fit();
    columnPtrs.clear();
    columnPtrs.shrink_to_fit();
    nx = 0;
    ny = 0;
}

bool RuvoMorvikGrid::AllocateAll(const std::vector<RuvoMorvikGrid*>& grids, int nx, int ny, int threads)
{
    // With nx = 10 this gives 13 columns: 0 is margin, 1 to 10 the domain, 11 and 12 margin.
    const int columnCount = nx + kMargin;
    const std::size_t rowCount = static_cast<std::size_t>(ny) + kMargin;
    try
    {
        for (RuvoMorvikGrid* grid : grids)
        {
            grid->Release();
            // Both vectors get their full size before the parallel loop, so the threads only fill
            // separate elements and nothing that can throw runs inside the region.
            grid->columns.resize(static_cast<std::size_t>(columnCount));
            grid->columnPtrs.assign(static_cast<std::size_t>(columnCount), nullptr);
            grid->nx = nx;
            grid->ny = ny;
        }
    }
    catch (const std::bad_alloc&)
    {
        for (RuvoMorvikGrid* grid : grids)
        {
            grid->Release();
        }
        return false;
    }

    bool failed = false;
#pragma omp parallel for num_threads(RuvoMorvik::TeamSize(threads)) schedule(static) reduction(|| : failed)
    for (int i = 0; i < columnCount; ++i)
    {
        for (RuvoMorvikGrid* grid : grids)
        {
            float* column = new (std::nothrow) float[rowCount];
            if (column == nullptr)
            {
                failed = true;
                continue;
            }
            for (std::size_t j = 0; j < rowCount; ++j)
            {
                column[j] = 0.0f;
            }
            grid->columns[static_cast<std::size_t>(i)].reset(column);
            grid->columnPtrs[static_cast<std::size_t>(i)] = column;
        }
    }
    if (failed)
    {
        for (RuvoMorvikGrid* grid : grids)
        {
            grid->Release();
        }
    }
    return !failed;
}

bool RuvoMorvikGrid::AllocateRowProfiles(const std::vector<RuvoMorvikGrid*>& grids, int nx, int ny)
{
    const auto columnCount = static_cast<std::size_t>(nx) + kMargin;
    const std::size_t rowCount = static_cast<std::size_t>(ny) + kMargin;
    for (RuvoMorvikGrid* grid : grids)
    {
        grid->Release();
        // The trailing () zero-fills the array.
        std::unique_ptr<float[]> column(new (std::nothrow) float[rowCount]());
        try
        {
            if (column == nullptr)
            {
                // Sends a null result through the same cleanup as a failing vector.
                throw std::bad_alloc();
            }
            grid->columnPtrs.assign(columnCount, column.get());
            grid->columns.push_back(std::move(column));
        }
        catch (const std::bad_alloc&)
        {
            for (RuvoMorvikGrid* g : grids)
            {
                g->Release();
            }
            return false;
        }
        grid->nx = nx;
        grid->ny = ny;
    }
    return true;
}
