// Grid file speed against plain transfers of the same bytes, measured in the
// same run: reading a 4000 x 4000 binary grid should cost about one read of
// its bytes, and writing a text grid about its formatting plus one write.
// Files live in a temporary folder and are read warm from the page cache.

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoStopwatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace RuvoUtility;

// Runs the callable repeats times and keeps the shortest time, since an interruption can only
// lengthen a run. The 1e30 start is above real timings, so the first run replaces it. A result the
// callable stores outside is overwritten by each run: callers see the last one.
template <typename F> double BestSeconds(int repeats, F&& run)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r)
    {
        RuvoStopwatch watch;
        run();
        best = std::min(best, watch.Stop());
    }
    return best;
}

// The z range brackets what MakeValues produces, -5000 to 2999.99, so the two must change
// together.
RuvoGridProps MakeProps(std::uint32_t n)
{
    RuvoGridProps p;
    p.nx = n;
    p.ny = n;
    p.xMax = n;
    p.yMax = n;
    p.dx = 1.0;
    p.dy = 1.0;
    p.zMin = -5000.0f;
    p.zMax = 3000.0f;
    return p;
}

std::vector<float> MakeValues(std::size_t count)
{
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // 7919 shares no factor with 800000, so the remainders run through all 800000 steps of
        // 0.01 before repeating, and neighbours differ widely. For i = 1 the value is -5000 +
        // 79.19 = -4920.81; for i = 102 the product 807738 wraps to 7738, giving -4922.62.
        v[i] = -5000.0f + static_cast<float>((i * 7919) % 800000) * 0.01f;
    }
    return v;
}

// What any reader of the file must at least do: size a buffer, read the bytes.
std::size_t PlainRead(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::rewind(f);
    // The vector zero-fills its bytes before the read, so the reference time includes touching the
    // whole buffer once.
    std::vector<char> bytes(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return got;
}

void PlainWrite(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes what stdio still buffers, so that cost falls within the measured time;
        // nothing forces the bytes on to the disk.
        std::fclose(f);
    }
}

std::string FileBytes(const std::string& path)
{
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        return s;
    }
    std::fseek(f, 0, SEEK_END);
    s.resize(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    // The second resize trims the string to the bytes really read. A file that can't be opened
    // gives an empty string.
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

// Messages go to stderr, which leaves stdout to the figures.
bool Check(int code, const char* what)
{
    if (code != OK)
    {
        std::fprintf(stderr, "%s failed: %s\n", what, GetErrorMessage(code));
    }
    return code == OK;
}
} // namespace

int main()
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/ruvo_grid_bench_XXXXXX";
    if (!mkdtemp(pattern))
    {
        return 1;
    }
    const std::string dir = pattern;
    const int repeats = 5;

    // Binary read, 4000 x 4000.
    {
        const RuvoGridProps p = MakeProps(4000);
        const std::vector<float> values = MakeValues(std::size_t(p.nx) * p.ny);
        const std::string path = dir + "/big.grd";
        if (!Check(WriteGRDBinary(values.data(), p, path), "binary write"))
        {
            return 1;
        }
        std::vector<float> data;
        RuvoGridProps props;
        int code = OK;
        const double plain = BestSeconds(repeats, [&] { PlainRead(path); });
        const double reader = BestSeconds(repeats, [&] { code = ReadGRDBinary(data, props, path); });
        if (!Check(code, "binary read"))
        {
            return 1;
        }
        // 56 bytes besides the values, then 4 for each: 16,000,000 values make 64.0 MB.
        const double mb = (56.0 + 4.0 * values.size()) / 1e6;
        std::printf("binary read 4000 x 4000 (%.1f MB): reader %.2f ms (%.0f MB/s), plain read %.2f ms, "
                    "ratio %.2f\n",
                    mb, reader * 1e3, mb / reader, plain * 1e3, reader / plain);
    }

    // Text write and read, 2000 x 2000.
    {
        const RuvoGridProps p = MakeProps(2000);
        const std::vector<float> values = MakeValues(std::size_t(p.nx) * p.ny);
        const std::string path = dir + "/text.grd";
        int code = OK;
        const double writer = BestSeconds(repeats, [&] { code = WriteGRDText(values.data(), p, path); });
        if (!Check(code, "text write"))
        {
            return 1;
        }
        // The reference writes exactly the text the writer produced, to a second file, so text.grd
        // stays as it is for the read below.
        const std::string bytes = FileBytes(path);
        const double plain = BestSeconds(repeats, [&] { PlainWrite(dir + "/plain.grd", bytes); });
        std::vector<float> data;
        RuvoGridProps props;
        const double reader = BestSeconds(repeats, [&] { code = ReadGRDText(data, props, path); });
        if (!Check(code, "text read"))
        {
            return 1;
        }
        const double mb = bytes.size() / 1e6;
        // Times are in seconds: over 4,000,000 values, 0.04 s would print as 40.0 ms and 10
        // ns/value.
        std::printf(
            "text write 2000 x 2000 (%.1f MB): writer %.1f ms (%.0f ns/value), one plain write of the "
            "same bytes %.1f ms, ratio %.1f\n",
            mb, writer * 1e3, writer * 1e9 / values.size(), plain * 1e3, writer / plain);
        std::printf("text read 2000 x 2000: reader %.1f ms (%.0f ns/value)\n", reader * 1e3,
                    reader * 1e9 / values.size());
    }

    // Removes the folder with both grids and the plain copy; a failed removal turns the exit
    // status to 1.
    const std::string command = "rm -rf '" + dir + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
