#include "krvcore/data/TyxVolViewFromTyxArrayFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;

// A data set of one chunk per slice holding the values in chunk order.
DataSetPtr dataSetOf(unsigned size0, unsigned size1, unsigned size2, const std::vector<short>& values)
{
    DataSetPtr data(TyxMRCData::Create3D(size0, size1, size2));
    const unsigned chunk = size0 * size1;
    for (unsigned i = 0; i < values.size(); ++i)
        data->GetChunkPointer(i / chunk)[i % chunk] = values[i];
    return data;
}

std::vector<int> viewBytesOf(const TyxVolumeView& view)
{
    const auto* data = static_cast<const unsigned char*>(view.getData());
    return std::vector<int>(data, data + view.getSize());
}

TEST(TyxVolViewFromTyxArrayFactory, WindowMapsTruncatesAndClamps)
{
    struct Case {
        short value;
        int expected;  // (v - 0) / 1000 * 255 truncated, clamped to 0..255
    };
    const std::vector<Case> cases = {{1500, 255}, {-20, 0}, {500, 127}, {1000, 255}, {999, 254},
                                     {4, 1},      {3, 0},   {0, 0},     {32767, 255}, {-32768, 0}};
    std::vector<short> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    const DataSetPtr data = dataSetOf(5, 2, 1, values);
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data, 0.0f, 1000.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              ">> TyxVolViewFromTyxArrayFactory::map() \n"
              "TyxVolViewFromTyxArrayFactory::map() : old Range (0 - 1000) to new range (0 - 255)\n"
              "<< TyxVolViewFromTyxArrayFactory::map() \n");
    const std::vector<int> bytes = viewBytesOf(*view);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(bytes[i], cases[i].expected) << "value " << cases[i].value;
}

TEST(TyxVolViewFromTyxArrayFactory, ValuesFarAboveTheWindowDoNotWrapAround)
{
    // With the window 0..1, 257 scales to 65535 and 258 to 65790: beyond 16 bits, still the top.
    const DataSetPtr data = dataSetOf(2, 2, 1, {0, 1, 257, 258});
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data, 0.0f, 1.0f));
    EXPECT_EQ(viewBytesOf(*view), (std::vector<int>{0, 255, 255, 255}));
}

TEST(TyxVolViewFromTyxArrayFactory, ViewHoldsTheChunksInOrderWithTheirHistogram)
{
    // Sizes (3, 2, 2): chunk 0 is the first six values, chunk 1 the next six.
    const std::vector<short> values = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100};
    const DataSetPtr data = dataSetOf(3, 2, 2, values);
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data, 0.0f, 100.0f));
    EXPECT_EQ(view->getWidth(), 3);
    EXPECT_EQ(view->getHeight(), 2);
    EXPECT_EQ(view->getDepth(), 2);
    EXPECT_EQ(view->getType(), TyxVolumeView::Data8Bit);
    // v * 2.55 truncated: 25.5 -> 25, 76.5 -> 76, 229.5 -> 229
    const std::vector<int> expected = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
    EXPECT_EQ(viewBytesOf(*view), expected);
    const std::int64_t* h = view->getHistogram();
    EXPECT_EQ(h[255], 2);
    EXPECT_EQ(h[25], 1);
    EXPECT_EQ(h[26], 0);
    EXPECT_EQ(std::accumulate(h, h + 256, std::int64_t(0)), 12);
}

TEST(TyxVolViewFromTyxArrayFactory, WindowComesFromTheHistogramOrFallsBackWithAWarning)
{
    const DataSetPtr data = dataSetOf(2, 2, 1, {100, 200, 16000, 32000});
    {
        testing::internal::CaptureStdout();
        std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("WARNING: data.m_vostHist == 0!!!\n", 0), 0u) << out;
        EXPECT_NE(out.find("old Range (0 - 32000)"), std::string::npos) << out;
        EXPECT_EQ(viewBytesOf(*view), (std::vector<int>{0, 1, 127, 255}));  // 0.79, 1.59, 127.5
    }
    data->m_vostHist = new TyxHistogram<short>(data.get(), 256, {});
    data->m_vostHist->Update();  // 100 .. 32000
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("old Range (100 - 32000)"), std::string::npos) << out;
    // (200 - 100) / 31900 * 255 = 0.8; (16000 - 100) / 31900 * 255 = 127.1
    EXPECT_EQ(viewBytesOf(*view), (std::vector<int>{0, 0, 127, 255}));
}

TEST(TyxVolViewFromTyxArrayFactory, WindowWithoutWidthMapsEverythingToTheMinimum)
{
    const DataSetPtr data = dataSetOf(2, 2, 1, {5, 5, -9, 3000});
    struct Case {
        float lo, hi;
    };
    // 5.7 and 5.2 both truncate to 5; far beyond 16 bits both saturate to the same value.
    for (const Case& c : {Case{5.0f, 5.0f}, Case{5.7f, 5.2f}, Case{1e9f, 2e9f}}) {
        std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data, c.lo, c.hi));
        EXPECT_EQ(viewBytesOf(*view), (std::vector<int>{0, 0, 0, 0})) << c.lo << " " << c.hi;
        EXPECT_EQ(view->getHistogram()[0], 4);
    }
}

}  // namespace

namespace {

// A factory with another target range, as a derived view factory may set it.
class RangedFactory : public TyxVolViewFromTyxArrayFactory {
public:
    RangedFactory(float newMinimum, float newMaximum)
    {
        m_newMinimum = newMinimum;
        m_newMaximum = newMaximum;
    }
};

// The plain rule, voxel by voxel in doubles, as the view was made before values were looked up.
int plainByte(short voxel, double lo, double hi, double newMin, double newMax)
{
    auto toShort = [](double v) -> short {
        if (std::isnan(v))
            return 0;
        if (v <= -32768.0)
            return -32768;
        if (v >= 32767.0)
            return 32767;
        return static_cast<short>(v);
    };
    const double low = toShort(lo), high = toShort(hi), newMinimum = toShort(newMin), newMaximum = toShort(newMax);
    const double range = high - low, v = voxel;
    double value = newMinimum;
    if (range != 0.0) {
        value = (v - low) / range * newMaximum;
        if (newMinimum != 0.0)
            value += (high - v) / range * newMinimum;
    }
    value = std::min(std::max(value, newMinimum), newMaximum);
    return toShort(value) & 0xFF;
}

// Every 16-bit value, laid out in chunks whose size is no multiple of the counting lanes, against
// the plain rule for windows inside, across and outside the values, inverted, without width and not
// a number, and for other target ranges.
TEST(TyxVolViewFromTyxArrayFactory, LookedUpBytesAndHistogramEqualThePlainRule)
{
    struct Case {
        const char* name;
        float lo, hi, newMinimum, newMaximum;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"detector window", 0.0f, 4000.0f, 0.0f, 255.0f},
        {"signed values", -1200.5f, 800.25f, 0.0f, 255.0f},
        {"whole range", -32768.0f, 32767.0f, 0.0f, 255.0f},
        {"inverted", 5000.0f, 100.0f, 0.0f, 255.0f},
        {"no width", 77.0f, 77.0f, 0.0f, 255.0f},
        {"not a number", nan, 1000.0f, 0.0f, 255.0f},
        {"beyond 16 bits", -1e9f, 1e9f, 0.0f, 255.0f},
        {"other target", 10.0f, 3000.0f, 20.0f, 200.0f},
        {"target beyond a byte", 0.0f, 1000.0f, -40.0f, 300.0f},
    };
    std::vector<short> values(65536 + 7);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<short>(static_cast<std::uint16_t>(k * 40503u));  // every value, shuffled
    const DataSetPtr data = dataSetOf(13, 71, 72, values);  // 923 voxels a chunk
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        std::unique_ptr<TyxMRCVolumeView> view(RangedFactory(c.newMinimum, c.newMaximum).map(*data, c.lo, c.hi));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(view) << c.name;
        const std::vector<int> bytes = viewBytesOf(*view);
        std::vector<std::int64_t> counts(256, 0);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const short voxel = data->GetChunkPointer(unsigned(i / 923))[i % 923];
            const int expected = plainByte(voxel, c.lo, c.hi, c.newMinimum, c.newMaximum);
            wrong += bytes[i] != expected ? 1 : 0;
            ++counts[std::size_t(expected)];
        }
        EXPECT_EQ(wrong, 0u) << c.name;
        EXPECT_EQ(std::vector<std::int64_t>(view->getHistogram(), view->getHistogram() + 256), counts) << c.name;
    }
}

// A view of some megabytes, whose buffer is offered to the kernel for huge pages, holds the plain
// rule's bytes from its first voxel to its last: the offer stays within the buffer's own pages and
// changes none of them.
TEST(TyxVolViewFromTyxArrayFactory, ViewOfSomeMegabytesEqualsThePlainRuleToItsLastVoxel)
{
    constexpr unsigned kSide = 160, kLayers = 100;  // 2.56 million voxels, above one 2 MiB page
    std::vector<short> values(std::size_t(kSide) * kSide * kLayers);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<short>(int((k * 7919u) % 5000u) - 500);
    const DataSetPtr data = dataSetOf(kSide, kSide, kLayers, values);
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxMRCVolumeView> view(TyxVolViewFromTyxArrayFactory().map(*data, 0.0f, 4000.0f));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->getSize(), std::int64_t(values.size()));
    const auto* bytes = static_cast<const unsigned char*>(view->getData());
    std::size_t wrong = 0, firstWrong = values.size();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (bytes[i] != plainByte(values[i], 0.0, 4000.0, 0.0, 255.0)) {
            firstWrong = std::min(firstWrong, i);
            ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << "first at voxel " << firstWrong;
    EXPECT_EQ(std::accumulate(view->getHistogram(), view->getHistogram() + 256, std::int64_t(0)),
              std::int64_t(values.size()));
}

}  // namespace
