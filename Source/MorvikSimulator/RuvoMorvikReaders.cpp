/*
 * Loads the input grids of the second CPU engine and puts them into its domain records. Text input
 * is held in memory and scanned word by word, while NetCDF input is read through the library; both
 * end in the same grid structure. The readers return a status code and note the reason of a
 * refusal, and the public entry points run an unreported reader inside an input scope bound to its
 * path. A bathymetry read sets the sizes and extents of a record, which the depth copy and the
 * sediment reader then rely on. A source is read and checked against the outer size before it is
 * loaded into the current and next levels.
 */
#include "RuvoMorvikReaders.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoNetCDFInput.h"
#include "RuvoNumberText.h"
#include "RuvoPaths.h"

#include <netcdf.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The engine's reading of a Surfer text held in memory, by the words and
// number rules of every text input: counts as whole numbers, bounds as
// doubles, values as floats.
class TextScanner
{
public:
    // The tokens refer to the text in buffer, so buffer has to be declared, and thereby
    // constructed, before tokens. Copying is deleted because a copied tokens member would still
    // refer to the text of the original scanner.
    explicit TextScanner(std::string text) : buffer(std::move(text)), tokens(buffer) {}
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    std::size_t Size() const { return buffer.size(); }

    // Copies the token out, so the word stays valid after the scanner and its text are gone.
    bool Word(std::string& word)
    {
        std::string_view token;
        const bool found = tokens.Next(token);
        word.assign(token);
        return found;
    }

    bool Integer(long long& value) { return tokens.NextNumber(value); }
    bool Real(double& value) { return tokens.NextNumber(value); }
    bool Float(float& value) { return tokens.NextNumber(value); }
    // Peeks instead of taking the token, so asking does not consume a value.
    bool AtEnd() const
    {
        std::string_view token;
        return !tokens.Peek(token);
    }

private:
    std::string buffer;
    RuvoUtility::RuvoTextTokens tokens; // over buffer
};

// Narrows the result to three codes: OK, Out_Of_Memory, and File_Not_Open for every other failure.
// The callers tell only these apart.
[[nodiscard]] int LoadText(const std::string& path, std::string& text)
{
    const int code = RuvoUtility::ReadWholeFile(RuvoUtility::OsPath(path), text);
    return code == Out_Of_Memory ? Out_Of_Memory : code == OK ? OK : File_Not_Open;
}

// Reads `count` values; a file that ends early, or holds a word that is not a
// number, is corrupted.
[[nodiscard]] int ReadValues(TextScanner& scanner, std::size_t count, std::vector<float>& values)
{
    // Every value takes at least one character and a separator, so a count
    // beyond that is a header that lies about the file.
    if (count > scanner.Size() / 2 + 1)
    {
        RuvoUtility::NoteInputFault("the header declares %zu values, more than the file's %zu bytes can hold",
                                    count, scanner.Size());
        return Corrupted_Grid;
    }
    // The size test above runs first, so a false header is refused before it can request a huge
    // allocation. For example, the 9 bytes of "1 2 3 4 5" allow 9 / 2 + 1 = 5 values, and a
    // declared count of 6 never gets here.
    try
    {
        values.assign(count, 0.0f);
    }
    catch (const std::exception&) // bad_alloc, or length_error for a size beyond any vector
    {
        return Out_Of_Memory;
    }
    for (std::size_t k = 0; k < count; ++k)
    {
        if (!scanner.Float(values[k]))
        {
            RuvoUtility::NoteInputFault("value %zu of %zu is missing or not a number", k + 1, count);
            return Corrupted_Grid;
        }
    }
    return OK;
}

// The lower bound refuses zero and negative counts, so a later cast to int or std::size_t keeps
// the value.
bool FitsInt(long long v)
{
    return v >= 1 && v <= INT_MAX;
}

// Takes the coordinates of the grid's first and last cell without reading the axis between them.
// `length` must be at least 1, as length - 1 would wrap at zero; the caller checks this. A longer
// axis is accepted and its surplus ignored: with 10 values for a grid of 8, indices 0 and 7 are
// read.
[[nodiscard]] int ReadAxisEnds(int ncid, int varid, std::size_t length, double& first, double& last)
{
    std::vector<std::size_t> lengths;
    if (!RuvoUtility::NetCDFVariableLengths(ncid, varid, lengths) || lengths.size() != 1)
    {
        return NCDF_Internal_Error;
    }
    const std::size_t axisLength = lengths[0];
    if (axisLength < length)
    {
        RuvoUtility::NoteInputFault("a coordinate has %zu values, fewer than the %zu of the grid", axisLength,
                                    length);
        return Corrupted_Grid;
    }
    const std::size_t firstIndex = 0;
    const std::size_t lastIndex = length - 1;
    if (nc_get_var1_double(ncid, varid, &firstIndex, &first) != NC_NOERR ||
        nc_get_var1_double(ncid, varid, &lastIndex, &last) != NC_NOERR)
    {
        return NCDF_Internal_Error;
    }
    return OK;
}

// The differences are taken as absolute values, so an axis that runs downwards passes. A NaN or
// infinite bound makes a difference that is not finite and is refused, as is an extent of zero.
bool HasUsableExtent(const RuvoMorvikGridFile& grid)
{
    const double dx = std::fabs(grid.xMax - grid.xMin);
    const double dy = std::fabs(grid.yMax - grid.yMin);
    return std::isfinite(dx) && std::isfinite(dy) && dx > 0.0 && dy > 0.0;
}
} // namespace

namespace RuvoMorvik
{
// `requireTag` sets both the strictness and the error code. With it the first word must be DSAA,
// and a file that cannot be opened or lacks the tag is Unrecognized_File. Without it any first
// word is accepted and skipped, and only a file with no word at all fails here, as Corrupted_Grid.
// The grid is filled as the read proceeds, so its contents count only when the result is OK.
static int ReadSurferTextUnreported(const std::string& path, bool requireTag, RuvoMorvikGridFile& grid)
{
    std::string text;
    const int loaded = LoadText(path, text);
    if (loaded != OK)
    {
        if (loaded == File_Not_Open) // refused as a grid of no known kind: say why
        {
            RuvoUtility::NoteInputFault("%s", RuvoUtility::GetErrorMessage(File_Not_Open));
        }
        return requireTag && loaded == File_Not_Open ? Unrecognized_File : loaded;
    }
    TextScanner scanner(std::move(text));
    std::string tag;
    if (!scanner.Word(tag) || (requireTag && tag != "DSAA"))
    {
        // A prefix test, because in a binary grid other bytes may follow the four letters without
        // a separator and become part of the same token.
        RuvoUtility::NoteInputFault(
            tag.rfind("DSBB", 0) == 0
                ? "a Surfer binary grid: this engine reads Surfer grids as text (DSAA) only"
                : "a Surfer text grid begins with the word DSAA");
        return requireTag ? Unrecognized_File : Corrupted_Grid;
    }
    long long nx = 0;
    long long ny = 0;
    if (!scanner.Integer(nx) || !scanner.Integer(ny) || !FitsInt(nx) || !FitsInt(ny))
    {
        RuvoUtility::NoteInputFault("the header needs column and row counts from 1 to %d", INT_MAX);
        return Corrupted_Grid;
    }
    // The six numbers come in pairs of minimum and maximum, for x, then y, then the values.
    double header[6];
    for (double& v : header)
    {
        if (!scanner.Real(v))
        {
            RuvoUtility::NoteInputFault("the header needs the x, y and value ranges, six numbers");
            return Corrupted_Grid;
        }
    }
    grid.nx = static_cast<int>(nx);
    grid.ny = static_cast<int>(ny);
    grid.xMin = header[0];
    grid.xMax = header[1];
    grid.yMin = header[2];
    grid.yMax = header[3];
    grid.zMin = header[4];
    grid.zMax = header[5];
    const int read =
        ReadValues(scanner, static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), grid.values);
    // Values beyond the declared ones mean a header that does not describe
    // the data: its rows would be read shifted against each other.
    if (read == OK && !scanner.AtEnd())
    {
        RuvoUtility::NoteInputFault("the file holds more values than the %lld x %lld of its header", nx, ny);
        return Corrupted_Grid;
    }
    return read;
}

// Reads the first record of HA together with the ends of its two axes. The sizes come from HA
// itself, and LON and LAT need only be long enough to cover them.
static int ReadNetCDFGridUnreported(const std::string& path, RuvoMorvikGridFile& grid)
{
    RuvoUtility::RuvoNetCDFInput input;
    const int opened = input.Open(path);
    if (opened != OK)
    {
        return opened;
    }
    const int nc = input.Id();
    int lat = 0;
    int lon = 0;
    int ha = 0;
    if (nc_inq_varid(nc, "LAT", &lat) != NC_NOERR || nc_inq_varid(nc, "LON", &lon) != NC_NOERR ||
        nc_inq_varid(nc, "HA", &ha) != NC_NOERR)
    {
        RuvoUtility::NoteInputFault(
            "a NetCDF grid of this engine holds the variables LAT, LON and HA (record, "
            "rows, columns)");
        return NCDF_Internal_Error;
    }
    std::vector<std::size_t> lengths;
    if (!RuvoUtility::NetCDFVariableLengths(nc, ha, lengths))
    {
        return NCDF_Internal_Error;
    }
    if (lengths.size() != 3)
    {
        RuvoUtility::NoteInputFault(
            "the variable HA has %zu dimensions; it needs three: record, rows, columns", lengths.size());
        return NCDF_Internal_Error;
    }
    const std::size_t rows = lengths[1];
    const std::size_t columns = lengths[2];
    // Has to precede the axis reads, which subtract 1 from these lengths, and the casts to int at
    // the end.
    if (lengths[0] < 1 || rows < 1 || columns < 1 || rows > INT_MAX || columns > INT_MAX)
    {
        RuvoUtility::NoteInputFault(
            "HA has %zu records of %zu x %zu values; it needs at least one of at least 1 x 1", lengths[0],
            rows, columns);
        return Corrupted_Grid;
    }
    // Columns run along x and take their ends from LON; rows run along y and take theirs from LAT.
    int code = ReadAxisEnds(nc, lon, columns, grid.xMin, grid.xMax);
    if (code == OK)
    {
        code = ReadAxisEnds(nc, lat, rows, grid.yMin, grid.yMax);
    }
    if (code != OK)
    {
        return code;
    }
    try
    {
        grid.values.assign(rows * columns, 0.0f);
    }
    catch (const std::exception&) // bad_alloc, or length_error for a size beyond any vector
    {
        return Out_Of_Memory;
    }
    // One record, starting at index 0, over all rows and columns. NetCDF varies the last dimension
    // fastest, so the values arrive row after row with the column index running quickest.
    const std::size_t start[3] = {0, 0, 0};
    const std::size_t count[3] = {1, rows, columns};
    if (nc_get_vara_float(nc, ha, start, count, grid.values.data()) != NC_NOERR)
    {
        return NCDF_Internal_Error;
    }
    grid.nx = static_cast<int>(columns);
    grid.ny = static_cast<int>(rows);
    // No value range is read or computed for this format, so both ends are set to zero and do not
    // describe the data.
    grid.zMin = 0.0;
    grid.zMax = 0.0;
    return OK;
}

static int ReadBathymetryFileUnreported(const std::string& path, RuvoMorvikGridFile& grid)
{
    // Only the last character of the path picks the reader, in either case: "sea.GRD" goes to the
    // Surfer reader and "sea.nc" to the NetCDF one. The test for an empty path guards back(),
    // which needs at least one character.
    const bool surfer = !path.empty() && (path.back() == 'd' || path.back() == 'D');
    if (!surfer && RuvoUtility::GetFileType(path) != RuvoFileType::NetCDF_File)
    {
        // Noted first, so that it is the reason told if the NetCDF read fails.
        RuvoUtility::NoteInputFault(
            "this engine reads a bathymetry named *.grd as Surfer text and any other as "
            "NetCDF with LAT, LON and HA; this file is neither");
    }
    const int code = surfer ? ReadSurferText(path, true, grid) : ReadNetCDFGrid(path, grid);
    if (code != OK)
    {
        return code;
    }
    // The grids add margin cells to the counts, which must still be ints.
    constexpr int kMaxGridSize = INT_MAX - RuvoMorvikGrid::kMargin;
    // The two readers accept grids down to 1 x 1 and do not look at the extent, so the stricter
    // needs of a bathymetry are tested here, for both formats at once.
    if (grid.nx < kMinGridSize || grid.ny < kMinGridSize || grid.nx > kMaxGridSize ||
        grid.ny > kMaxGridSize || !HasUsableExtent(grid))
    {
        RuvoUtility::NoteInputFault(
            "a bathymetry needs at least %d x %d cells and an extent in x and y; this one has "
            "%d x %d",
            kMinGridSize, kMinGridSize, grid.nx, grid.ny);
        return Corrupted_Grid;
    }
    return OK;
}

int ReadSurferText(const std::string& path, bool requireTag, RuvoMorvikGridFile& grid)
{
    // The argument of Finish is evaluated first, so the whole read, with the faults it notes,
    // happens while the scope is alive.
    RuvoUtility::RuvoInputScope scope(path);
    return scope.Finish(ReadSurferTextUnreported(path, requireTag, grid));
}

int ReadNetCDFGrid(const std::string& path, RuvoMorvikGridFile& grid)
{
    RuvoUtility::RuvoInputScope scope(path);
    return scope.Finish(ReadNetCDFGridUnreported(path, grid));
}

int ReadBathymetryFile(const std::string& path, RuvoMorvikGridFile& grid)
{
    RuvoUtility::RuvoInputScope scope(path);
    return scope.Finish(ReadBathymetryFileUnreported(path, grid));
}

// Changes the record only after a successful read. It sets sizes and ranges but no depths: those
// stay in `grid` until CopyDepth moves them over, once record.depth has room for them.
int ReadBathymetry(RuvoMorvikDomain& record, RuvoMorvikGridFile& grid)
{
    const int code = ReadBathymetryFile(record.bathyPath, grid);
    if (code != OK)
    {
        return code;
    }
    record.nx = grid.nx;
    record.ny = grid.ny;
    record.xMin = grid.xMin;
    record.xMax = grid.xMax;
    record.yMin = grid.yMin;
    record.yMax = grid.yMax;
    record.zMin = grid.zMin;
    record.zMax = grid.zMax;
    return OK;
}

// Both indices start at 1, so the cells at index 0 are left as they were. record.depth must
// already hold the record's nx by ny cells, and the record's counts must be those of this grid.
void CopyDepth(const RuvoMorvikGridFile& grid, RuvoMorvikDomain& record)
{
    for (int i = 1; i <= record.nx; ++i)
    {
        float* column = record.depth[i];
        for (int j = 1; j <= record.ny; ++j)
        {
            column[j] = grid.At(i, j);
        }
    }
}

// The number of values comes from the record, so nx and ny must be set and the sediment grid must
// exist beforehand. The values are gathered in a temporary first, so a failed read leaves
// record.sediment unchanged.
static int ReadSedimentUnreported(RuvoMorvikDomain& record, const std::string& path)
{
    std::string text;
    const int loaded = LoadText(path, text);
    if (loaded != OK)
    {
        return loaded;
    }
    TextScanner scanner(std::move(text));
    std::string word;
    double skipped = 0.0;
    bool ok = scanner.Word(word);
    // Steps over the rest of a Surfer header: two counts and six range ends. The first failure
    // ends the loop and is reported as Corrupted_Grid.
    for (int k = 0; k < 8 && ok; ++k)
    {
        ok = scanner.Real(skipped);
    }
    std::vector<float> values;
    const int code =
        ok ? ReadValues(scanner, static_cast<std::size_t>(record.nx) * record.ny, values) : Corrupted_Grid;
    if (code != OK)
    {
        return code;
    }
    // The file runs along x first. With nx = 3, values 0 to 2 fill row j = 1, and value 3 goes to
    // cell i = 1, j = 2.
    std::size_t k = 0;
    for (int j = 1; j <= record.ny; ++j)
    {
        for (int i = 1; i <= record.nx; ++i)
        {
            record.sediment[i][j] = values[k++];
        }
    }
    return OK;
}

int ReadSediment(RuvoMorvikDomain& record, const std::string& path)
{
    RuvoUtility::RuvoInputScope scope(path);
    return scope.Finish(ReadSedimentUnreported(record, path));
}

int ReadSource(const RuvoFaultInput& input, int nx, int ny, RuvoMorvikSource& source,
               const std::function<void(const std::string&)>& loading)
{
    // The callback is optional, and calling an empty std::function would throw.
    const auto announce = [&loading](const std::string& path)
    {
        if (loading)
        {
            loading(path);
        }
    };
    // Clears whatever an earlier read left, so the flux flags start from their defaults.
    source = RuvoMorvikSource{};
    source.time = input.time;
    std::string tag;
    announce(input.eta);
    {
        // Only the first word is needed to choose the format. The block closes this stream before
        // the chosen reader opens the file again. A failed open is reported through a scope of its
        // own, as no reader has run yet.
        std::ifstream probe(RuvoUtility::OsPath(input.eta));
        if (!probe)
        {
            RuvoUtility::RuvoInputScope scope(input.eta);
            return scope.Finish(File_Not_Open);
        }
        probe >> tag;
    }
    // The format also decides how the level is applied: LoadSource replaces the water level with a
    // DSAA grid and adds a NetCDF grid to it.
    source.etaReplaces = tag == "DSAA";
    int code = source.etaReplaces ? ReadSurferText(input.eta, true, source.eta)
                                  : ReadNetCDFGrid(input.eta, source.eta);
    if (code == OK && !input.fluxX.empty())
    {
        source.hasFluxX = true;
        announce(input.fluxX);
        code = ReadSurferText(input.fluxX, false, source.fluxX);
    }
    if (code == OK && !input.fluxY.empty())
    {
        source.hasFluxY = true;
        announce(input.fluxY);
        code = ReadSurferText(input.fluxY, false, source.fluxY);
    }
    if (code != OK)
    {
        return code;
    }
    // Holds references, so the grids are not copied. A flux that was not given is marked absent
    // and skipped, since its grid was never read and would not match in size. The first mismatch
    // is the one reported, in the order level, x flux, y flux.
    const struct
    {
        bool present;
        const RuvoMorvikGridFile& grid;
        const std::string& path;
    } grids[] = {{true, source.eta, input.eta},
                 {source.hasFluxX, source.fluxX, input.fluxX},
                 {source.hasFluxY, source.fluxY, input.fluxY}};
    for (const auto& g : grids)
    {
        if (g.present && (g.grid.nx != nx || g.grid.ny != ny))
        {
            return RuvoUtility::RefuseSourceSize(g.path, static_cast<unsigned long long>(g.grid.nx),
                                                 static_cast<unsigned long long>(g.grid.ny),
                                                 static_cast<unsigned long long>(nx),
                                                 static_cast<unsigned long long>(ny));
        }
    }
    return OK;
}

// The source must have the outer domain's size, which ReadSource checks against the counts it is
// given. Current and next levels are written alike, so both hold the same state afterwards. Except
// for a replaced level the source is added, so a second call would add it again.
void LoadSource(const RuvoMorvikSource& source, RuvoMorvikDomain& outer)
{
    using D = RuvoMorvikDomain;
    const int nx = outer.nx;
    const int ny = outer.ny;
    for (int i = 1; i <= nx; ++i)
    {
        for (int j = 1; j <= ny; ++j)
        {
            const float v = source.eta.At(i, j);
            // With a level of 0.5 and a source value of 1.2, a replacing source gives 1.2 and an
            // adding one gives 1.7.
            const float level = source.etaReplaces ? v : outer.eta[D::kCur][i][j] + v;
            outer.eta[D::kCur][i][j] = level;
            outer.eta[D::kNext][i][j] = level;
        }
    }
    if (source.hasFluxX)
    {
        // The wet test looks at all four neighbours, so at the edges it reads indices 0, nx + 1
        // and ny + 1, and the depth grid must have cells there.
        const RuvoMorvikGrid& h = outer.depth;
        for (int i = 1; i <= nx; ++i)
        {
            for (int j = 1; j <= ny; ++j)
            {
                // A flux into a face beside dry land would push water onto it.
                const bool wet = h[i][j] > 0.0f && h[i - 1][j] > 0.0f && h[i + 1][j] > 0.0f &&
                                 h[i][j - 1] > 0.0f && h[i][j + 1] > 0.0f;
                if (wet)
                {
                    outer.fluxM[D::kCur][i][j] += source.fluxX.At(i, j);
                }
                // Runs for dry cells too: they gain nothing from the source, but their next level
                // is still brought in line with the current one.
                outer.fluxM[D::kNext][i][j] = outer.fluxM[D::kCur][i][j];
            }
        }
    }
    if (source.hasFluxY)
    {
        for (int i = 1; i <= nx; ++i)
        {
            for (int j = 1; j <= ny; ++j)
            {
                outer.fluxN[D::kCur][i][j] += source.fluxY.At(i, j);
                outer.fluxN[D::kNext][i][j] = outer.fluxN[D::kCur][i][j];
            }
        }
    }
}
} // namespace RuvoMorvik
