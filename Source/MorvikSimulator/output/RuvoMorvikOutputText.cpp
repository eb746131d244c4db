/*
 * Assembles number text in a caller's string and writes such strings to disk as whole files. The
 * append functions leave the text already in `out` unchanged, so a file is built up in memory and
 * then written by one WriteWholeFile call. A failed open, write or close goes to
 * ReportWriteFailure, which keeps the thread's first message until TakeWriteFailure fetches and
 * clears it.
 */
#include "RuvoMorvikOutputText.h"

#include "RuvoPaths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace RuvoMorvik
{
RuvoUtility::RuvoGridProps GridHeader(const RuvoMorvikDomain& d, double zMin, double zMax)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = static_cast<std::uint32_t>(d.nx);
    p.ny = static_cast<std::uint32_t>(d.ny);
    p.zMax = static_cast<float>(zMax);
    p.zMin = static_cast<float>(zMin);
    p.xMin = d.xMin;
    p.xMax = d.xMax;
    p.yMin = d.yMin;
    p.yMax = d.yMax;
    p.dx = (d.xMax - d.xMin) / d.nx;
    p.dy = (d.yMax - d.yMin) / d.ny;
    return p;
}

void AppendFixedWidth(std::string& out, double v, int decimals, int width)
{
    const std::size_t start = out.size();
    AppendFixed(out, v, decimals);
    const std::size_t length = out.size() - start;
    // A negative width must become 0 before the cast, or it would turn into a huge unsigned
    // number. With width 8, a number of 5 characters gets 3 spaces inserted at `start`.
    if (length < static_cast<std::size_t>(width > 0 ? width : 0))
    {
        out.insert(start, static_cast<std::size_t>(width) - length, ' ');
    }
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

namespace
{
thread_local std::string tFirstWriteFailure;
} // namespace

void ReportWriteFailure(const std::string& path, const std::string& message)
{
    std::fprintf(stderr, "%s, ERROR %s\n", path.c_str(), message.c_str());
    // Later failures are printed but do not replace the first one.
    if (tFirstWriteFailure.empty())
    {
        tFirstWriteFailure = "cannot write " + path + ": " + message;
    }
}

std::string TakeWriteFailure()
{
    return std::exchange(tFirstWriteFailure, std::string());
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
    // Saved before fclose, which can overwrite errno.
    const int writeErrno = errno;
    // Closing flushes buffered bytes, so a write error may first show up here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
    {
        ReportWriteFailure(path, std::strerror(written ? errno : writeErrno));
        return false;
    }
    return true;
}
} // namespace RuvoMorvik
