#pragma once

#include <string>
#include <vector>

// A window of a global relief grid on a regular longitude-latitude lattice
// (elevation in metres, positive up), read from a NetCDF file whose one 2-D
// variable is indexed (latitude, longitude) with both axes ascending.
class DemoRelief
{
public:
    // Reads the nodes covering [west, east] x [south, north] plus one node of
    // margin. Returns an empty string on success, otherwise why it failed.
    std::string Read(const std::string& path, double west, double east, double south, double north);

    // Elevation at a point of the window, bilinear between the four nodes.
    double ElevationAt(double lon, double lat) const;

private:
    std::vector<float> values_;
    std::size_t columns_ = 0;
    std::size_t rows_ = 0;
    double lon0_ = 0.0;
    double lat0_ = 0.0;
    double lonStep_ = 0.0;
    double latStep_ = 0.0;
};
