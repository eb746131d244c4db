/*
 * Reads boundary input from a text file and interpolates it at the times a run asks for. The
 * constructor parses the whole file once to find malformed lines, rewinds it and loads the window;
 * Sample then advances the window through ReadNext as time rises. The check and the later reads
 * share ParseLine, so they agree on what a sample is. Once the file is used up an end marker moves
 * through the window, and Sample gives no more values when it reaches the next position.
 */
#include "RuvoTimeSeries.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoNumberText.h"
#include "RuvoPaths.h"
#include "RuvoSimulationOptions.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace
{
// Recognised by its time alone, the largest float, so the zeros beside it are never blended into a
// result.
constexpr RuvoSeriesSample kEndMarker{std::numeric_limits<float>::max(), 0.0f, 0.0f, 0.0f};

enum class LineKind
{
    Blank,
    Sample,
    Malformed,
};

// A sample line holds exactly four numbers; a CR of a CR LF line end is a blank.
LineKind ParseLine(std::string_view line, RuvoSeriesSample& sample)
{
    RuvoUtility::RuvoTextTokens words(line);
    float values[4] = {};
    std::string_view word;
    for (int k = 0; k < 4; ++k)
    {
        if (!words.Next(word))
        {
            return k == 0 ? LineKind::Blank : LineKind::Malformed;
        }
        if (!RuvoUtility::ParseFiniteNumber(word, values[k]))
        {
            return LineKind::Malformed;
        }
    }
    if (words.Next(word))
    {
        return LineKind::Malformed;
    }
    // Written only after all the checks, so a rejected or blank line leaves the caller's sample as
    // it was.
    sample = {values[0], values[1], values[2], values[3]};
    return LineKind::Sample;
}
} // namespace

RuvoTimeSeries::RuvoTimeSeries(const std::string& path) : fileName(path)
{
    RuvoUtility::RuvoInputScope scope(path);
    file.open(RuvoUtility::OsPath(path));
    if (!file.is_open())
    {
        status = scope.Finish(File_Not_Open);
        return;
    }
    status = scope.Finish(CheckFile());
    if (status != OK)
    {
        file.close();
        return;
    }
    valid = true;
    // Each call shifts the window by one: after three, the first sample is in previous, the second
    // in next and the third in ahead. A file with a single sample ends with the marker in next and
    // so gives no values.
    ReadNext();
    ReadNext();
    ReadNext();
}

RuvoTimeSeries::RuvoTimeSeries(RuvoTimeSeries&& other) noexcept
    : previous(other.previous), next(other.next), ahead(other.ahead), fileName(std::move(other.fileName)),
      file(std::move(other.file)), valid(other.valid), status(other.status)
{
    other.valid = false;
}

RuvoTimeSeries& RuvoTimeSeries::operator=(RuvoTimeSeries&& other) noexcept
{
    // Assigning a series to itself would end with valid cleared by the last statement.
    assert(this != &other);
    previous = other.previous;
    next = other.next;
    ahead = other.ahead;
    fileName = std::move(other.fileName);
    file = std::move(other.file);
    valid = other.valid;
    status = other.status;
    other.valid = false;
    return *this;
}

int RuvoTimeSeries::CheckFile()
{
    std::string line;
    RuvoSeriesSample sample;
    for (unsigned long number = 1; std::getline(file, line); ++number)
    {
        if (ParseLine(line, sample) == LineKind::Malformed)
        {
            RuvoUtility::NoteInputFault(
                "line %lu does not hold four numbers (time in seconds, water level, x "
                "flux, y flux)",
                number);
            return Corrupted_Grid;
        }
    }
    if (file.bad())
    {
        return File_Not_Open;
    }
    // Reading to the end has set the fail bit, and seekg does nothing while it is set.
    file.clear();
    file.seekg(0);
    return file ? OK : File_Not_Open;
}

bool RuvoTimeSeries::IsEndMarker(const RuvoSeriesSample& sample)
{
    return sample.time == kEndMarker.time;
}

void RuvoTimeSeries::ReadNext()
{
    previous = next;
    next = ahead;
    if (!RuvoUtility::ReadSeriesSample(file, ahead))
    {
        ahead = kEndMarker;
    }
}

bool RuvoUtility::ReadSeriesSample(std::istream& in, RuvoSeriesSample& sample)
{
    std::string line;
    while (std::getline(in, line))
    {
        const LineKind kind = ParseLine(line, sample);
        if (kind == LineKind::Sample)
        {
            return true;
        }
        if (kind == LineKind::Malformed)
        {
            // The fail bit makes later reads from this stream fail too, so the series cannot
            // resume after the bad line.
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    return false;
}

bool RuvoTimeSeries::Sample(RuvoSeriesSample& out, float t)
{
    // Past the last sample, or a time that compares with nothing, there is no
    // value; the window must not be walked for them.
    if (!valid || std::isnan(t) || IsEndMarker(next) || t < previous.time)
    {
        return false;
    }
    if (t == previous.time)
    {
        out = previous;
        return true;
    }
    while (!(previous.time <= t && t < next.time))
    {
        ReadNext();
        if (IsEndMarker(next))
        {
            return false;
        }
    }
    // The loop leaves previous.time <= t < next.time, so the divisor is above zero even if the
    // file repeats a time. Between 10 s and 20 s, t = 15 gives u = 0.5, and levels 1 and 3 give 2.
    const float u = (t - previous.time) / (next.time - previous.time);
    out.time = t;
    out.eta = (1.0f - u) * previous.eta + u * next.eta;
    out.fluxX = (1.0f - u) * previous.fluxX + u * next.fluxX;
    out.fluxY = (1.0f - u) * previous.fluxY + u * next.fluxY;
    return true;
}

int RuvoUtility::OpenRunSeries(const RuvoSimulationOptions& options, RuvoTimeSeries& series)
{
    // Emptied first, so that a series left from an earlier run cannot survive when the input is
    // off or has no file name.
    series = RuvoTimeSeries();
    if (!options.periodicInputOn)
    {
        return OK;
    }
    if (options.timeEtaFileName.empty())
    {
        return No_Series_File;
    }
    series = RuvoTimeSeries(options.timeEtaFileName);
    return series.GetStatus();
}
