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

// The values of a Surfer text grid as this engine writes them: rows from
// yMin, ten values to a line, each but the first of a line right-aligned in
// `width` characters, an empty line after each row. cell(out, i, j,
// fieldWidth) appends the value of node (i, j), counted from 1.
template <typename Cell> void AppendSurferRows(std::string& out, int nx, int ny, int width, Cell cell)
{
    for (int j = 1; j <= ny; ++j)
    {
        for (int i = 1; i <= nx; ++i)
        {
            const bool first = (i - 1) % 10 == 0;
            if (first && i > 1)
            {
                out += '\n';
            }
            cell(out, i, j, first ? 0 : width);
        }
        out += "\n\n";
    }
}

// Reports a file that could not be written, on standard error, and keeps the
// first such report of the calling thread for TakeWriteFailure.
void ReportWriteFailure(const std::string& path, const std::string& message);

// The first write failure reported on this thread since the last call, as a
// sentence part naming the file and the reason; empty when there was none.
// The engine writes on its run thread alone, so this is the run's failure.
std::string TakeWriteFailure();

// Writes `bytes` to the file at `path` (replacing it, or appending to it,
// creating it when needed). A failure is reported and gives false.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append);
} // namespace RuvoMorvik
