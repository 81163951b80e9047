// Value histogram: bins between minimum and maximum, excluded values, constant data, progress text.
#include "krvcore/data/TyxHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/PlainHistogram.h"

namespace {

using Array = TyxArray<short>;

// Values go in by linear index, and the list should fill nx * ny * nz, since elements beyond it
// are not written. The histogram gets a raw pointer to the array, so the array has to stay alive
// until Update has read it.
std::unique_ptr<Array> shortArrayOf(unsigned int nx, unsigned int ny, unsigned int nz, const std::vector<short>& values)
{
    std::unique_ptr<Array> a(Array::Create3D(nx, ny, nz, AutoStorage));
    for (unsigned int i = 0; i < values.size(); ++i)
        a->SetValue(values[i], i);
    return a;
}

// The reference counts from the plain list, so the way an array is divided into chunks cannot
// influence it.
std::vector<int> referenceCounts(const std::vector<short>& values, const std::vector<short>& excluded, unsigned int bins)
{
    return PlainHistogram(values, excluded, bins).counts;
}

TEST(TyxHistogram, ValuesZeroTo255FillEveryBinOnce)
{
    std::vector<short> values(256);
    std::iota(values.begin(), values.end(), 0);
    auto a = shortArrayOf(16, 8, 2, values);
    // A value's bin is (v - minimum) * (bins - 1) / (maximum - minimum), here v * 255 / 255 = v,
    // so each bin is hit once. The results are read only after Update.
    TyxHistogram<short> h(a.get(), 256, {});
    h.Update();
    EXPECT_EQ(h.minimum, 0);
    EXPECT_EQ(h.maximum, 255);
    EXPECT_EQ(h.counts, std::vector<int>(256, 1));
}

TEST(TyxHistogram, MatchesAPlainReferenceOnRandomData)
{
    // The fixed seed repeats the data from run to run. Another standard library may draw other
    // numbers through the distribution, so the expected counts are computed from the values and
    // not written down.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-300, 1200);
    std::vector<short> values(9 * 7 * 5);
    for (short& v : values)
        v = short(value(random));
    // Planted so that both excluded values are sure to occur.
    values[3] = 0;
    values[10] = -3;
    const std::vector<short> excluded{0, -3};
    auto a = shortArrayOf(9, 7, 5, values);
    // One bin is the edge case: the factor bins - 1 is 0, so all counted values belong in bin 0.
    for (unsigned int bins : {256u, 10u, 2u, 1u}) {
        TyxHistogram<short> h(a.get(), bins, excluded);
        h.Update();
        EXPECT_EQ(h.counts, referenceCounts(values, excluded, bins)) << bins << " bins";
    }
}

TEST(TyxHistogram, ExcludedValuesAreNeitherCountedNorMinOrMax)
{
    auto a = shortArrayOf(5, 1, 1, {0, 0, 5, 7, 9});
    TyxHistogram<short> h(a.get(), 3, {0});
    // The list of excluded values can be asked before Update has run.
    EXPECT_TRUE(h.isExcluded(0));
    EXPECT_FALSE(h.isExcluded(5));
    h.Update();
    EXPECT_EQ(h.minimum, 5);
    EXPECT_EQ(h.maximum, 9);
    // (7 - 5) * 2 / 4 = 1: minimum in bin 0, 7 in the middle, maximum in the last bin.
    EXPECT_EQ(h.counts, (std::vector<int>{1, 1, 1}));

    TyxHistogram<short> none(a.get(), 3, {});
    EXPECT_FALSE(none.isExcluded(0));
}

TEST(TyxHistogram, UpdatingTwiceGivesTheSameCounts)
{
    auto a = shortArrayOf(4, 4, 2, std::vector<short>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    TyxHistogram<short> h(a.get(), 4, {});
    h.Update();
    // Has to be a copy, since the second Update rewrites h.counts. If Update did not start from
    // zero, the second run would end at 64 instead of 32.
    const std::vector<int> first = h.counts;
    h.Update();
    EXPECT_EQ(h.counts, first);
    EXPECT_EQ(std::accumulate(first.begin(), first.end(), 0), 32);
}

TEST(TyxHistogram, ConstantDataGoesIntoBinZero)
{
    auto a = shortArrayOf(3, 3, 2, std::vector<short>(18, 42));
    TyxHistogram<short> h(a.get(), 256, {});
    h.Update();
    EXPECT_EQ(h.minimum, 42);
    EXPECT_EQ(h.maximum, 42);
    // With equal minimum and maximum the bin formula would divide by zero, so all 3 * 3 * 2 = 18
    // elements go into bin 0.
    std::vector<int> expected(256, 0);
    expected[0] = 18;
    EXPECT_EQ(h.counts, expected);
}

TEST(TyxHistogram, AllValuesExcludedCountsNothing)
{
    auto a = shortArrayOf(2, 2, 1, {7, 7, 7, 7});
    TyxHistogram<short> h(a.get(), 4, {7, 3});
    testing::internal::CaptureStdout();
    h.Update();
    const std::string out = testing::internal::GetCapturedStdout();
    // Nothing qualifies, so both ends of the range fall back to the first excluded value. It is
    // still not counted, and all bins stay 0.
    EXPECT_EQ(h.minimum, 7);
    EXPECT_EQ(h.maximum, 7);
    EXPECT_EQ(h.counts, std::vector<int>(4, 0));
    EXPECT_NE(out.find("\nWARNING: "), std::string::npos);
}

TEST(TyxHistogram, UpdateWritesItsProgress)
{
    auto a = shortArrayOf(5, 1, 1, {0, -2, 5, 7, 9});
    TyxHistogram<short> h(a.get(), 3, {0, -2});
    testing::internal::CaptureStdout();
    h.Update();
    // Compared as a whole: the excluded values appear in list order, one per line, before the
    // range. The capture begins after the constructor, so only the output of Update is in it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  TyxHistogram Update\n"
              "    Excluded values:\n"
              "    0\n"
              "    -2\n"
              "    Minimum: 5  Maximum: 9\n"
              "    Calculating Histogram\n"
              "  TyxHistogram Update complete\n");
}

TEST(TyxHistogram, UnevenPowerOfTwoChunksCountOnlyRealElements)
{
    // 524289 shorts: two chunks of 262145 places, the last place of chunk 1 holds no element.
    std::unique_ptr<Array> a(Array::Create1D(524289, PowerOfTwoChunks));
    // 2 * 262145 = 524290 places hold 524289 elements. With any other layout the place poisoned
    // below might hold an element or not exist, so the test stops here if the layout differs.
    ASSERT_EQ(a->GetChunkCount(), 2u);
    ASSERT_EQ(a->GetChunkSize(), 262145u);
    for (unsigned int i = 0; i < a->GetDataSize(); ++i)
        a->SetValue(short(i % 100), i);
    a->GetChunkPointer(1)[262144] = 30000;  // poison the unused place
    TyxHistogram<short> h(a.get(), 100, {});
    h.Update();
    // Scanning whole chunks would find 30000 as the maximum and count 524290 elements.
    EXPECT_EQ(h.maximum, 99);
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 524289);
}

TEST(TyxHistogram, MoreBinsThanAShortHoldsStayInRange)
{
    std::vector<short> values(32768);
    std::iota(values.begin(), values.end(), 0);
    auto a = shortArrayOf(256, 128, 1, values);
    // Bin numbers run up to 39999, above 32767, the largest short, so they need a wider type. The
    // product in the bin formula reaches 32767 * 39999 = 1310647233, which still fits a signed
    // 32-bit int.
    TyxHistogram<short> h(a.get(), 40000, {});
    h.Update();
    // The end bins hold only 0 and 32767: the value 1 already falls into bin 39999 / 32767 = 1.
    EXPECT_EQ(h.counts.front(), 1);
    EXPECT_EQ(h.counts.back(), 1);
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 32768);
    EXPECT_EQ(h.counts, referenceCounts(values, {}, 40000));
}

TEST(TyxHistogram, EmptyArrayOrNoBinsCountNothing)
{
    std::unique_ptr<Array> empty(Array::Create3D(4, 4, 0, AutoStorage));
    // Without elements the counts still get one zero for each of the 8 bins.
    TyxHistogram<short> h(empty.get(), 8, {});
    h.Update();
    EXPECT_EQ(h.counts, std::vector<int>(8, 0));

    auto a = shortArrayOf(2, 1, 1, {1, 2});
    // Zero bins leave nothing to count into, but the range of the data is still determined.
    TyxHistogram<short> noBins(a.get(), 0, {});
    noBins.Update();
    EXPECT_TRUE(noBins.counts.empty());
    EXPECT_EQ(noBins.minimum, 1);
    EXPECT_EQ(noBins.maximum, 2);
}


TEST(TyxHistogram, FullShortRangeMatchesThePlainReference)
{
    // Values over the whole 16-bit range, the extremes among them excluded: the count through the
    // table of values must give the element-by-element result.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<short> values(64 * 48 * 7);
    for (short& v : values)
        v = short(value(random));
    // Planting both extremes makes the range 65535 wide, more than a short can hold, so
    // differences need a wider type. In the second pass the planted values are excluded and the
    // range comes from the rest.
    values[0] = -32768;
    values[1] = 32767;
    values[2] = 0;
    for (const std::vector<short>& excluded : {std::vector<short>{}, std::vector<short>{-32768, 32767, 0}}) {
        auto a = shortArrayOf(64, 48, 7, values);
        TyxHistogram<short> h(a.get(), 256, excluded);
        testing::internal::CaptureStdout();
        h.Update();
        testing::internal::GetCapturedStdout();
        const PlainHistogram plain(values, excluded, 256);
        EXPECT_EQ(h.minimum, plain.minimum) << excluded.size();
        EXPECT_EQ(h.maximum, plain.maximum) << excluded.size();
        EXPECT_EQ(h.counts, referenceCounts(values, excluded, 256)) << excluded.size();
    }
}

// The histogram taken from a table of values that its caller counted while filling the array must be
// the plain element-by-element histogram, and must print what Update prints.
TEST(TyxHistogram, CallerCountedValueTableMatchesThePlainCount)
{
    // One generator serves the cases in their order, so inserting a random case changes the data
    // of those after it.
    std::mt19937 random(5);
    // Draws n values from lo to hi, then writes fixed over the front so that those values surely
    // occur. fixed must not be longer than n.
    auto randomValues = [&](std::size_t n, int lo, int hi, std::vector<short> fixed) {
        std::uniform_int_distribution<int> value(lo, hi);
        std::vector<short> v(n);
        for (short& x : v)
            x = short(value(random));
        std::copy(fixed.begin(), fixed.end(), v.begin());
        return v;
    };
    // nx * ny * nz has to equal the number of values, or array and reference would count different
    // data.
    struct Case {
        const char* name;
        unsigned int nx, ny, nz;
        std::vector<short> values;
        std::vector<short> excluded;
    };
    const std::vector<Case> cases{
        {"whole 16-bit range with its extremes", 64, 48, 7, randomValues(64 * 48 * 7, -32768, 32767, {-32768, 32767, 0, -1}), {}},
        {"extremes excluded", 64, 48, 7, randomValues(64 * 48 * 7, -32768, 32767, {-32768, 32767, 0, -1}), {-32768, 32767}},
        {"constant", 5, 3, 4, std::vector<short>(60, 42), {}},
        {"constant at the lowest value", 4, 4, 2, std::vector<short>(32, -32768), {}},
        {"the two extremes only", 2, 3, 2, {-32768, 32767, 32767, -32768, -32768, 32767, 32767, 32767, -32768, 32767, 32767, 32767}, {}},
        {"two neighbouring values", 3, 2, 2, {7, 8, 8, 7, 8, 8, 8, 8, 7, 8, 8, 8}, {}},
        {"single slice", 9, 7, 1, randomValues(63, 90, 140, {}), {}},
        {"odd sizes", 7, 5, 3, randomValues(105, -5, 3, {}), {0}},
        {"one voxel", 1, 1, 1, {-1}, {}},
        {"every value excluded", 3, 1, 1, {4, 4, 9}, {9, 4}},
    };
    for (const Case& c : cases) {
        for (unsigned int bins : {256u, 1u, 2u, 7u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bins) + " bins");
            auto a = shortArrayOf(c.nx, c.ny, c.nz, c.values);
            // Counted in uneven pieces, as a reader that fills the array bit by bit would.
            TyxValueTable<short> table;
            // Whole chunks are added, which suits only arrays without unused places; the table
            // would count those as well.
            for (unsigned int z = 0; z < a->GetChunkCount(); ++z) {
                const short* chunk = a->GetChunkPointer(z);
                // A chunk of up to three values goes entirely into the first piece. The second
                // then has length 0, which add must accept.
                const std::uint64_t n = a->GetChunkSize(), first = std::min<std::uint64_t>(n, 3);
                table.add(chunk, first);
                table.add(chunk + first, n - first);
            }
            TyxHistogram<short> fromTable(a.get(), bins, c.excluded);
            testing::internal::CaptureStdout();
            fromTable.Update(table);
            const std::string tableOutput = testing::internal::GetCapturedStdout();

            // Counted from the array itself, this histogram supplies the text that Update(table)
            // must have printed too.
            TyxHistogram<short> updated(a.get(), bins, c.excluded);
            testing::internal::CaptureStdout();
            updated.Update();
            EXPECT_EQ(tableOutput, testing::internal::GetCapturedStdout());

            const PlainHistogram plain(c.values, c.excluded, bins);
            // False when each value is on the excluded list. Both ends of the range are then the
            // first entry of that list: {4, 4, 9} with {9, 4} gives 9 and 9. front() is reached
            // only in that case, so the list cannot be empty there.
            const bool anyCounted = std::any_of(c.values.begin(), c.values.end(), [&](short v) {
                return std::find(c.excluded.begin(), c.excluded.end(), v) == c.excluded.end();
            });
            EXPECT_EQ(fromTable.minimum, anyCounted ? plain.minimum : c.excluded.front());
            EXPECT_EQ(fromTable.maximum, anyCounted ? plain.maximum : c.excluded.front());
            EXPECT_EQ(fromTable.counts, plain.counts);
        }
    }
}

TEST(TyxHistogram, ValueTableRangeRunsInSignedOrder)
{
    TyxValueTable<short> table;
    short lowest = 1, highest = 1;
    // An empty table has no range and reports that by returning false.
    EXPECT_FALSE(table.range(lowest, highest));
    const std::vector<short> values{-1, 5, -32768, 0, 32767, -2};
    table.add(values.data(), values.size());
    ASSERT_TRUE(table.range(lowest, highest));
    // Ranked by bit pattern, -1 would come after 32767; the range has to follow the signed values.
    EXPECT_EQ(lowest, -32768);
    EXPECT_EQ(highest, 32767);
    std::vector<short> seen;
    // Visits only the values that were added, in ascending signed order, and passes how often each
    // occurred.
    table.forEachOccurring([&](short v, std::uint32_t n) {
        EXPECT_EQ(n, 1u);
        seen.push_back(v);
    });
    EXPECT_EQ(seen, (std::vector<short>{-32768, -2, -1, 0, 5, 32767}));
}

}  // namespace
