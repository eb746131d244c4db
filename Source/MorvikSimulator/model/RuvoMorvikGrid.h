#pragma once

#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

// One field of a domain, addressed [i][j]: i the column (x, from west), j the
// row (y, from south). Cells 1..nx x 1..ny hold the domain; column 0, row 0
// and the two columns and rows above nx and ny are margins that the stencils
// read. Every cell, margins included, starts at 0.
//
// Each column is its own allocation, so the inner loops walk contiguous rows
// and an out-of-range row is caught by the sanitizer build. Move-only: a grid
// has one owner.
class RuvoMorvikGrid
{
public:
    static constexpr int kMargin = 3; // column and row 0, and two beyond nx and ny

    RuvoMorvikGrid() = default;
    RuvoMorvikGrid(RuvoMorvikGrid&&) noexcept = default;
    RuvoMorvikGrid& operator=(RuvoMorvikGrid&&) noexcept = default;
    RuvoMorvikGrid(const RuvoMorvikGrid&) = delete;
    RuvoMorvikGrid& operator=(const RuvoMorvikGrid&) = delete;

    float* operator[](int i)
    {
        assert(i >= 0 && static_cast<std::size_t>(i) < columnPtrs.size());
        return columnPtrs[static_cast<std::size_t>(i)];
    }
    const float* operator[](int i) const
    {
        assert(i >= 0 && static_cast<std::size_t>(i) < columnPtrs.size());
        return columnPtrs[static_cast<std::size_t>(i)];
    }

    bool Empty() const { return columnPtrs.empty(); }
    int Nx() const { return nx; }
    int Ny() const { return ny; }
    void Release();

    // Allocates all grids of a list at one size, zero-filled, the columns in
    // one parallel loop (each thread first touches the columns it will later
    // update). False when memory ran out; the grids are then released.
    [[nodiscard]] static bool AllocateAll(const std::vector<RuvoMorvikGrid*>& grids, int nx, int ny,
                                          int threads);

    // Allocates grids whose values depend on the row alone: every column is
    // the same single column, zero-filled, so that a stencil reads one
    // column from cache where a whole grid would stream from memory. A
    // value written to any column is in all of them. False when memory ran
    // out.
    [[nodiscard]] static bool AllocateRowProfiles(const std::vector<RuvoMorvikGrid*>& grids, int nx, int ny);
    // Whether every column is one shared column.
    bool IsRowProfile() const { return columns.size() == 1 && columnPtrs.size() > 1; }

private:
    std::vector<std::unique_ptr<float[]>> columns;
    std::vector<float*> columnPtrs;
    int nx = 0;
    int ny = 0;
};

namespace RuvoMorvik
{
// The team size of every parallel region: the run option, 0 for the OpenMP
// runtime's default.
int TeamSize(int threads);
} // namespace RuvoMorvik
