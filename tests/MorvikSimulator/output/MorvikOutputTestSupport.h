/*
 * Shared tools for the output tests: a fixture that gives each test its own folder, helpers that
 * build and fill a small record, and a reader for NetCDF files. A typical test makes a record that
 * writes into the folder, fills its grids with Fill, calls the writer and reads the files back.
 * NetCDFReader calls the NetCDF library directly, so its results do not depend on the engine's own
 * readers. Helpers that return a value check with EXPECT, because the ASSERT macros only work in
 * functions returning void.
 */
#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikGrid.h"
#include "RuvoNetCDFHandle.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder per test; `folder` ends with its separator, as a domain's
// bathyFolder does.
class OutputTempDir : public ::testing::Test
{
protected:
    // A derived fixture that overrides this must call it before using folder or WriteText.
    void SetUp() override
    {
        tempFolder.emplace("morvik-output-");
        ASSERT_TRUE(tempFolder->Made());
        folder = tempFolder->Dir();
    }
    void TearDown() override { tempFolder.reset(); }

    std::string Path(const std::string& name) const { return folder + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            names.push_back(entry.path().filename().string());
        }
        // The order of a directory iterator is unspecified; sorting lets tests compare against a
        // fixed list. Subfolders are listed too, but not their contents.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string ReadFile(const std::string& path) { return RuvoTestFolder::ReadFile(path); }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::string line;
        std::istringstream in(text);
        // A final line end does not add an empty line: "a\nb\n" gives two lines, and an empty text
        // gives none.
        while (std::getline(in, line))
        {
            lines.push_back(line);
        }
        return lines;
    }

    void WriteText(const std::string& name, const std::string& text) const
    {
        tempFolder->WriteFile(name, text);
    }

    // Optional, so the folder is made in SetUp, where a failure can stop the test with ASSERT, and
    // not in the fixture's constructor.
    std::optional<RuvoTestFolder> tempFolder;
    std::string folder;
};

// A record of nx x ny cells with the grids that the output reads, all zero,
// placed at [xMin, xMax] x [yMin, yMax], writing into `folder`.
inline RuvoMorvikDomain MakeRecord(int nx, int ny, const std::string& folder, double xMin = 0.0,
                                   double xMax = 1.0, double yMin = 0.0, double yMax = 1.0)
{
    RuvoMorvikDomain d;
    d.nx = nx;
    d.ny = ny;
    d.xMin = xMin;
    d.xMax = xMax;
    d.yMin = yMin;
    d.yMax = yMax;
    d.bathyFolder = folder;
    // Only the grids listed here are allocated. A test of an output that reads another grid has to
    // add it to this list first.
    const bool ok = RuvoMorvikGrid::AllocateAll({&d.depth, &d.eta[0], &d.eta[1], &d.fluxM[0], &d.fluxM[1],
                                                 &d.fluxN[0], &d.fluxN[1], &d.depthM, &d.depthN, &d.rouse,
                                                 &d.totalDepth[0], &d.totalDepth[1], &d.etaMax, &d.etaMin},
                                                nx, ny, 1);
    EXPECT_TRUE(ok);
    return d;
}

// Sets cells 1..nx x 1..ny of a grid to v(i, j).
inline void Fill(RuvoMorvikGrid& g, int nx, int ny, const std::function<float(int, int)>& v)
{
    // Cells are numbered from 1, as in the engine's loops; anything outside 1..nx x 1..ny keeps
    // its value.
    for (int i = 1; i <= nx; ++i)
    {
        for (int j = 1; j <= ny; ++j)
        {
            g[i][j] = v(i, j);
        }
    }
}

// What a test reads back from a NetCDF file with the library's own calls.
class NetCDFReader
{
public:
    // Members are initialized in the order of their declaration, not of this list: file, then
    // status, which opens it, then id, which needs the open file. Keep the declarations below in
    // that order.
    explicit NetCDFReader(const std::string& path) : status(file.Open(path, NC_NOWRITE)), id(file.Id()) {}

    // Check this before any other call, since the id is of no use when opening failed.
    bool Open() const { return status == NC_NOERR; }

    std::size_t DimLength(const char* name) const
    {
        int dim = -1;
        std::size_t length = 0;
        EXPECT_EQ(nc_inq_dimid(id, name, &dim), NC_NOERR) << name;
        EXPECT_EQ(nc_inq_dimlen(id, dim, &length), NC_NOERR) << name;
        return length;
    }

    int Var(const char* name) const
    {
        int var = -1;
        EXPECT_EQ(nc_inq_varid(id, name, &var), NC_NOERR) << name;
        return var;
    }

    // Reads the whole variable, all records included, as one flat array whose last dimension
    // varies fastest. The library converts other numeric types to double.
    std::vector<double> Doubles(const char* name) const
    {
        const int var = Var(name);
        std::vector<double> values(VarSize(var));
        EXPECT_EQ(nc_get_var_double(id, var, values.data()), NC_NOERR) << name;
        return values;
    }

    std::vector<float> Floats(const char* name) const
    {
        const int var = Var(name);
        std::vector<float> values(VarSize(var));
        EXPECT_EQ(nc_get_var_float(id, var, values.data()), NC_NOERR) << name;
        return values;
    }

    std::string Text(int var, const char* name) const
    {
        std::size_t length = 0;
        if (nc_inq_attlen(id, var, name, &length) != NC_NOERR)
        {
            // A marker instead of a failure, so the caller's comparison shows which attribute was
            // absent.
            return "<missing>";
        }
        // Sized from the attribute's length, because NetCDF stores text without a guaranteed
        // terminating zero.
        std::string text(length, '\0');
        EXPECT_EQ(nc_get_att_text(id, var, name, text.data()), NC_NOERR);
        return text;
    }

    std::size_t VarSize(int var) const
    {
        int ndims = 0;
        int dims[NC_MAX_VAR_DIMS];
        EXPECT_EQ(nc_inq_varndims(id, var, &ndims), NC_NOERR);
        EXPECT_EQ(nc_inq_vardimid(id, var, dims), NC_NOERR);
        // The product of all dimension lengths, with the record dimension at its present length:
        // HA with 2 records of 2 x 3 cells gives 12. A variable without dimensions gives 1.
        std::size_t size = 1;
        for (int k = 0; k < ndims; ++k)
        {
            std::size_t length = 0;
            EXPECT_EQ(nc_inq_dimlen(id, dims[k], &length), NC_NOERR);
            size *= length;
        }
        return size;
    }

    RuvoUtility::RuvoNetCDFHandle file;
    int status = NC_NOERR;
    int id = -1;
};
