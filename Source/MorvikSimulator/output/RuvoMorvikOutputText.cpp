#include "RuvoMorvikOutputText.h"

#include "RuvoPaths.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace RuvoMorvik
{
void AppendFixed(std::string& out, double v, int decimals)
{
    char buf[512]; // the widest double in fixed notation with a few decimals fits
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void AppendSurferTextHeader(std::string& out, int nx, int ny, double xMin, double xMax, double yMin,
                            double yMax, double zMin, double zMax, int boundsDecimals, int rangeDecimals)
{
    out += "DSAA\n" + std::to_string(nx) + "   " + std::to_string(ny) + "\n";
    AppendFixed(out, xMin, boundsDecimals);
    out += "   ";
    AppendFixed(out, xMax, boundsDecimals);
    out += "\n";
    AppendFixed(out, yMin, boundsDecimals);
    out += "   ";
    AppendFixed(out, yMax, boundsDecimals);
    out += "\n";
    AppendFixed(out, zMin, rangeDecimals);
    out += "  ";
    AppendFixed(out, zMax, rangeDecimals);
    out += "\n";
}

void AppendFixedWidth(std::string& out, double v, int decimals, int width)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    AppendRightAligned(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

void AppendRightAligned(std::string& out, std::string_view text, int width)
{
    const auto length = static_cast<int>(text.size());
    if (length < width)
    {
        out.append(static_cast<std::size_t>(width - length), ' ');
    }
    out.append(text);
}

void ReportWriteFailure(const std::string& path, const std::string& message)
{
    std::fprintf(stderr, "%s, ERROR %s\n", path.c_str(), message.c_str());
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append)
{
    std::FILE* f = std::fopen(RuvoUtility::OsPath(path).c_str(), append ? "ab" : "wb");
    if (f == nullptr)
    {
        ReportWriteFailure(path, std::strerror(errno));
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
    {
        ReportWriteFailure(path, std::strerror(written ? errno : writeErrno));
        return false;
    }
    return true;
}
} // namespace RuvoMorvik
