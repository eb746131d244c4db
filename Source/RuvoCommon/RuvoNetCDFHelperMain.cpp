// marevane-netcdf-helper SOURCE COPY CPU_SECONDS MEMORY_BYTES
//
// Opens a NetCDF file that is not of the classic format (netCDF-4, parsed by
// HDF5) under limits of time, memory and file size, and copies the variables
// and attributes of its root group into the classic 64-bit-data file COPY.
// The program that reads grids runs this in its own process, so that a file
// that crashes the library, loops in it or asks it for any amount of memory
// ends this process and not the program. The exit status is a RuvoError
// code: 0, 2 (the library cannot open the file), 13 (it failed on the file),
// 17 (the file needs more memory than allowed); any signal means the library
// crashed or ran out of its limits.

#include "RuvoError.h"
#include "RuvoNetCDFHandle.h"

#include <netcdf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace
{
void Limit(int resource, rlim_t value)
{
    const rlimit limit = {value, value};
    setrlimit(resource, &limit);
}

int CodeOf(int status)
{
    return status == NC_ENOMEM ? Out_Of_Memory : NCDF_Internal_Error;
}

// A text attribute of netCDF-4 may be a string; the classic copy keeps one
// string as text, since readers look for "standard_name" and "axis" so.
int CopyAttribute(int in, int inVar, int out, int outVar, const char* name)
{
    nc_type type = NC_NAT;
    std::size_t length = 0;
    int status = nc_inq_att(in, inVar, name, &type, &length);
    if (status != NC_NOERR)
    {
        return status;
    }
    if (type == NC_STRING && length == 1)
    {
        char* text = nullptr;
        status = nc_get_att_string(in, inVar, name, &text);
        if (status == NC_NOERR && text != nullptr)
        {
            status = nc_put_att_text(out, outVar, name, std::strlen(text), text);
        }
        nc_free_string(1, &text);
        return status;
    }
    if (type > NC_UINT64 || type == NC_STRING)
    {
        return NC_NOERR; // user-defined and string lists have no classic form
    }
    return nc_copy_att(in, inVar, name, out, outVar);
}

int CopyAttributes(int in, int inVar, int out, int outVar, int count)
{
    for (int a = 0; a < count; ++a)
    {
        char name[NC_MAX_NAME + 1] = {};
        int status = nc_inq_attname(in, inVar, a, name);
        if (status == NC_NOERR)
        {
            status = CopyAttribute(in, inVar, out, outVar, name);
        }
        if (status != NC_NOERR)
        {
            return status;
        }
    }
    return NC_NOERR;
}

struct Copy
{
    int in = -1;
    int out = -1;
    std::vector<int> dimMap;     // input dimension id -> output id
    std::vector<int> copiedVars; // input ids of the variables copied
};

int DefineDimensions(Copy& c)
{
    int ndims = 0;
    int status = nc_inq_ndims(c.in, &ndims);
    if (status != NC_NOERR || ndims < 0)
    {
        return status != NC_NOERR ? status : NC_EINVAL;
    }
    int unlimited = -1;
    nc_inq_unlimdim(c.in, &unlimited);
    std::vector<int> ids(static_cast<std::size_t>(ndims));
    if ((status = nc_inq_dimids(c.in, &ndims, ids.data(), 0)) != NC_NOERR)
    {
        return status;
    }
    int maxId = -1;
    for (const int id : ids)
    {
        maxId = id > maxId ? id : maxId;
    }
    c.dimMap.assign(static_cast<std::size_t>(maxId + 1), -1);
    for (const int id : ids)
    {
        char name[NC_MAX_NAME + 1] = {};
        std::size_t length = 0;
        if ((status = nc_inq_dim(c.in, id, name, &length)) != NC_NOERR)
        {
            return status;
        }
        // The classic form has one record dimension; further ones become fixed.
        const std::size_t outLength = id == unlimited ? NC_UNLIMITED : length;
        if ((status = nc_def_dim(c.out, name, outLength, &c.dimMap[static_cast<std::size_t>(id)])) !=
            NC_NOERR)
        {
            return status;
        }
    }
    return NC_NOERR;
}

int DefineVariables(Copy& c)
{
    int nvars = 0;
    int status = nc_inq_nvars(c.in, &nvars);
    for (int v = 0; status == NC_NOERR && v < nvars; ++v)
    {
        char name[NC_MAX_NAME + 1] = {};
        nc_type type = NC_NAT;
        int rank = 0;
        int natts = 0;
        if ((status = nc_inq_var(c.in, v, name, &type, &rank, nullptr, &natts)) != NC_NOERR)
        {
            break;
        }
        if (type > NC_UINT64 || type == NC_STRING || rank > NC_MAX_VAR_DIMS)
        {
            continue; // no classic form: the grid readers never use such variables
        }
        std::vector<int> dims(static_cast<std::size_t>(rank));
        if ((status = nc_inq_vardimid(c.in, v, dims.data())) != NC_NOERR)
        {
            break;
        }
        for (int& d : dims)
        {
            d = d >= 0 && static_cast<std::size_t>(d) < c.dimMap.size()
                    ? c.dimMap[static_cast<std::size_t>(d)]
                    : -1;
        }
        int outVar = -1;
        if ((status = nc_def_var(c.out, name, type, rank, dims.data(), &outVar)) != NC_NOERR ||
            (status = CopyAttributes(c.in, v, c.out, outVar, natts)) != NC_NOERR)
        {
            break;
        }
        c.copiedVars.push_back(v);
    }
    return status;
}

std::size_t TypeSize(int nc, nc_type type)
{
    std::size_t size = 0;
    return nc_inq_type(nc, type, nullptr, &size) == NC_NOERR ? size : 0;
}

// The lengths of a variable's dimensions and its size in bytes; a size
// that overflows is too large for any limit.
int Extent(int nc, int v, std::vector<std::size_t>& lengths, std::uint64_t& bytes)
{
    nc_type type = NC_NAT;
    int rank = 0;
    int status = nc_inq_var(nc, v, nullptr, &type, &rank, nullptr, nullptr);
    std::vector<int> dims(static_cast<std::size_t>(rank > 0 ? rank : 0));
    if (status != NC_NOERR || (status = nc_inq_vardimid(nc, v, dims.data())) != NC_NOERR)
    {
        return status;
    }
    std::uint64_t count = 1;
    lengths.assign(dims.size(), 0);
    for (std::size_t d = 0; d < dims.size(); ++d)
    {
        if ((status = nc_inq_dimlen(nc, dims[d], &lengths[d])) != NC_NOERR)
        {
            return status;
        }
        if (__builtin_mul_overflow(count, lengths[d], &count))
        {
            return NC_ENOMEM;
        }
    }
    return __builtin_mul_overflow(count, TypeSize(nc, type), &bytes) || bytes > SIZE_MAX ? NC_ENOMEM
                                                                                         : NC_NOERR;
}

// The copy holds every copied variable whole: together they must fit the
// limit, which a header that declares any size does not.
int CheckTotalSize(const Copy& c, std::uint64_t limit)
{
    std::uint64_t total = 0;
    for (const int v : c.copiedVars)
    {
        std::vector<std::size_t> lengths;
        std::uint64_t bytes = 0;
        const int status = Extent(c.in, v, lengths, bytes);
        if (status != NC_NOERR)
        {
            return status;
        }
        if (__builtin_add_overflow(total, bytes, &total) || total > limit)
        {
            return NC_ENOMEM;
        }
    }
    return NC_NOERR;
}

// Whole variables, one at a time: the memory limit bounds the largest.
int CopyData(const Copy& c)
{
    for (std::size_t k = 0; k < c.copiedVars.size(); ++k)
    {
        const int v = c.copiedVars[k];
        std::vector<std::size_t> lengths;
        std::uint64_t bytes = 0;
        int status = Extent(c.in, v, lengths, bytes);
        if (status != NC_NOERR)
        {
            return status;
        }
        const std::vector<std::size_t> start(lengths.size(), 0);
        if (bytes == 0)
        {
            continue;
        }
        std::vector<unsigned char> buffer;
        try
        {
            buffer.resize(static_cast<std::size_t>(bytes));
        }
        catch (const std::bad_alloc&)
        {
            return NC_ENOMEM;
        }
        if ((status = nc_get_vara(c.in, v, start.data(), lengths.data(), buffer.data())) != NC_NOERR ||
            (status = nc_put_vara(c.out, static_cast<int>(k), start.data(), lengths.data(), buffer.data())) !=
                NC_NOERR)
        {
            return status;
        }
    }
    return NC_NOERR;
}

int CopyFile(Copy& c, std::uint64_t limit)
{
    int natts = 0;
    int status = DefineDimensions(c);
    if (status == NC_NOERR && (status = nc_inq_natts(c.in, &natts)) == NC_NOERR)
    {
        status = CopyAttributes(c.in, NC_GLOBAL, c.out, NC_GLOBAL, natts);
    }
    if (status == NC_NOERR)
    {
        status = DefineVariables(c);
    }
    if (status == NC_NOERR)
    {
        status = CheckTotalSize(c, limit);
    }
    if (status == NC_NOERR)
    {
        status = nc_enddef(c.out);
    }
    return status == NC_NOERR ? CopyData(c) : status;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        return Unrecognized_File;
    }
    const rlim_t seconds = std::strtoull(argv[3], nullptr, 10);
    const rlim_t bytes = std::strtoull(argv[4], nullptr, 10);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, seconds);
    Limit(RLIMIT_AS, bytes);
    Limit(RLIMIT_FSIZE, bytes);

    RuvoUtility::RuvoNetCDFHandle source;
    if (source.Open(argv[1], NC_NOWRITE) != NC_NOERR)
    {
        return File_Not_Open;
    }
    RuvoUtility::RuvoNetCDFHandle copy;
    int status = copy.Create(argv[2], NC_CLOBBER | NC_64BIT_DATA);
    if (status == NC_NOERR)
    {
        Copy c;
        c.in = source.Id();
        c.out = copy.Id();
        int previous = 0;
        nc_set_fill(c.out, NC_NOFILL, &previous);
        status = CopyFile(c, bytes);
        const int closed = copy.Close();
        status = status != NC_NOERR ? status : closed;
    }
    return status == NC_NOERR ? OK : CodeOf(status);
}
