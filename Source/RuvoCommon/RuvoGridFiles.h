#pragma once

#include "RuvoEnums.h"
#include "RuvoGridProps.h"

#include <string>
#include <vector>

// Readers and writers of the grid formats: Surfer text "DSAA", Surfer 6 binary
// "DSBB", ESRI ASCII (rows from the north, as GIS tools write them) and the
// NetCDF input grid. Every function returns a RuvoError code. Grid files are
// outside input: sizes are checked against the file before anything is
// allocated (code 24 for a truncated or malformed file, 17 when memory runs
// out).
namespace RuvoUtility
{
[[nodiscard]] int ReadGrid(std::vector<float>& data, RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadGRDText(std::vector<float>& data, RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadGRDBinary(std::vector<float>& data, RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadASC(std::vector<float>& data, RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadNetCDF(std::vector<float>& data, RuvoGridProps& props, const std::string& path);

[[nodiscard]] int ReadGridHeader(RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadGRDTextHeader(RuvoGridProps& props, const std::string& path);
[[nodiscard]] int ReadGRDBinaryHeader(RuvoGridProps& props, const std::string& path);

// What a written grid's file name adds to its base name: ".grd", "_bin.grd",
// ".asc" (".nc" for NetCDF, which WriteGrid does not write).
const char* GridFileSuffix(RuvoSaveFileType type);

// Writes basePath plus the suffix of the type.
[[nodiscard]] int WriteGrid(const float* data, const RuvoGridProps& props, const std::string& basePath,
                            const RuvoSaveFileType& type);
[[nodiscard]] int WriteGRDText(const float* data, const RuvoGridProps& props, const std::string& path);
[[nodiscard]] int WriteGRDBinary(const float* data, const RuvoGridProps& props, const std::string& path);
[[nodiscard]] int WriteASC(const float* data, const RuvoGridProps& props, const std::string& path);

// The five header lines of a Surfer text grid: "DSAA", the counts, the x and
// the y bounds with boundsDecimals decimals, the value range with
// rangeDecimals (the readers take any; this program's grids have 7 and 7).
void AppendGRDTextHeader(std::string& out, const RuvoGridProps& props, int boundsDecimals, int rangeDecimals);

// The 56 bytes that begin a Surfer binary grid, its values to follow as
// 32-bit floats. False, and nothing appended, for a grid with more than
// 65535 columns or rows, which the format cannot hold.
[[nodiscard]] bool AppendGRDBinaryHeader(std::string& out, const RuvoGridProps& props);

// prefix + code + number as "%06d".
std::string MakeOutputName(unsigned number, const std::string& prefix, const char* code);
} // namespace RuvoUtility
