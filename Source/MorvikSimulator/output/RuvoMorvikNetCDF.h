#pragma once

#include <string>

namespace RuvoMorvik
{
// Stores one grid as record `record` of a classic-format NetCDF file with the
// dimensions "TIME" (unlimited), "LON" and "LAT" and the variables "TIME"
// (seconds), "LAT", "LON" and "HA". Record 0 creates the file, replacing one
// of that name; any other record appends to the file that record 0 made.
// `data` holds nLat rows of nLon values, the first row at latMin.
//
// No file stays open between calls. A failed library call, and a file whose
// grid is not nLon x nLat, is reported on standard error with the path and
// the library's message; the result is true only when the whole record was
// written and the file closed.
bool WriteNetCDFRecord(const float* data, const std::string& path, double time, double lonMin, double lonMax,
                       double latMin, double latMax, int nLon, int nLat, int record);

// Coordinates of n evenly spaced points from first to last, as stored in the
// file (a single point lies at `first`).
void EvenCoordinates(float* out, int n, double first, double last);
} // namespace RuvoMorvik
