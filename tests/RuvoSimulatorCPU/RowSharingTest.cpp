// Sharing a domain's rows among the threads of a step: by the work of each
// row and by each thread's measured pace.
#include <gtest/gtest.h>

#include "RuvoRowBlocks.h"
#include "RuvoTeamPace.h"

#include <numeric>
#include <string>
#include <vector>

namespace
{
// The first row of each block as a plain prefix sum over every row gives it:
// block t starts at the first row whose work before it reaches the shares of
// the blocks before t.
std::vector<int> ReferenceStarts(const std::vector<double>& work, const std::vector<double>& shares)
{
    const double total = std::accumulate(work.begin(), work.end(), 0.0);
    std::vector<int> starts{0};
    double due = 0.0;
    int y = 0;
    double before = 0.0;
    for (std::size_t t = 1; t < shares.size(); ++t)
    {
        due += total * shares[t - 1];
        while (y < int(work.size()) && before < due)
        {
            before += work[y++];
        }
        starts.push_back(y);
    }
    starts.push_back(int(work.size()));
    return starts;
}

std::vector<int> StartsOf(const RuvoRowBlocks& blocks)
{
    std::vector<int> starts;
    for (int t = 0; t <= blocks.Team(); ++t)
    {
        starts.push_back(blocks.Start(t));
    }
    return starts;
}

// Each block of the current split tells the work of its rows.
void TellAll(RuvoRowBlocks& blocks, const std::vector<double>& work)
{
    for (int t = 0; t < blocks.Team(); ++t)
    {
        blocks.Tell(t, work.data() + blocks.Start(t));
    }
}

std::vector<double> Even(int team)
{
    return std::vector<double>(std::size_t(team), 1.0 / team);
}

struct SplitCase
{
    std::string name;
    int rows;
    std::vector<double> work;   // of each row, told by the blocks of the first split
    std::vector<double> first;  // shares of the first split
    std::vector<double> second; // shares of the split that is checked
};

std::vector<double> Ramp(int rows)
{
    std::vector<double> work(static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y)
    {
        work[y] = 16.0 + (y % 7 == 0 ? 2048.0 : 0.0) + y;
    }
    return work;
}

std::vector<double> WaveInRows(int rows, int from, int to)
{
    std::vector<double> work(std::size_t(rows), 16.0);
    for (int y = from; y < to; ++y)
    {
        work[y] = 16.0 + 1024.0;
    }
    return work;
}

// The split walks the last split's blocks whole where no new block ends in
// them: it must land on the rows a prefix over every row gives, whatever the
// blocks it walks.
TEST(RowBlocks, SplitsWhereAPrefixOverEveryRowDoes)
{
    const std::vector<SplitCase> cases{
        {"even work, even shares", 100, std::vector<double>(100, 10.0), Even(4), Even(4)},
        {"a wave in a few rows", 200, WaveInRows(200, 150, 170), Even(8), Even(8)},
        {"more blocks than before", 300, Ramp(300), Even(3), Even(7)},
        {"fewer blocks than before", 300, Ramp(300), Even(7), Even(2)},
        {"uneven shares", 120, Ramp(120), Even(4), {0.4, 0.1, 0.1, 0.4}},
        {"more threads than rows", 5, Ramp(5), Even(3), Even(9)},
        {"work in the last rows only", 64, WaveInRows(64, 60, 64), {0.7, 0.1, 0.1, 0.1}, Even(5)},
        {"one thread", 33, Ramp(33), Even(4), Even(1)},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RuvoRowBlocks blocks(c.rows, 1.0);
        blocks.Split(int(c.first.size()), c.first.data());
        TellAll(blocks, c.work);
        blocks.Split(int(c.second.size()), c.second.data());
        EXPECT_EQ(StartsOf(blocks), ReferenceStarts(c.work, c.second));
        // What each block was given is the work of its rows.
        for (int t = 0; t < blocks.Team(); ++t)
        {
            const double rowsWork =
                std::accumulate(c.work.begin() + blocks.Start(t), c.work.begin() + blocks.Start(t + 1), 0.0);
            EXPECT_NEAR(blocks.PlannedWork()[t], rowsWork, 1e-9 * rowsWork) << "block " << t;
        }
    }
}

// Rows no block has told about yet cost what the constructor said: a fresh
// domain is shared evenly.
TEST(RowBlocks, UntoldRowsShareEvenly)
{
    RuvoRowBlocks blocks(2001, 2064.0);
    blocks.Split(8, Even(8).data());
    EXPECT_EQ(StartsOf(blocks), ReferenceStarts(std::vector<double>(2001, 2064.0), Even(8)));
}

// A split after a split keeps the work each block was told: the estimate of
// a step holds until its rows' blocks tell a new one.
TEST(RowBlocks, SplitsAgainOnTheSameWork)
{
    const std::vector<double> work = WaveInRows(400, 10, 90);
    RuvoRowBlocks blocks(400, 1.0);
    blocks.Split(6, Even(6).data());
    TellAll(blocks, work);
    blocks.Split(6, Even(6).data());
    const std::vector<int> once = StartsOf(blocks);
    blocks.Split(4, Even(4).data());
    blocks.Split(6, Even(6).data());
    EXPECT_EQ(StartsOf(blocks), once);
}

// ---------------------------------------------------------------------------
TEST(TeamPace, SharesEvenlyUntilEveryThreadHasAPace)
{
    RuvoTeamPace pace;
    pace.Fit(3);
    const double work[] = {100.0, 100.0, 100.0};
    pace.AddWorkTime(0, 1.0);
    pace.AddWorkTime(1, 4.0); // thread 2 did not work
    pace.Update(work);
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_DOUBLE_EQ(pace.Share(t), 1.0 / 3.0) << "thread " << t;
    }
    EXPECT_DOUBLE_EQ(pace.Pace(0), 100.0);
    EXPECT_DOUBLE_EQ(pace.Pace(2), 0.0);
}

// A thread on a processor that runs at half speed gets a third of the work
// of a team of two once its pace is known.
TEST(TeamPace, ShareFollowsThePace)
{
    RuvoTeamPace pace;
    pace.Fit(2);
    const double work[] = {100.0, 100.0};
    for (int step = 0; step < 20; ++step)
    {
        pace.AddWorkTime(0, 1.0);
        pace.AddWorkTime(1, 2.0);
        pace.Update(work);
    }
    EXPECT_NEAR(pace.Share(0), 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(pace.Share(1), 1.0 / 3.0, 1e-9);
}

// Pacing turned off (to measure what it saves) shares evenly, and the paces
// measured meanwhile serve as soon as it is on again.
TEST(TeamPace, PacingOffSharesEvenlyAndKeepsMeasuring)
{
    RuvoTeamPace pace;
    pace.Fit(2);
    const double work[] = {100.0, 100.0};
    RuvoTeamPace::EnablePacing(false);
    for (int step = 0; step < 20; ++step)
    {
        pace.AddWorkTime(0, 1.0);
        pace.AddWorkTime(1, 3.0);
        pace.Update(work);
    }
    const double off = pace.Share(1);
    RuvoTeamPace::EnablePacing(true);
    EXPECT_DOUBLE_EQ(off, 0.5);
    EXPECT_NEAR(pace.Share(1), 0.25, 1e-9);
}

// One step of a thread that was stopped for a long while (its processor
// lent to another program) halves its pace at most, and the pace comes back
// when the thread runs as before.
TEST(TeamPace, OneSlowStepDoesNotStarveAThread)
{
    RuvoTeamPace pace;
    pace.Fit(2);
    const double work[] = {100.0, 100.0};
    auto step = [&](double secondsOfThread1)
    {
        pace.AddWorkTime(0, 1.0);
        pace.AddWorkTime(1, secondsOfThread1);
        pace.Update(work);
    };
    step(1.0);
    step(50.0);
    EXPECT_GT(pace.Share(1), 0.4);
    for (int k = 0; k < 10; ++k)
    {
        step(1.0);
    }
    EXPECT_NEAR(pace.Share(1), 0.5, 0.01);
}

// However slow a thread has been, it keeps work enough to show that it has
// become fast again: no pace counts for less than a fraction of the mean.
TEST(TeamPace, NoThreadFallsFarBelowTheMean)
{
    RuvoTeamPace pace;
    pace.Fit(4);
    const double work[] = {100.0, 100.0, 100.0, 100.0};
    for (int step = 0; step < 40; ++step)
    {
        for (int t = 0; t < 3; ++t)
        {
            pace.AddWorkTime(t, 1.0);
        }
        pace.AddWorkTime(3, 1000.0);
        pace.Update(work);
    }
    double sum = 0.0;
    for (int t = 0; t < 4; ++t)
    {
        sum += pace.Share(t);
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(pace.Share(3), 0.0);
    EXPECT_GE(pace.Share(3) / pace.Share(0),
              1.0 / (RuvoTeamPace::kLargestSpread * RuvoTeamPace::kLargestSpread));
}

// A team of another size starts afresh: thread numbers of the old team name
// other processors' threads.
TEST(TeamPace, ATeamOfAnotherSizeStartsAfresh)
{
    RuvoTeamPace pace;
    pace.Fit(2);
    const double work[] = {100.0, 100.0};
    pace.AddWorkTime(0, 1.0);
    pace.AddWorkTime(1, 3.0);
    pace.Update(work);
    pace.Fit(3);
    EXPECT_EQ(pace.Team(), 3);
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_DOUBLE_EQ(pace.Share(t), 1.0 / 3.0);
    }
}
} // namespace
