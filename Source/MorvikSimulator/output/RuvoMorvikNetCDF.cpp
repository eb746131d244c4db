/*
 * Writes one time record of a grid to a NetCDF file. Record 0 creates the file with its
 * dimensions, coordinates and attributes; a higher record opens the existing file and first checks
 * that its size fits. Both paths then store the time and the values at the record's index. All
 * library results pass through NetCDFRecordWrite, which reports the first failure only and makes
 * the closing of the file part of the result.
 */
#include "RuvoMorvikNetCDF.h"

#include "RuvoMorvikOutputText.h"
#include "RuvoNetCDFHandle.h"
#include "RuvoPaths.h"

#include <netcdf.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace RuvoMorvik
{
namespace
{
// One write of one record: the open file, and the first failure met, which
// is the one worth reporting. Closes the file whatever happened.
class NetCDFRecordWrite
{
public:
    explicit NetCDFRecordWrite(const std::string& path) : path_(path) {}
    // Covers a return or an exception that comes before an explicit Close.
    ~NetCDFRecordWrite() { Close(); }
    NetCDFRecordWrite(const NetCDFRecordWrite&) = delete;
    NetCDFRecordWrite& operator=(const NetCDFRecordWrite&) = delete;

    RuvoUtility::RuvoNetCDFHandle& File() { return file_; }
    int Id() const { return file_.Id(); }
    bool Ok() const { return ok_; }

    // Records the result of a library call; false once anything failed.
    bool Check(int status, const char* call)
    {
        // The library call has already run when its status arrives here, so a failure does not
        // stop the calls after it. Code that needs ids from earlier calls must test Ok() or the
        // returned value first.
        if (ok_ && status != NC_NOERR)
        {
            Fail(std::string(nc_strerror(status)) + " (" + call + ")");
        }
        return ok_;
    }

    void Fail(const std::string& message)
    {
        if (ok_)
        {
            ReportWriteFailure(path_, message);
        }
        ok_ = false;
    }

    // Closing flushes the record: its failure is the record's failure.
    bool Close()
    {
        if (file_.IsOpen())
        {
            Check(file_.Close(), "nc_close");
        }
        return ok_;
    }

private:
    std::string path_;
    RuvoUtility::RuvoNetCDFHandle file_;
    bool ok_ = true;
};

bool PutText(NetCDFRecordWrite& w, int var, const char* name, const std::string& value)
{
    // The length leaves out the terminating zero, so only the text itself is stored.
    return w.Check(nc_put_att_text(w.Id(), var, name, value.size(), value.c_str()), "nc_put_att_text");
}

// The order is fixed by the library: dimensions before the variables that use them, definitions
// and attributes before nc_enddef, coordinate data after it. The two variable ids go back to the
// caller for writing the record.
bool CreateLayout(NetCDFRecordWrite& w, const std::string& osPath, int nLon, int nLat, const float* lon,
                  const float* lat, int& timeVar, int& haVar)
{
    if (!w.Check(w.File().Create(osPath, NC_SHARE), "nc_create"))
    {
        return false;
    }
    const int id = w.Id();
    int timeDim = -1;
    int lonDim = -1;
    int latDim = -1;
    // The unlimited length is what lets later records be appended.
    w.Check(nc_def_dim(id, "TIME", NC_UNLIMITED, &timeDim), "nc_def_dim");
    w.Check(nc_def_dim(id, "LON", static_cast<std::size_t>(nLon), &lonDim), "nc_def_dim");
    w.Check(nc_def_dim(id, "LAT", static_cast<std::size_t>(nLat), &latDim), "nc_def_dim");
    // A failed definition leaves its id at -1, which must not reach the variable definitions.
    if (!w.Ok())
    {
        return false;
    }
    int latVar = -1;
    int lonVar = -1;
    // The last dimension varies fastest, so the data must be rows of longitudes, one row per
    // latitude. The unlimited dimension stands first, as the classic format requires.
    const int haDims[3] = {timeDim, latDim, lonDim};
    w.Check(nc_def_var(id, "TIME", NC_DOUBLE, 1, &timeDim, &timeVar), "nc_def_var");
    w.Check(nc_def_var(id, "LAT", NC_FLOAT, 1, &latDim, &latVar), "nc_def_var");
    w.Check(nc_def_var(id, "LON", NC_FLOAT, 1, &lonDim, &lonVar), "nc_def_var");
    w.Check(nc_def_var(id, "HA", NC_FLOAT, 3, haDims, &haVar), "nc_def_var");
    if (!w.Ok())
    {
        return false;
    }
    // "point_spacing" says "uneven" on LON although both axes are even: the
    // files that readers already know carry exactly these texts.
    PutText(w, timeVar, "units", "SECONDS");
    PutText(w, lonVar, "units", "degrees_east");
    PutText(w, lonVar, "point_spacing", "uneven");
    PutText(w, latVar, "point_spacing", "even");
    PutText(w, latVar, "units", "degrees_north");
    PutText(w, haVar, "units", "m");
    PutText(w, NC_GLOBAL, "history", "MAREVANE v4");
    w.Check(nc_enddef(id), "nc_enddef");
    w.Check(nc_put_var_float(id, lonVar, lon), "nc_put_var_float");
    w.Check(nc_put_var_float(id, latVar, lat), "nc_put_var_float");
    return w.Ok();
}

bool DimensionLength(NetCDFRecordWrite& w, const char* name, std::size_t& length)
{
    int dim = -1;
    // The && stops after a failed name lookup, so the length is never asked for with dim still at
    // -1.
    return w.Check(nc_inq_dimid(w.Id(), name, &dim), "nc_inq_dimid") &&
           w.Check(nc_inq_dimlen(w.Id(), dim, &length), "nc_inq_dimlen");
}

// Appending a grid of another size would write a record that the file's
// coordinates misdescribe (or fail half-way): refuse it before writing.
bool OpenForAppend(NetCDFRecordWrite& w, const std::string& osPath, int nLon, int nLat, int& timeVar,
                   int& haVar)
{
    if (!w.Check(w.File().Open(osPath, NC_WRITE), "nc_open"))
    {
        return false;
    }
    if (!w.Check(nc_inq_varid(w.Id(), "TIME", &timeVar), "nc_inq_varid") ||
        !w.Check(nc_inq_varid(w.Id(), "HA", &haVar), "nc_inq_varid"))
    {
        return false;
    }
    std::size_t lonLength = 0;
    std::size_t latLength = 0;
    if (!DimensionLength(w, "LON", lonLength) || !DimensionLength(w, "LAT", latLength))
    {
        return false;
    }
    if (lonLength != static_cast<std::size_t>(nLon) || latLength != static_cast<std::size_t>(nLat))
    {
        w.Fail("a grid of " + std::to_string(nLon) + " x " + std::to_string(nLat) +
               " cannot be appended to a file of " + std::to_string(lonLength) + " x " +
               std::to_string(latLength));
        return false;
    }
    return true;
}
} // namespace

// Spreads n values from first to last, both included: n = 5 from 0 to 2 has a step of 0.5 and
// gives 0, 0.5, 1, 1.5, 2. n must be at least 1.
void EvenCoordinates(float* out, int n, double first, double last)
{
    // A single point would make the step divide by zero.
    if (n == 1)
    {
        out[0] = static_cast<float>(first);
        return;
    }
    const double step = (last - first) / (n - 1);
    for (int i = 0; i < n; ++i)
    {
        // Multiplying by i, instead of adding the step repeatedly, keeps rounding errors from
        // building up along the axis.
        out[i] = static_cast<float>(first + i * step);
    }
}

bool WriteNetCDFRecord(const float* data, const std::string& path, double time, double lonMin, double lonMax,
                       double latMin, double latMax, int nLon, int nLat, int record)
{
    NetCDFRecordWrite w(path);
    // Refused before a file is touched. A length of 0 would also mean NC_UNLIMITED to nc_def_dim.
    if (nLon < 1 || nLat < 1 || record < 0)
    {
        w.Fail("no record " + std::to_string(record) + " of a grid of " + std::to_string(nLon) + " x " +
               std::to_string(nLat));
        return false;
    }
    const std::string osPath = RuvoUtility::OsPath(path);
    int timeVar = -1;
    int haVar = -1;
    if (record == 0)
    {
        std::vector<float> lon(static_cast<std::size_t>(nLon));
        std::vector<float> lat(static_cast<std::size_t>(nLat));
        EvenCoordinates(lon.data(), nLon, lonMin, lonMax);
        EvenCoordinates(lat.data(), nLat, latMin, latMax);
        if (!CreateLayout(w, osPath, nLon, nLat, lon.data(), lat.data(), timeVar, haVar))
        {
            // Something has failed by now, so Close returns false after closing whatever was
            // opened.
            return w.Close();
        }
    }
    else if (!OpenForAppend(w, osPath, nLon, nLat, timeVar, haVar))
    {
        return w.Close();
    }
    const std::size_t index = static_cast<std::size_t>(record);
    // Record 3 of a grid with nLon = 100 and nLat = 50 starts at {3, 0, 0} and counts {1, 50,
    // 100}, so data must hold 5000 floats.
    const std::size_t start[3] = {index, 0, 0};
    const std::size_t count[3] = {1, static_cast<std::size_t>(nLat), static_cast<std::size_t>(nLon)};
    // The values are written only once their time is stored.
    if (w.Check(nc_put_var1_double(w.Id(), timeVar, &index, &time), "nc_put_var1_double"))
    {
        w.Check(nc_put_vara_float(w.Id(), haVar, start, count, data), "nc_put_vara_float");
    }
    // Success is known only here, since closing can still fail.
    return w.Close();
}
} // namespace RuvoMorvik
