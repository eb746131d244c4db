/*
 * Checks a two-dimensional array at and beyond its edges: element access under the clamp, wrap and
 * border modes, bilinear sampling, interpolation weights and move assignment. Most cases start
 * from one small array whose values encode their own row and column, so a wrong result tells which
 * cell was really read. Results are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include "Ruvo2DArray.h"

#include <utility>
#include <vector>

namespace
{
// A 3 x 2 array holding 10 * row + column.
Ruvo2DArray<float> Numbered(std::uint32_t mode, float border = -1.0f)
{
    Ruvo2DArray<float> a(3, 2, mode, border);
    // Values go in row by row, x running fastest: index 5 is x = 2, y = 1 and holds 12.
    a.SetData({0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f});
    return a;
}

struct EdgeRead
{
    std::uint32_t mode;
    int x;
    int y;
    float expected;
};

TEST(Ruvo2DArray, ReadsOutsideByItsEdgeMode)
{
    // Wrapping needs a non-negative remainder: x = -4 on width 3 gives column 2 and y = -1 on
    // height 2 gives row 1, hence 12, whereas C++'s % alone would leave -1 for both.
    const EdgeRead cases[] = {
        {Clamp, -1, 0, 0.0f},   {Clamp, 5, 7, 12.0f},  {Clamp, 1, -3, 1.0f},  {Clamp, 2, 1, 12.0f},
        {Wrap, -1, 0, 2.0f},    {Wrap, 3, 0, 0.0f},    {Wrap, -4, -1, 12.0f}, {Wrap, 1, 2, 1.0f},
        {Border, -1, 0, -1.0f}, {Border, 0, 2, -1.0f}, {Border, 1, 1, 11.0f},
    };
    for (const EdgeRead& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at (" << c.x << ", " << c.y << ")");
        const Ruvo2DArray<float> a = Numbered(c.mode);
        EXPECT_EQ(a.At(c.x, c.y), c.expected);
    }
}

TEST(Ruvo2DArray, WritesOutsideFollowTheEdgeMode)
{
    Ruvo2DArray<double> row(4, 1, Border, 0.0);
    row.At(0, 1) = 7.0; // outside: changes the border only
    // At hands out a reference to the border value itself here, so one outside write changes what
    // later outside reads return.
    EXPECT_EQ(row.GetBorder(), 7.0);
    EXPECT_EQ(row.At(-5, 0), 7.0);
    EXPECT_EQ(row.GetValues(), std::vector<double>(4, 0.0));

    Ruvo2DArray<float> clamped = Numbered(Clamp);
    clamped.At(-2, 9) = 99.0f; // lands on the nearest cell, (0, 1)
    EXPECT_EQ(clamped.At(0, 1), 99.0f);
}

TEST(Ruvo2DArray, SamplesBilinearlyBetweenCentres)
{
    Ruvo2DArray<float> pair(2, 1);
    pair.SetData({2.0f, 4.0f});
    EXPECT_EQ(pair.Sample(0.5f, 0.0f), 3.0f);
    EXPECT_EQ(pair.Sample(-3.0f, 0.0f), 2.0f); // clamped to the first element
    // Weights are 0.75 and 0.25: 0.75 * 2 + 0.25 * 4 = 2.5, exact in binary.
    EXPECT_EQ(pair.Sample(0.25f, 0.0f), 2.5f);

    const Ruvo2DArray<float> a = Numbered(Clamp);
    EXPECT_EQ(a.Sample(0.5f, 0.5f), 5.5f);  // mean of 0, 1, 10, 11
    EXPECT_EQ(a.Sample(2.5f, 0.5f), 7.0f);  // the right neighbours clamp onto column 2
    EXPECT_EQ(a.Sample(1.0f, 1.0f), 11.0f); // an integer position is the element itself
}

TEST(Ruvo2DArray, DoubleLerpWidensTheFloatWeights)
{
    // 0.1f is not 0.1: the weights are the float values, widened.
    const double t = static_cast<double>(0.1f);
    // The subtraction must round in float before widening; 1.0 - t in double keeps more digits and
    // would break the exact comparison.
    const double w = static_cast<double>(1.0f - 0.1f);
    EXPECT_EQ(Ruvo2DArray<double>::Lerp(1.0, 3.0, 0.1f), w * 1.0 + t * 3.0);
}

TEST(Ruvo2DArray, MoveTakesEverythingAndEmptiesTheSource)
{
    Ruvo2DArray<float> source = Numbered(Wrap, 5.0f);
    Ruvo2DArray<float> target(1, 1);
    target = std::move(source);
    EXPECT_EQ(target.GetWidth(), 3u);
    EXPECT_EQ(target.GetHeight(), 2u);
    EXPECT_EQ(target.GetEdgeMode(), static_cast<std::uint32_t>(Wrap));
    EXPECT_EQ(target.GetBorder(), 5.0f);
    // Column -1 wraps to column 2, so the moved mode, width and data work together.
    EXPECT_EQ(target.At(-1, 0), 2.0f);
    EXPECT_TRUE(source.GetValues().empty());
}
} // namespace
