#pragma once

#include <fstream>
#include <istream>
#include <string>

struct RuvoSimulationOptions;

// One line of a time-series file.
struct RuvoSeriesSample
{
    float time = 0.0f;  // seconds
    float eta = 0.0f;   // water level
    float fluxX = 0.0f; // M
    float fluxY = 0.0f; // N
};

// Time-series boundary input: a text file of lines "time eta M N" (seconds,
// times rising, no header), sampled by linear interpolation at the model
// time of each step.
//
// The file is checked as a whole when the series is built, so that a run
// learns at initialisation, not half-way, that its boundary input is broken;
// GetStatus() gives the result. Samples are then read lazily through a window
// of three lines that only moves forward: Sample must be called with times
// that do not decrease. Lines may end in CR LF; blank lines are skipped.
class RuvoTimeSeries
{
public:
    // An empty series: invalid, status 0, never gives a sample.
    RuvoTimeSeries() = default;
    // Opens and checks path, then primes the window with its first three samples.
    explicit RuvoTimeSeries(const std::string& path);

    RuvoTimeSeries(RuvoTimeSeries&& other) noexcept;
    RuvoTimeSeries& operator=(RuvoTimeSeries&& other) noexcept;
    RuvoTimeSeries(const RuvoTimeSeries&) = delete;
    RuvoTimeSeries& operator=(const RuvoTimeSeries&) = delete;
    ~RuvoTimeSeries() = default;

    // 0 when the file was opened and every non-blank line holds exactly four
    // numbers; 2 when it cannot be opened; 24 when a line is malformed.
    [[nodiscard]] int GetStatus() const { return status; }
    // The file was opened and holds only well-formed lines.
    bool IsValid() const { return valid; }
    const std::string& GetFileName() const { return fileName; }

    // Writes eta, M and N at time t (seconds) into out and returns true, or
    // returns false ("not applied") when there is no value for t: an invalid
    // series, t not a number, t before the window, or t at or past the last
    // sample. The time component of out is set to t.
    bool Sample(RuvoSeriesSample& out, float t);

    // Moves the window one sample on.
    void ReadNext();

    static bool IsEndMarker(const RuvoSeriesSample& sample);

private:
    [[nodiscard]] int CheckFile();

    RuvoSeriesSample previous;
    RuvoSeriesSample next;
    RuvoSeriesSample ahead;
    std::string fileName;
    std::ifstream file;
    bool valid = false;
    int status = 0;
};

namespace RuvoUtility
{
// The next sample of a time-series file from `in`, blank lines passed over.
// False at the end of the file, and at a line that does not hold exactly
// four numbers: the series ends there, even if lines follow.
bool ReadSeriesSample(std::istream& in, RuvoSeriesSample& sample);

// The boundary input that a run's settings ask for, by one rule for every
// engine: 0 when the input is off (`series` is then empty); 6 when it is on and names no file;
// otherwise the file is opened into `series` and its status returned (2 when
// it cannot be opened, 24 when a line is malformed), so that a run never goes
// on silently without the boundary input it was given.
[[nodiscard]] int OpenRunSeries(const RuvoSimulationOptions& options, RuvoTimeSeries& series);
} // namespace RuvoUtility
