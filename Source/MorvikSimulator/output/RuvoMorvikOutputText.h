#pragma once

#include "RuvoGridProps.h"
#include "RuvoMorvikDomain.h"
#include "RuvoNumberText.h"

#include <string>
#include <string_view>

// Number text and file writes shared by the engine's output files. Numbers
// are formatted without the C locale, so a program that switches it (as a
// desktop toolkit does at start-up) writes the same files.
namespace RuvoMorvik
{
using RuvoUtility::AppendFixed;

// The same, right-aligned in a field of `width` characters; wider text is
// written whole.
void AppendFixedWidth(std::string& out, double v, int decimals, int width);

// The header of a grid file of the record's nodes whose values run from
// zMin to zMax (floats, as the grids hold them).
RuvoUtility::RuvoGridProps GridHeader(const RuvoMorvikDomain& domain, double zMin, double zMax);

// `text` right-aligned in a field of `width` characters.
void AppendRightAligned(std::string& out, std::string_view text, int width);

// Reports a file that could not be written, on standard error.
void ReportWriteFailure(const std::string& path, const std::string& message);

// Writes `bytes` to the file at `path` (replacing it, or appending to it,
// creating it when needed). A failure is reported and gives false.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append);
} // namespace RuvoMorvik
