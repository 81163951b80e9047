// Plot data series: construction, column count, the descending row sort and column scaling.
#include "tyxcore/datamodel/tyxarray/TyxPlotData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "support/PlotSeries.h"

namespace {

// Pairs the first two columns row by row, so that a value separated from its key becomes visible.
// The series needs two columns, the second at least as long as the first.
std::vector<std::pair<float, float>> rowsOf(const TyxPlotData& s)
{
    std::vector<std::pair<float, float>> rows;
    for (std::size_t r = 0; r < s.columns[0].size(); ++r)
        rows.emplace_back(s.columns[0][r], s.columns[1][r]);
    return rows;
}

TEST(PlotData, DefaultSeriesHasOneEmptyColumnAndNoName)
{
    const TyxPlotData s;
    ASSERT_EQ(s.columns.size(), 1u);
    EXPECT_TRUE(s.columns[0].empty());
    EXPECT_EQ(s.name, "no_name_specified");
    EXPECT_EQ(s.columnCount, 1u);
}

TEST(PlotData, SetColumnCountLeavesThatManyColumnsOnANewSeries)
{
    const struct {
        unsigned int count;
        std::size_t columns;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const auto& c : cases) {
        TyxPlotData s;
        s.setColumnCount(c.count);
        EXPECT_EQ(s.columns.size(), c.columns) << c.count;
        EXPECT_EQ(s.columnCount, c.count);
    }
}

TEST(PlotData, SortRowsOrdersDescendingAndKeepsRowsTogether)
{
    // The inner lists are columns, so the rows are (1, 10), (3, 30) and (2, 20). Sorting by column
    // 0 has to carry the second value along with its key.
    TyxPlotData s = plotSeries("", {{1, 3, 2}, {10, 30, 20}});
    s.sortRows(0);
    EXPECT_EQ(s.columns[0], (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(s.columns[1], (std::vector<float>{30, 20, 10}));

    // Sorting by the second column checks a key index other than 0. The data are already in
    // descending order for it, so nothing may move.
    s.sortRows(1);
    EXPECT_EQ(s.columns[1], (std::vector<float>{30, 20, 10}));
}

TEST(PlotData, SortRowsLeavesEmptySingleAndMalformedSeriesUnchanged)
{
    TyxPlotData empty = plotSeries("", {{}, {}});
    empty.sortRows(0);
    EXPECT_TRUE(empty.columns[0].empty());

    TyxPlotData one = plotSeries("", {{5}, {7}});
    one.sortRows(0);
    EXPECT_EQ(rowsOf(one), (std::vector<std::pair<float, float>>{{5, 7}}));

    // A key column that does not exist, and a second column shorter than the first.
    TyxPlotData s = plotSeries("", {{1, 3, 2}, {10, 30, 20}});
    // Index 2 is the first one past the two existing columns.
    s.sortRows(2);
    EXPECT_EQ(s.columns[0], (std::vector<float>{1, 3, 2}));
    TyxPlotData ragged = plotSeries("", {{1, 3, 2}, {10}});
    // Moving the row with key 3 would need a second value at index 1, but that column has one
    // entry. The sort must leave the series alone instead of reading past the end.
    ragged.sortRows(0);
    EXPECT_EQ(ragged.columns[0], (std::vector<float>{1, 3, 2}));
}

// Random keys with many ties, against a plain reference: the sorted keys must equal the
// reference order and the rows must be the same multiset (no value moved without its row).
TEST(PlotData, SortRowsMatchesAPlainSortOnRandomKeysWithTies)
{
    // The fixed seed repeats the same keys on every run with the same library, so a failing trial
    // can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(0, 20);
    for (int trial = 0; trial < 40; ++trial) {
        // The sizes run from 1 to 1 + 39 × 13 = 508 rows. With 21 possible keys, any trial of more
        // than 21 rows must contain ties.
        const std::size_t n = 1 + static_cast<std::size_t>(trial) * 13;
        std::vector<float> k(n), v(n);
        for (std::size_t i = 0; i < n; ++i) {
            k[i] = static_cast<float>(key(random));
            // The second column holds the original row number, which is unique, so each pair can
            // be traced back to the row it came from.
            v[i] = static_cast<float>(i);
        }
        TyxPlotData s = plotSeries("", {k, v});
        s.sortRows(0);

        std::vector<std::pair<float, float>> expected;
        for (std::size_t i = 0; i < n; ++i)
            expected.emplace_back(k[i], v[i]);
        // The comparison looks at the keys alone, and std::sort gives no fixed order among ties.
        // For that reason the next loop compares just the keys position by position.
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.first > b.first; });
        std::vector<std::pair<float, float>> got = rowsOf(s);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i].first, expected[i].first) << "trial " << trial << " row " << i;
        // Sorting both lists by the whole pair removes the arbitrary order of ties. What remains
        // is whether the same rows are present, each with its own value.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected) << "trial " << trial;
    }
}

TEST(PlotData, SortRowsPutsNotANumberLastWithoutLeavingTheRange)
{
    // NaN compares false with everything, so a plain greater-than breaks the ordering std::sort
    // requires and could run outside the range. The expected result treats NaN as lower than any
    // number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TyxPlotData s = plotSeries("", {{nan, 2, nan, 5, 1}, {0, 1, 2, 3, 4}});
    s.sortRows(0);
    EXPECT_EQ(s.columns[0][0], 5);
    EXPECT_EQ(s.columns[0][1], 2);
    EXPECT_EQ(s.columns[0][2], 1);
    // isnan is needed because NaN doesn't equal itself, so an equality check could not succeed.
    EXPECT_TRUE(std::isnan(s.columns[0][3]));
    EXPECT_TRUE(std::isnan(s.columns[0][4]));
}

TEST(PlotData, NormalizeColumnScalesTheLargestValueToHigh)
{
    // Values are multiplied by high divided by the largest value: for 2, 4, 8 and high 2 the
    // factor is 0.25. The numbers are chosen so that the results are exact in float and can be
    // compared for equality.
    const struct {
        std::vector<float> values;
        float high;
        std::vector<float> expected;
    } cases[] = {
        {{2, 4, 8}, 1.0f, {0.25f, 0.5f, 1.0f}},
        {{2, 4, 8}, 2.0f, {0.5f, 1.0f, 2.0f}},
        {{-2, 4}, 1.0f, {-0.5f, 1.0f}},
        // No value above 0: left as it is.
        {{-2, -4, 0}, 1.0f, {-2, -4, 0}},
        {{}, 1.0f, {}},
    };
    for (const auto& c : cases) {
        TyxPlotData s = plotSeries("", {{1, 2, 3}, c.values});
        // A column that is empty or has no positive value still counts as success; false is kept
        // for a column that doesn't exist.
        EXPECT_TRUE(s.normalizeColumn(1, 0.0f, c.high));
        EXPECT_EQ(s.columns[1], c.expected);
        EXPECT_EQ(s.columns[0], (std::vector<float>{1, 2, 3}));
    }
}

TEST(PlotData, NormalizeColumnRefusesAColumnOutOfRange)
{
    TyxPlotData s = plotSeries("", {{1, 2}, {3, 4}});
    EXPECT_FALSE(s.normalizeColumn(5, 0.0f, 1.0f));
    // With two columns, index 2 is the nearest invalid one and catches an off-by-one in the range
    // check, which index 5 would miss.
    EXPECT_FALSE(s.normalizeColumn(2, 0.0f, 1.0f));
    EXPECT_EQ(s.columns[1], (std::vector<float>{3, 4}));
}

}  // namespace
