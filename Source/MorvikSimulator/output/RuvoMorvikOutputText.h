#pragma once

#include <string>
#include <string_view>

// Number text and file writes shared by the engine's output files. Numbers
// are formatted without the C locale, so a program that switches it (as a
// desktop toolkit does at start-up) writes the same files.
namespace RuvoMorvik
{
// v in fixed notation with `decimals` decimals, as "%.*f" prints it.
void AppendFixed(std::string& out, double v, int decimals);

// The same, right-aligned in a field of `width` characters; wider text is
// written whole.
void AppendFixedWidth(std::string& out, double v, int decimals, int width);

// The five header lines of a Surfer text grid ("DSAA", the counts, the x and
// y bounds, the value range), bounds and range each with their decimals.
void AppendSurferTextHeader(std::string& out, int nx, int ny, double xMin, double xMax, double yMin,
                            double yMax, double zMin, double zMax, int boundsDecimals, int rangeDecimals);

// `text` right-aligned in a field of `width` characters.
void AppendRightAligned(std::string& out, std::string_view text, int width);

// Reports a file that could not be written, on standard error.
void ReportWriteFailure(const std::string& path, const std::string& message);

// Writes `bytes` to the file at `path` (replacing it, or appending to it,
// creating it when needed). A failure is reported and gives false.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append);
} // namespace RuvoMorvik
