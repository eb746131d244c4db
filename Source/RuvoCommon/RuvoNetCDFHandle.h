#pragma once

#include <netcdf.h>

#include <string>

namespace RuvoUtility
{
// The id of a file open in the netCDF-C library, closed when the object goes.
// Open and Create return the library's status. The close of a written file
// flushes its data, so a writer calls Close itself and checks the status;
// the destructor's close is for the paths that already failed.
//
// Header-only: the helper process that opens netCDF-4 files links no code of
// ours and uses it too.
class RuvoNetCDFHandle
{
public:
    RuvoNetCDFHandle() = default;
    ~RuvoNetCDFHandle() { Close(); }
    RuvoNetCDFHandle(const RuvoNetCDFHandle&) = delete;
    RuvoNetCDFHandle& operator=(const RuvoNetCDFHandle&) = delete;

    // nc_open of a local path (mode NC_NOWRITE or NC_WRITE). Outside input is
    // opened through RuvoNetCDFInput, which checks the file first.
    [[nodiscard]] int Open(const std::string& osPath, int mode)
    {
        Close();
        const int status = nc_open(osPath.c_str(), mode, &id_);
        open_ = status == NC_NOERR;
        return status;
    }

    // nc_create, replacing a file of that name unless mode says NC_NOCLOBBER.
    [[nodiscard]] int Create(const std::string& osPath, int mode)
    {
        Close();
        const int status = nc_create(osPath.c_str(), mode, &id_);
        open_ = status == NC_NOERR;
        return status;
    }

    bool IsOpen() const { return open_; }
    int Id() const { return id_; }

    // The status of nc_close; NC_NOERR when nothing is open.
    int Close()
    {
        if (!open_)
        {
            return NC_NOERR;
        }
        open_ = false;
        return nc_close(id_);
    }

private:
    int id_ = -1;
    bool open_ = false;
};
} // namespace RuvoUtility
