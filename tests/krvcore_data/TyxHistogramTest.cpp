// Value histogram: bins between minimum and maximum, excluded values, constant data, progress text.
#include "krvcore/data/TyxHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Array = TyxArray<short>;

std::unique_ptr<Array> volumeOf(unsigned int nx, unsigned int ny, unsigned int nz, const std::vector<short>& values)
{
    std::unique_ptr<Array> a(Array::Create3D(nx, ny, nz, AutoStorage));
    for (unsigned int i = 0; i < values.size(); ++i)
        a->SetValue(values[i], i);
    return a;
}

// Plain reference: the bin of v is round-half-up of (v - min) * (bins - 1) / (max - min).
std::vector<int> referenceCounts(const std::vector<short>& values, const std::vector<short>& excluded, unsigned int bins)
{
    auto isExcluded = [&](short v) { return std::find(excluded.begin(), excluded.end(), v) != excluded.end(); };
    short lo = 0, hi = 0;
    bool any = false;
    for (short v : values)
        if (!isExcluded(v)) {
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    std::vector<int> counts(bins, 0);
    for (short v : values)
        if (!isExcluded(v)) {
            const double q = hi == lo ? 0.0 : (double(v) - lo) * (bins - 1) / (double(hi) - lo);
            counts[std::size_t(std::floor(q + 0.5))]++;
        }
    return counts;
}

TEST(TyxHistogram, ValuesZeroTo255FillEveryBinOnce)
{
    std::vector<short> values(256);
    std::iota(values.begin(), values.end(), 0);
    auto a = volumeOf(16, 8, 2, values);
    TyxHistogram<short> h(a.get(), 256, {});
    h.Update();
    EXPECT_EQ(h.minimum, 0);
    EXPECT_EQ(h.maximum, 255);
    EXPECT_EQ(h.counts, std::vector<int>(256, 1));
}

TEST(TyxHistogram, MatchesAPlainReferenceOnRandomData)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-300, 1200);
    std::vector<short> values(9 * 7 * 5);
    for (short& v : values)
        v = short(value(random));
    values[3] = 0;
    values[10] = -3;
    const std::vector<short> excluded{0, -3};
    auto a = volumeOf(9, 7, 5, values);
    for (unsigned int bins : {256u, 10u, 2u, 1u}) {
        TyxHistogram<short> h(a.get(), bins, excluded);
        h.Update();
        EXPECT_EQ(h.counts, referenceCounts(values, excluded, bins)) << bins << " bins";
    }
}

TEST(TyxHistogram, ExcludedValuesAreNeitherCountedNorMinOrMax)
{
    auto a = volumeOf(5, 1, 1, {0, 0, 5, 7, 9});
    TyxHistogram<short> h(a.get(), 3, {0});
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
    auto a = volumeOf(4, 4, 2, std::vector<short>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    TyxHistogram<short> h(a.get(), 4, {});
    h.Update();
    const std::vector<int> first = h.counts;
    h.Update();
    EXPECT_EQ(h.counts, first);
    EXPECT_EQ(std::accumulate(first.begin(), first.end(), 0), 32);
}

TEST(TyxHistogram, ConstantDataGoesIntoBinZero)
{
    auto a = volumeOf(3, 3, 2, std::vector<short>(18, 42));
    TyxHistogram<short> h(a.get(), 256, {});
    h.Update();
    EXPECT_EQ(h.minimum, 42);
    EXPECT_EQ(h.maximum, 42);
    std::vector<int> expected(256, 0);
    expected[0] = 18;
    EXPECT_EQ(h.counts, expected);
}

TEST(TyxHistogram, AllValuesExcludedCountsNothing)
{
    auto a = volumeOf(2, 2, 1, {7, 7, 7, 7});
    TyxHistogram<short> h(a.get(), 4, {7, 3});
    testing::internal::CaptureStdout();
    h.Update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.minimum, 7);
    EXPECT_EQ(h.maximum, 7);
    EXPECT_EQ(h.counts, std::vector<int>(4, 0));
    EXPECT_NE(out.find("\nWARNING: "), std::string::npos);
}

TEST(TyxHistogram, UpdateWritesItsProgress)
{
    auto a = volumeOf(5, 1, 1, {0, -2, 5, 7, 9});
    TyxHistogram<short> h(a.get(), 3, {0, -2});
    testing::internal::CaptureStdout();
    h.Update();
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
    ASSERT_EQ(a->GetChunkCount(), 2u);
    ASSERT_EQ(a->GetChunkSize(), 262145u);
    for (unsigned int i = 0; i < a->GetDataSize(); ++i)
        a->SetValue(short(i % 100), i);
    a->GetChunkPointer(1)[262144] = 30000;  // poison the unused place
    TyxHistogram<short> h(a.get(), 100, {});
    h.Update();
    EXPECT_EQ(h.maximum, 99);
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 524289);
}

TEST(TyxHistogram, MoreBinsThanAShortHoldsStayInRange)
{
    std::vector<short> values(32768);
    std::iota(values.begin(), values.end(), 0);
    auto a = volumeOf(256, 128, 1, values);
    TyxHistogram<short> h(a.get(), 40000, {});
    h.Update();
    EXPECT_EQ(h.counts.front(), 1);
    EXPECT_EQ(h.counts.back(), 1);
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 32768);
    EXPECT_EQ(h.counts, referenceCounts(values, {}, 40000));
}

TEST(TyxHistogram, EmptyArrayOrNoBinsCountNothing)
{
    std::unique_ptr<Array> empty(Array::Create3D(4, 4, 0, AutoStorage));
    TyxHistogram<short> h(empty.get(), 8, {});
    h.Update();
    EXPECT_EQ(h.counts, std::vector<int>(8, 0));

    auto a = volumeOf(2, 1, 1, {1, 2});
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
    values[0] = -32768;
    values[1] = 32767;
    values[2] = 0;
    for (const std::vector<short>& excluded : {std::vector<short>{}, std::vector<short>{-32768, 32767, 0}}) {
        auto a = volumeOf(64, 48, 7, values);
        TyxHistogram<short> h(a.get(), 256, excluded);
        testing::internal::CaptureStdout();
        h.Update();
        testing::internal::GetCapturedStdout();
        short lo = 32767, hi = -32768;
        for (short v : values)
            if (std::find(excluded.begin(), excluded.end(), v) == excluded.end()) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        EXPECT_EQ(h.minimum, lo) << excluded.size();
        EXPECT_EQ(h.maximum, hi) << excluded.size();
        EXPECT_EQ(h.counts, referenceCounts(values, excluded, 256)) << excluded.size();
    }
}

}  // namespace
