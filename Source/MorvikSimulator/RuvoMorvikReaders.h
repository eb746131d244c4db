#pragma once

#include "RuvoFaultInput.h"
#include "RuvoMorvikDomain.h"

#include <functional>
#include <string>
#include <vector>

// The engine's own input grids: Surfer text ("DSAA") and NetCDF files with
// the variables "LAT", "LON" and "HA". Every reader returns a RuvoError code;
// a file that cannot be opened is 2, a NetCDF call that fails 13, a header or
// value list that does not hold together 24.
struct RuvoMorvikGridFile
{
    int nx = 0;
    int ny = 0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    double zMin = 0.0, zMax = 0.0;
    std::vector<float> values; // file order: row j = 1 first, within a row i = 1..nx

    float At(int i, int j) const
    {
        return values[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) +
                      static_cast<std::size_t>(i - 1)];
    }
};

// One source input, read and checked by Initialize and applied when it fires.
struct RuvoMorvikSource
{
    float time = 0.0f;
    bool etaReplaces = false; // Surfer text replaces the level, NetCDF adds to it
    RuvoMorvikGridFile eta;
    bool hasFluxX = false;
    RuvoMorvikGridFile fluxX;
    bool hasFluxY = false;
    RuvoMorvikGridFile fluxY;
};

namespace RuvoMorvik
{
// The smallest grid the stencils and the radiating edges can work on.
constexpr int kMinGridSize = 4;

// A Surfer text grid. With requireTag the first word must be "DSAA" (else 1);
// without it the first word is skipped.
[[nodiscard]] int ReadSurferText(const std::string& path, bool requireTag, RuvoMorvikGridFile& grid);

// The first record of "HA" with its bounds from "LON" and "LAT".
[[nodiscard]] int ReadNetCDFGrid(const std::string& path, RuvoMorvikGridFile& grid);

// A bathymetry by the last character of its name: "d" or "D" is Surfer text,
// anything else NetCDF. The grid must be at least kMinGridSize in each
// direction with a non-empty extent.
[[nodiscard]] int ReadBathymetryFile(const std::string& path, RuvoMorvikGridFile& grid);

// Reads the record's bathymetry: sets nx, ny and the bounds; `grid` keeps the
// values until they are copied into the allocated record by CopyDepth.
[[nodiscard]] int ReadBathymetry(RuvoMorvikDomain& record, RuvoMorvikGridFile& grid);
void CopyDepth(const RuvoMorvikGridFile& grid, RuvoMorvikDomain& record);

// The sediment file: its Surfer header is skipped and the first nx * ny
// values, in the order of the bathymetry, fill `sediment`.
[[nodiscard]] int ReadSediment(RuvoMorvikDomain& record, const std::string& path);

// Reads the grids of one source and checks them against the outer domain
// (code 19 for another size). `loading` hears each file's path before it is read.
[[nodiscard]] int ReadSource(const RuvoFaultInput& input, int nx, int ny, RuvoMorvikSource& source,
                             const std::function<void(const std::string&)>& loading = {});

// Adds a fired source to the outer record.
void LoadSource(const RuvoMorvikSource& source, RuvoMorvikDomain& outer);
} // namespace RuvoMorvik
