#include "RuvoGridFiles.h"

#include "RuvoError.h"
#include "RuvoGridLimits.h"
#include "RuvoInputFault.h"
#include "RuvoNumberText.h"
#include "RuvoPaths.h"
#include "RuvoStopwatch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The binary grid block is moved as it lies in memory; a big-endian host needs byte swapping."
#endif

namespace RuvoUtility
{
namespace
{
constexpr std::size_t kBinaryHeaderBytes = 56;
constexpr std::uint32_t kBinaryMaxCount = 65535;

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(const std::string& path, const char* mode)
{
    return FilePtr(std::fopen(OsPath(path).c_str(), mode));
}

// Byte size of an open file, or -1 when it is no regular file (a folder
// named like a grid opens on this platform but has no size to trust).
long long FileSize(std::FILE* f)
{
    struct stat st = {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    {
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

void SetSteps(RuvoGridProps& p)
{
    p.dx = (p.xMax - p.xMin) / p.nx;
    p.dy = (p.yMax - p.yMin) / p.ny;
}

// ---------------------------------------------------------------------------
// Text parsing: words and numbers by the rules of every text input
// (RuvoNumberText.h). Sizes are unsigned: "-5" is refused rather than
// wrapped to a huge count.

// Tokens read one by one from a stream: the header readers stop after the
// header and never load the values.
class StreamTokens
{
public:
    explicit StreamTokens(std::ifstream& in, long long fileSize) : in_(in), fileSize_(fileSize) {}

    bool Next(std::string_view& token)
    {
        if (!(in_ >> word_))
        {
            return false;
        }
        token = word_;
        return true;
    }

    std::uint64_t Remaining()
    {
        const long long pos = in_.tellg();
        return (pos < 0 || pos > fileSize_) ? 0 : static_cast<std::uint64_t>(fileSize_ - pos);
    }

private:
    std::ifstream& in_;
    long long fileSize_;
    std::string word_;
};

template <typename Tokens, typename T> bool ReadNumber(Tokens& tokens, T& out)
{
    std::string_view token;
    return tokens.Next(token) && ParseFiniteNumber(token, out);
}

// A text holding n values needs at least 2n - 1 more bytes (one character
// and one separator each); this bounds the allocation by the file's size.
bool TextCanHold(std::uint64_t remaining, std::uint32_t n)
{
    return 2 * static_cast<std::uint64_t>(n) <= remaining + 1;
}

// Shared checks of both text headers once nx and ny are known: a size the
// grid cannot have, or more values than the rest of the file can hold.
bool TextSizeAcceptable(const RuvoGridProps& p, std::uint64_t remaining)
{
    const std::uint32_t n = GridValueCount(p.nx, p.ny);
    if (n == 0)
    {
        NoteInputFault("a grid of %u x %u values cannot be read (at least one, at most 2^32 - 1 values)",
                       p.nx, p.ny);
        return false;
    }
    if (!TextCanHold(remaining, n))
    {
        NoteInputFault("the header declares %u x %u values, more than the %llu bytes after it can hold", p.nx,
                       p.ny, static_cast<unsigned long long>(remaining));
        return false;
    }
    return true;
}

// The header of a Surfer text grid, from its tag to its value range.
template <typename Tokens> int ParseGRDTextHeader(Tokens& tokens, RuvoGridProps& p)
{
    std::string_view tag;
    if (!tokens.Next(tag) || tag != "DSAA")
    {
        NoteInputFault("a Surfer text grid begins with the word DSAA");
        return GRD_Wrong_FourCC;
    }
    if (!ReadNumber(tokens, p.nx) || !ReadNumber(tokens, p.ny) || !ReadNumber(tokens, p.xMin) ||
        !ReadNumber(tokens, p.xMax) || !ReadNumber(tokens, p.yMin) || !ReadNumber(tokens, p.yMax) ||
        !ReadNumber(tokens, p.zMin) || !ReadNumber(tokens, p.zMax))
    {
        NoteInputFault("the header after DSAA needs the column and row counts and the x, y and value ranges, "
                       "eight numbers");
        return Corrupted_Grid;
    }
    if (!TextSizeAcceptable(p, tokens.Remaining()))
    {
        return Corrupted_Grid;
    }
    SetSteps(p);
    return OK;
}

// ---------------------------------------------------------------------------
// ESRI ASCII grid header: keyword and value lines, keywords in any case, as
// GIS tools write them. The lower-left reference is either the outer corner
// of the lower-left cell ("xllcorner") or its centre ("xllcenter"); grids in
// memory are referenced by their nodes, so a corner moves half a cell in.

struct AscHeader
{
    bool has[10] = {};
    std::uint32_t ncols = 0, nrows = 0;
    double x = 0.0, y = 0.0, cellSize = 0.0, dx = 0.0, dy = 0.0;
    bool xIsCorner = false, yIsCorner = false;
};

enum AscKey
{
    kNcols,
    kNrows,
    kXllCorner,
    kXllCenter,
    kYllCorner,
    kYllCenter,
    kCellSize,
    kDx,
    kDy,
    kNoData,
    kNotAKey,
};

bool SameWordIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

AscKey FindAscKey(std::string_view word)
{
    static constexpr std::string_view names[] = {"ncols",     "nrows",       "xllcorner", "xllcenter",
                                                 "yllcorner", "yllcenter",   "cellsize",  "dx",
                                                 "dy",        "nodata_value"};
    for (int k = 0; k < kNotAKey; ++k)
    {
        if (SameWordIgnoringCase(word, names[k]))
        {
            return static_cast<AscKey>(k);
        }
    }
    return kNotAKey;
}

constexpr bool StartsWithLetter(std::string_view t)
{
    return !t.empty() && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

bool ReadAscValue(AscKey key, std::string_view value, AscHeader& h)
{
    switch (key)
    {
    case kNcols:
        return ParseFiniteNumber(value, h.ncols);
    case kNrows:
        return ParseFiniteNumber(value, h.nrows);
    case kXllCorner:
    case kXllCenter:
        h.xIsCorner = key == kXllCorner;
        return ParseFiniteNumber(value, h.x);
    case kYllCorner:
    case kYllCenter:
        h.yIsCorner = key == kYllCorner;
        return ParseFiniteNumber(value, h.y);
    case kCellSize:
        return ParseFiniteNumber(value, h.cellSize);
    case kDx:
        return ParseFiniteNumber(value, h.dx);
    case kDy:
        return ParseFiniteNumber(value, h.dy);
    default:
        return true; // the no-data value is not used: every value is kept as read
    }
}

bool PositiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Exactly one reference per axis, and either one cell size or a dx, dy pair.
bool AscHeaderComplete(AscHeader& h)
{
    const bool* has = h.has;
    if (!has[kNcols] || !has[kNrows] || has[kXllCorner] == has[kXllCenter] ||
        has[kYllCorner] == has[kYllCenter])
    {
        return false;
    }
    if (has[kCellSize])
    {
        h.dx = h.dy = h.cellSize;
        return !has[kDx] && !has[kDy] && PositiveFinite(h.cellSize);
    }
    return has[kDx] && has[kDy] && PositiveFinite(h.dx) && PositiveFinite(h.dy);
}

// Keyword lines up to the first value.
int ParseASCHeader(RuvoTextTokens& tokens, RuvoGridProps& p)
{
    AscHeader h;
    std::string_view word, value;
    while (tokens.Peek(word) && StartsWithLetter(word))
    {
        tokens.Next(word);
        const AscKey key = FindAscKey(word);
        if (key == kNotAKey || h.has[key])
        {
            const std::string text(word);
            NoteInputFault(key == kNotAKey ? "unknown header keyword '%s'"
                                           : "header keyword '%s' appears twice",
                           text.c_str());
            return Corrupted_Grid;
        }
        if (!tokens.Next(value) || !ReadAscValue(key, value, h))
        {
            const std::string text(word);
            NoteInputFault("header keyword '%s' has no valid value", text.c_str());
            return Corrupted_Grid;
        }
        h.has[key] = true;
    }
    if (!AscHeaderComplete(h))
    {
        NoteInputFault(
            "an ESRI grid header needs ncols, nrows, one of xllcorner and xllcenter, one of yllcorner "
            "and yllcenter, and either cellsize or dx and dy, all positive sizes");
        return Corrupted_Grid;
    }
    p.nx = h.ncols;
    p.ny = h.nrows;
    if (!TextSizeAcceptable(p, tokens.Remaining()))
    {
        return Corrupted_Grid;
    }
    p.xMin = h.xIsCorner ? h.x + h.dx / 2 : h.x;
    p.yMin = h.yIsCorner ? h.y + h.dy / 2 : h.y;
    p.xMax = p.xMin + (p.nx - 1) * h.dx;
    p.yMax = p.yMin + (p.ny - 1) * h.dy;
    SetSteps(p);
    return OK;
}

// Reads exactly n values; a missing or malformed one refuses the grid.
int ParseValues(RuvoTextTokens& tokens, std::uint32_t n, std::vector<float>& out)
{
    try
    {
        out.resize(n);
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    std::string_view token;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (!tokens.Next(token))
        {
            NoteInputFault("the file ends after %u of its %u values", i, n);
            return Corrupted_Grid;
        }
        if (!ParseFiniteNumber(token, out[i]))
        {
            const std::string text(token.substr(0, 40));
            NoteInputFault("value %u of %u, '%s', is not a finite number", i + 1, n, text.c_str());
            return Corrupted_Grid;
        }
    }
    return OK;
}

// Turns rows north first into rows from yMin up, and back.
void ReverseRows(std::vector<float>& values, std::uint32_t nx, std::uint32_t ny)
{
    for (std::uint32_t low = 0, high = ny - 1; low < high; ++low, --high)
    {
        std::swap_ranges(values.begin() + std::ptrdiff_t(low) * nx,
                         values.begin() + std::ptrdiff_t(low + 1) * nx,
                         values.begin() + std::ptrdiff_t(high) * nx);
    }
}

// Header-only reading of a text grid through a stream.
template <typename ParseHeader>
int ReadTextHeader(RuvoGridProps& props, const std::string& path, ParseHeader parse)
{
    std::ifstream in(OsPath(path), std::ios::binary);
    if (!in || !IsRegularFile(OsPath(path)))
    {
        return File_Not_Open;
    }
    in.seekg(0, std::ios::end);
    const long long size = in.tellg();
    in.seekg(0, std::ios::beg);
    StreamTokens tokens(in, size);
    RuvoGridProps p;
    const int code = parse(tokens, p);
    if (code == OK)
    {
        props = p;
    }
    return code;
}

// ---------------------------------------------------------------------------
// Binary grid header.

template <typename T> T Load(const unsigned char* bytes)
{
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

template <typename T> void Store(unsigned char* bytes, T v)
{
    std::memcpy(bytes, &v, sizeof v);
}

// Reads and checks the 56 header bytes; on success f stands at the values.
int ReadBinaryHeader(std::FILE* f, RuvoGridProps& props)
{
    const long long size = FileSize(f);
    if (size < 0)
    {
        return File_Not_Open;
    }
    unsigned char h[kBinaryHeaderBytes];
    const std::size_t got = std::fread(h, 1, sizeof h, f);
    if (got < 4 || std::memcmp(h, "DSBB", 4) != 0)
    {
        NoteInputFault("a Surfer binary grid begins with DSBB");
        return GRD_Wrong_FourCC;
    }
    if (got < sizeof h)
    {
        NoteInputFault("the file ends inside the 56-byte header");
        return Corrupted_Grid;
    }
    RuvoGridProps p;
    p.nx = Load<std::uint16_t>(h + 4);
    p.ny = Load<std::uint16_t>(h + 6);
    p.xMin = Load<double>(h + 8);
    p.xMax = Load<double>(h + 16);
    p.yMin = Load<double>(h + 24);
    p.yMax = Load<double>(h + 32);
    p.zMin = static_cast<float>(Load<double>(h + 40));
    p.zMax = static_cast<float>(Load<double>(h + 48));
    const std::uint64_t n = GridValueCount(p.nx, p.ny);
    // A binary grid holds exactly its header's values: more bytes, like
    // fewer, mean a header that does not describe the data.
    if (n == 0 || static_cast<std::uint64_t>(size) != kBinaryHeaderBytes + 4 * n)
    {
        NoteInputFault("the header declares %u x %u values, the file holds %lld bytes of them", p.nx, p.ny,
                       size - static_cast<long long>(kBinaryHeaderBytes));
        return Corrupted_Grid;
    }
    SetSteps(p);
    props = p;
    return OK;
}

// ---------------------------------------------------------------------------
// Text output, built in memory and written with one transfer.

void AppendFixed7(std::string& out, double v)
{
    AppendFixed(out, v, 7);
}

// A float printed as "%.7f" prints, exactly: the float is m * 2^e, so its
// value in units of 1e-7 is m * 1e7 * 2^e, rounded half to even as printf
// rounds. Big grids spend most of their writing time here; values whose
// digits would not fit 64 bits, and non-finite ones, take the general path.
void AppendFixed7(std::string& out, float v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e11f)
    {
        AppendFixed7(out, static_cast<double>(v));
        return;
    }
    int e = 0;
    const float mantissa = std::frexp(std::fabs(v), &e); // |v| = mantissa * 2^e, mantissa in [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 24));
    e -= 24;
    const std::uint64_t scaled = m * 10000000u; // below 2^48
    std::uint64_t q = 0;
    if (e >= 0)
    {
        q = scaled << e; // |v| < 1e11 keeps this below 1e18
    }
    else if (e > -64)
    {
        const int s = -e;
        q = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t(1) << s) - 1);
        const std::uint64_t half = std::uint64_t(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1u)))
        {
            ++q;
        }
    }
    char buf[32];
    char* p = buf + sizeof buf;
    std::uint64_t frac = q % 10000000u;
    std::uint64_t whole = q / 10000000u;
    for (int i = 0; i < 7; ++i)
    {
        *--p = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    *--p = '.';
    do
    {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(v))
    {
        *--p = '-';
    }
    out.append(p, buf + sizeof buf);
}

// The shortest text that reads back as the same number.
template <typename T> void AppendShortest(std::string& out, T v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendUnsigned(std::string& out, std::uint32_t v)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Blanks after a value inside a line, so that short numbers line up: the
// digits of the value truncated toward zero (1 for 0), plus its sign.
int PaddingBlanks(float value)
{
    const double t = std::trunc(static_cast<double>(value));
    int k = 1;
    if (std::fabs(t) < 1e18)
    {
        for (auto a = static_cast<std::uint64_t>(std::fabs(t)); a >= 10; a /= 10)
        {
            ++k;
        }
    }
    else if (std::isfinite(t))
    {
        for (double a = std::fabs(t); a >= 10.0; a = std::trunc(a / 10.0))
        {
            ++k;
        }
    }
    if (t < 0.0)
    {
        ++k;
    }
    return k < 5 ? 6 - k : 1;
}

// One line of a text header: a low and a high value.
void AppendHeaderPair(std::string& out, double low, double high, int decimals, const char* between)
{
    AppendFixed(out, low, decimals);
    out += between;
    AppendFixed(out, high, decimals);
    out += '\n';
}

int WriteText(const std::string& path, const std::string& text)
{
    FilePtr f = OpenFile(path, "w");
    if (!f)
    {
        return File_Not_Open;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    // A short write or a failed close leaves a broken file: say so.
    const bool closed = std::fclose(f.release()) == 0;
    return written && closed ? OK : File_Not_Open;
}

std::string GRDText(const float* data, const RuvoGridProps& p)
{
    const std::uint64_t n = static_cast<std::uint64_t>(p.nx) * p.ny;
    std::string out;
    out.reserve(128 + n * 17);
    AppendGRDTextHeader(out, p, 7, 7);
    std::uint32_t column = 0;
    std::uint32_t c = 1;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        AppendFixed7(out, data[i]);
        if (++column == p.nx)
        {
            out += "\n\n";
            column = 0;
            c = 1;
            continue;
        }
        if (c % 10 == 0)
        {
            out += '\n';
        }
        else
        {
            out.append(static_cast<std::size_t>(PaddingBlanks(data[i])), ' ');
        }
        ++c;
    }
    return out;
}

double NodeSpacing(double low, double high, std::uint32_t n)
{
    return n > 1 ? (high - low) / (n - 1) : 0.0;
}

// A single node has no spacing: it takes the other axis's (or 1), so that
// the cell size stays a positive number.
void AppendAscCellSize(std::string& out, const RuvoGridProps& p)
{
    const double x = NodeSpacing(p.xMin, p.xMax, p.nx);
    const double y = NodeSpacing(p.yMin, p.yMax, p.ny);
    const double sx = x != 0.0 ? x : (y != 0.0 ? y : 1.0);
    const double sy = y != 0.0 ? y : sx;
    // Square cells whose spacings differ only by rounding keep the one
    // keyword every reader of the format knows.
    if (std::fabs(sx - sy) <= 1e-12 * std::fabs(sx))
    {
        out += "cellsize ";
        AppendShortest(out, sx);
        return;
    }
    out += "dx ";
    AppendShortest(out, sx);
    out += "\ndy ";
    AppendShortest(out, sy);
}

// Rows north first and the lower-left node as "xllcenter"/"yllcenter", as
// GIS tools expect; every number in its shortest exact form.
std::string ASCText(const float* data, const RuvoGridProps& p)
{
    const std::uint64_t n = static_cast<std::uint64_t>(p.nx) * p.ny;
    std::string out;
    out.reserve(160 + n * 13);
    out += "ncols ";
    AppendUnsigned(out, p.nx);
    out += "\nnrows ";
    AppendUnsigned(out, p.ny);
    out += "\nxllcenter ";
    AppendShortest(out, p.xMin);
    out += "\nyllcenter ";
    AppendShortest(out, p.yMin);
    out += '\n';
    AppendAscCellSize(out, p);
    out += "\nNODATA_value -9999\n";
    for (std::uint32_t row = p.ny; row-- > 0;)
    {
        const float* values = data + static_cast<std::uint64_t>(row) * p.nx;
        for (std::uint32_t i = 0; i < p.nx; ++i)
        {
            if (i != 0)
            {
                out += ' ';
            }
            AppendShortest(out, values[i]);
        }
        out += '\n';
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------
// Readers.

static int ReadGRDTextHeaderUnreported(RuvoGridProps& props, const std::string& path)
{
    return ReadTextHeader(props, path,
                          [](StreamTokens& t, RuvoGridProps& p) { return ParseGRDTextHeader(t, p); });
}

static int ReadGRDBinaryHeaderUnreported(RuvoGridProps& props, const std::string& path)
{
    const FilePtr f = OpenFile(path, "rb");
    if (!f)
    {
        return File_Not_Open;
    }
    return ReadBinaryHeader(f.get(), props);
}

namespace
{
// A whole text grid: the file read at once, its header by `parse`, then
// exactly the values the header declares, in file order.
template <typename ParseHeader>
int ReadTextGrid(const std::string& path, ParseHeader parse, RuvoGridProps& p, std::vector<float>& values)
{
    std::string text;
    const int code = ReadWholeFile(OsPath(path), text);
    if (code != OK)
    {
        return code;
    }
    RuvoTextTokens tokens(text);
    const int header = parse(tokens, p);
    const int read = header == OK ? ParseValues(tokens, p.nx * p.ny, values) : header;
    // Values beyond the declared ones mean a header that does not describe
    // the data: its rows would be read shifted against each other.
    std::string_view extra;
    if (read == OK && tokens.Next(extra))
    {
        NoteInputFault("the file holds more values than the %u x %u of its header", p.nx, p.ny);
        return Corrupted_Grid;
    }
    return read;
}
} // namespace

static int ReadGRDTextUnreported(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoGridProps p;
    std::vector<float> values;
    const int code = ReadTextGrid(
        path, [](RuvoTextTokens& t, RuvoGridProps& q) { return ParseGRDTextHeader(t, q); }, p, values);
    if (code == OK)
    {
        props = p;
        data = std::move(values);
    }
    return code;
}

static int ReadGRDBinaryUnreported(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    const FilePtr f = OpenFile(path, "rb");
    if (!f)
    {
        return File_Not_Open;
    }
    RuvoGridProps p;
    int code = ReadBinaryHeader(f.get(), p);
    if (code != OK)
    {
        return code;
    }
    std::vector<float> values;
    try
    {
        values.resize(static_cast<std::size_t>(p.nx) * p.ny);
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    if (std::fread(values.data(), sizeof(float), values.size(), f.get()) != values.size())
    {
        return Corrupted_Grid;
    }
    props = p;
    data = std::move(values);
    return OK;
}

static int ReadASCUnreported(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoGridProps p;
    std::vector<float> values;
    const int code = ReadTextGrid(path, ParseASCHeader, p, values);
    if (code != OK)
    {
        return code;
    }
    ReverseRows(values, p.nx, p.ny); // the file holds the northern row first
    p.zMax = std::numeric_limits<float>::lowest();
    p.zMin = std::numeric_limits<float>::max();
    for (const float v : values)
    {
        p.zMax = v > p.zMax ? v : p.zMax;
        p.zMin = v < p.zMin ? v : p.zMin;
    }
    props = p;
    data = std::move(values);
    return OK;
}

namespace
{
// The first four bytes of a ".grd" file tell its form.
enum class GRDForm
{
    Text,
    Binary,
};

// A file of neither form is refused here (code 3).
int PeekGRDForm(const std::string& path, GRDForm& form)
{
    const FilePtr f = OpenFile(path, "rb");
    if (!f || FileSize(f.get()) < 0)
    {
        return File_Not_Open;
    }
    char tag[4] = {};
    const bool whole = std::fread(tag, 1, sizeof tag, f.get()) == sizeof tag;
    if (whole && std::memcmp(tag, "DSBB", 4) == 0)
    {
        form = GRDForm::Binary;
        return OK;
    }
    if (whole && std::memcmp(tag, "DSAA", 4) == 0)
    {
        form = GRDForm::Text;
        return OK;
    }
    NoteInputFault("a .grd file begins with DSAA (Surfer text) or DSBB (Surfer binary)");
    return GRD_Wrong_FourCC;
}
} // namespace

static int ReadGridUnreported(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoStopwatch watch;
    int code = Unrecognized_File;
    switch (GetFileType(path))
    {
    case RuvoFileType::GRD_File:
    {
        GRDForm form = GRDForm::Text;
        code = PeekGRDForm(path, form);
        if (code != OK)
        {
            return code;
        }
        code = form == GRDForm::Binary ? ReadGRDBinary(data, props, path) : ReadGRDText(data, props, path);
        break;
    }
    case RuvoFileType::ASC_File:
        code = ReadASC(data, props, path);
        break;
    case RuvoFileType::NetCDF_File:
        code = ReadNetCDF(data, props, path);
        break;
    default:
        return Unrecognized_File;
    }
    if (code == OK)
    {
        std::printf("%s loaded. (%fms)\n", GetFileName(path).c_str(), watch.ElapsedMs());
    }
    return code;
}

static int ReadGridHeaderUnreported(RuvoGridProps& props, const std::string& path)
{
    switch (GetFileType(path))
    {
    case RuvoFileType::GRD_File:
    {
        GRDForm form = GRDForm::Text;
        const int code = PeekGRDForm(path, form);
        if (code != OK)
        {
            return code;
        }
        return form == GRDForm::Binary ? ReadGRDBinaryHeader(props, path) : ReadGRDTextHeader(props, path);
    }
    case RuvoFileType::NetCDF_File:
    {
        std::vector<float> dropped;
        return ReadNetCDF(dropped, props, path);
    }
    case RuvoFileType::ASC_File:
    {
        std::vector<float> dropped;
        return ReadASC(dropped, props, path);
    }
    default:
        return Unrecognized_File;
    }
}

// ---------------------------------------------------------------------------
// Writers.

void AppendGRDTextHeader(std::string& out, const RuvoGridProps& props, int boundsDecimals, int rangeDecimals)
{
    out += "DSAA\n";
    AppendUnsigned(out, props.nx);
    out += "   ";
    AppendUnsigned(out, props.ny);
    out += '\n';
    AppendHeaderPair(out, props.xMin, props.xMax, boundsDecimals, "   ");
    AppendHeaderPair(out, props.yMin, props.yMax, boundsDecimals, "   ");
    AppendHeaderPair(out, props.zMin, props.zMax, rangeDecimals, "  ");
}

bool AppendGRDBinaryHeader(std::string& out, const RuvoGridProps& props)
{
    // The header holds 16-bit sizes: a larger grid cannot be stored, and
    // cutting its sizes would write a file that misreads its own values.
    if (props.nx > kBinaryMaxCount || props.ny > kBinaryMaxCount)
    {
        return false;
    }
    unsigned char h[kBinaryHeaderBytes];
    std::memcpy(h, "DSBB", 4);
    Store(h + 4, static_cast<std::uint16_t>(props.nx));
    Store(h + 6, static_cast<std::uint16_t>(props.ny));
    Store(h + 8, props.xMin);
    Store(h + 16, props.xMax);
    Store(h + 24, props.yMin);
    Store(h + 32, props.yMax);
    Store(h + 40, static_cast<double>(props.zMin));
    Store(h + 48, static_cast<double>(props.zMax));
    out.append(reinterpret_cast<const char*>(h), sizeof h);
    return true;
}

int WriteGRDText(const float* data, const RuvoGridProps& props, const std::string& path)
{
    try
    {
        return WriteText(path, GRDText(data, props));
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
}

int WriteASC(const float* data, const RuvoGridProps& props, const std::string& path)
{
    try
    {
        return WriteText(path, ASCText(data, props));
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
}

int WriteGRDBinary(const float* data, const RuvoGridProps& props, const std::string& path)
{
    std::string h;
    if (!AppendGRDBinaryHeader(h, props))
    {
        return Corrupted_Grid;
    }
    FilePtr f = OpenFile(path, "wb");
    if (!f)
    {
        return File_Not_Open;
    }
    const std::size_t n = static_cast<std::size_t>(props.nx) * props.ny;
    const bool written = std::fwrite(h.data(), 1, h.size(), f.get()) == h.size() &&
                         (n == 0 || std::fwrite(data, sizeof(float), n, f.get()) == n);
    const bool closed = std::fclose(f.release()) == 0;
    return written && closed ? OK : File_Not_Open;
}

const char* GridFileSuffix(RuvoSaveFileType type)
{
    // Indexed by RuvoSaveFileType.
    static constexpr std::array<const char*, RUVO_SAVE_SIZE> kSuffixes = {".grd", "_bin.grd", ".nc", ".asc"};
    const auto index = static_cast<std::size_t>(type);
    return index < kSuffixes.size() ? kSuffixes[index] : "";
}

int WriteGrid(const float* data, const RuvoGridProps& props, const std::string& basePath,
              const RuvoSaveFileType& type)
{
    const std::string path = basePath + GridFileSuffix(type);
    int code = OK;
    switch (type)
    {
    case RuvoSaveFileType::GRD:
        code = WriteGRDText(data, props, path);
        break;
    case RuvoSaveFileType::GRD_Binary:
        code = WriteGRDBinary(data, props, path);
        break;
    case RuvoSaveFileType::NetCDF:
        std::printf("Stub Write File %s MM(%f, %f)\n", path.c_str(), props.zMax, props.zMin);
        break;
    case RuvoSaveFileType::ASC:
        code = WriteASC(data, props, path);
        break;
    default:
        assert(!"WriteGrid: unknown save file type");
        return Unrecognized_File;
    }
    std::printf("%s MM(%f, %f)\n", basePath.c_str(), props.zMax, props.zMin);
    return code;
}

// ---------------------------------------------------------------------------
// Public readers: each reports a refused file once, with its reason.

int ReadGRDTextHeader(RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGRDTextHeaderUnreported(props, path));
}

int ReadGRDBinaryHeader(RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGRDBinaryHeaderUnreported(props, path));
}

int ReadGRDText(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGRDTextUnreported(data, props, path));
}

int ReadGRDBinary(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGRDBinaryUnreported(data, props, path));
}

int ReadASC(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadASCUnreported(data, props, path));
}

int ReadGrid(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGridUnreported(data, props, path));
}

int ReadGridHeader(RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGridHeaderUnreported(props, path));
}

std::string MakeOutputName(unsigned number, const std::string& prefix, const char* code)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06u", number);
    return prefix + code + digits;
}
} // namespace RuvoUtility
