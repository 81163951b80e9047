/*
 * Checks how a float volume becomes a byte volume with a 256-bin histogram, and how the classes at
 * both ends of that step store their voxels. The mapping tests fill a volume of N x 1 x 1 voxels,
 * send it through a value window and compare bytes, bins and printed text with numbers worked out
 * by hand. A recording subclass of the factory shows which window the shorter overloads choose.
 * The percent form reads the volume's own histogram, so range and histogram must be set before it
 * is called. The caller owns the view that map returns.
 */
#include "tyxcore/datamodel/tyxarray/TyxVolumeData.h"
#include "tyxcore/volumeview/TyxVolViewFactory.h"
#include "tyxcore/volumeview/TyxVolumeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A width x 1 x 1 volume holding the given values.
std::unique_ptr<TyxVolumeData> volumeOf(const std::vector<float>& values)
{
    auto volume = std::make_unique<TyxVolumeData>(int(values.size()), 1, 1);
    std::copy(values.begin(), values.end(), volume->getData());
    return volume;
}

// Fits 8-bit views only: the buffer is read as one byte for each voxel that getSize counts.
// Widening to int makes a failed comparison print numbers instead of characters.
std::vector<int> bytesOf(const TyxVolumeView& view)
{
    const auto* data = static_cast<const unsigned char*>(view.getData());
    return std::vector<int>(data, data + view.getSize());
}

// Records the window that the one-argument and percent forms pass on through the virtual table.
class WindowRecordingFactory : public TyxVolViewFactory {
public:
    using TyxVolViewFactory::map;
    // Without the using-declaration above, this override would hide the base overloads and
    // factory.map(*volume) would not compile. The window is noted first, then the real mapping
    // runs, so the returned view can be checked too.
    TyxVolumeView* map(const TyxVolumeData& data, float lo, float hi) const override
    {
        windows.push_back({lo, hi});
        return TyxVolViewFactory::map(data, lo, hi);
    }
    // Mutable because map is const and still has to record.
    mutable std::vector<std::pair<float, float>> windows;
};

TEST(TyxVolViewFactory, LinearWindowMapsRoundsHalfUpAndClamps)
{
    struct Case {
        float value;
        int expected;  // (v - 0) / 1000 * 255 by hand, halves up, clamped to 0..255
    };
    // The factor is 0.255 per unit, so 1.96 and 2.0 lie on either side of the step from byte 0 to
    // byte 1. The infinities clamp like other values out of range; NaN compares false with both
    // limits, so its result of 0 has to be pinned down separately.
    const std::vector<Case> cases = {
        {0.0f, 0},     {500.0f, 128},  // 127.5
        {1000.0f, 255}, {-50.0f, 0},  {2000.0f, 255}, {100.0f, 26},  // 25.5
        {250.0f, 64},                                                  // 63.75
        {1.96f, 0},                                                    // 0.4998
        {2.0f, 1},                                                     // 0.51
        {kNaN, 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    std::vector<float> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    const auto volume = volumeOf(values);

    // The message is compared whole, line end included, so nothing else may print between starting
    // and ending the capture.
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxVolumeView> view(TyxVolViewFactory().map(*volume, 0.0f, 1000.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "TyxVolViewFactory::map() : old Range (0 - 1000) to new range (0 - 255)\n");

    ASSERT_EQ(view->getType(), TyxVolumeView::Data8Bit);
    const std::vector<int> bytes = bytesOf(*view);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(bytes[i], cases[i].expected) << "value " << cases[i].value;
}

TEST(TyxVolViewFactory, HistogramCountsEveryVoxelOnceInItsByteBin)
{
    // With the window 0 to 255 the factor is 1 and a whole number is its own bin. The values 300
    // and -4 are clamped into the end bins, not dropped, which is why the bins add up to the voxel
    // count.
    const auto volume = volumeOf({0, 10, 10, 20, 255, 300, -4, 128, 128, 128});
    std::unique_ptr<TyxVolumeView> view(TyxVolViewFactory().map(*volume, 0.0f, 255.0f));
    ASSERT_EQ(view->getSize(), 10);
    EXPECT_EQ(view->getWidth(), 10);
    EXPECT_EQ(view->getHeight(), 1);
    EXPECT_EQ(view->getDepth(), 1);

    std::vector<std::int64_t> expected(256, 0);
    expected[0] = 2;    // 0 and -4
    expected[10] = 2;
    expected[20] = 1;
    expected[128] = 3;
    expected[255] = 2;  // 255 and 300
    const std::int64_t* histogram = view->getHistogram();
    EXPECT_EQ(std::vector<std::int64_t>(histogram, histogram + 256), expected);
    EXPECT_EQ(std::accumulate(histogram, histogram + 256, std::int64_t(0)), view->getSize());
}

TEST(TyxVolViewFactory, WindowWithoutWidthMapsEverythingToTheMinimum)
{
    // The window 7 to 7 would mean dividing by zero. Values below, at and above it and a NaN must
    // still give byte 0, and they are still counted.
    const auto volume = volumeOf({7, 7, 3, 12, kNaN});
    std::unique_ptr<TyxVolumeView> view(TyxVolViewFactory().map(*volume, 7.0f, 7.0f));
    EXPECT_EQ(bytesOf(*view), std::vector<int>(5, 0));
    EXPECT_EQ(view->getHistogram()[0], 5);
}

TEST(TyxVolViewFactory, OneArgumentFormUsesTheDataRangeThroughTheVirtualTable)
{
    auto volume = volumeOf({-2, 0, 6});
    // Writing through getData cannot update the stored range, which starts as 0 to 0, so the test
    // sets it by hand.
    volume->setMinimum(-2.0f);
    volume->setMaximum(6.0f);
    WindowRecordingFactory factory;
    std::unique_ptr<TyxVolumeView> view(factory.map(*volume));
    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(factory.windows[0], std::make_pair(-2.0f, 6.0f));
    EXPECT_EQ(bytesOf(*view), (std::vector<int>{0, 64, 255}));  // 2/8 * 255 = 63.75
}

TEST(TyxVolViewFactory, PercentFormStopsAtTheUpperEdgeOfTheFirstBinPastTheShare)
{
    // 100 voxels 0..99; bin of v is round(v / 99 * 255). The cumulative share first exceeds 49 % once
    // v = 49 is counted (50 %), in bin round(126.2) = 126, whose upper edge is 127 * 99 / 256.
    std::vector<float> values(100);
    std::iota(values.begin(), values.end(), 0.0f);
    auto volume = volumeOf(values);
    volume->setMinimum(0.0f);
    volume->setMaximum(99.0f);
    // Has to follow the setters: the bins are laid out between the minimum and maximum in force at
    // this call.
    volume->computeHistogram();

    WindowRecordingFactory factory;
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxVolumeView> view(factory.map(*volume, 49));
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_FLOAT_EQ(factory.windows[0].first, 0.0f);
    EXPECT_FLOAT_EQ(factory.windows[0].second, 127.0f * 99.0f / 256.0f);
    // rfind with position 0 tests for a prefix, because map prints its own range line after this
    // one.
    EXPECT_EQ(out.rfind("upper bound: 49.1133\n", 0), 0u) << out;
    // The value 99 lies far above the window's end of 49.1 and is clamped.
    EXPECT_EQ(bytesOf(*view)[99], 255);
}

TEST(TyxVolViewFactory, PercentFormWithHundredFallsBackToTheRoundedMaximum)
{
    // No cumulative share can exceed 100 %, so the search for an edge finds none and 10.4, rounded
    // to 10, closes the window.
    auto volume = volumeOf({0.0f, 5.0f, 10.4f});
    volume->setMinimum(0.0f);
    volume->setMaximum(10.4f);
    volume->computeHistogram();
    WindowRecordingFactory factory;
    testing::internal::CaptureStdout();
    std::unique_ptr<TyxVolumeView> view(factory.map(*volume, 100));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(factory.windows[0], std::make_pair(0.0f, 10.0f));
    EXPECT_EQ(out.rfind("upper bound: 10\n", 0), 0u) << out;
    // 5 / 10 * 255 = 127.5: the window really ends at 10, not at 10.4 (which would give 123).
    EXPECT_EQ(bytesOf(*view), (std::vector<int>{0, 128, 255}));
}

TEST(TyxVolumeView, CopiesOwnTheirBufferAndHistogram)
{
    const auto volume = volumeOf({0, 100, 255});
    // Held as a raw pointer so that it can be deleted halfway through the test.
    auto* source = TyxVolViewFactory().map(*volume, 0.0f, 255.0f);
    TyxVolumeView copy(*source);
    // Starts with one voxel, so the assignment has to replace a buffer of another size. The
    // temporary volume is gone after this line; the view must not depend on it.
    std::unique_ptr<TyxVolumeView> other(TyxVolViewFactory().map(*volumeOf({1}), 0.0f, 1.0f));
    *other = *source;
    *other = *other;  // self-assignment keeps the view
    EXPECT_NE(copy.getData(), source->getData());
    EXPECT_NE(copy.getHistogram(), source->getHistogram());
    // From here on, a copy that shared memory with the source would read a freed buffer.
    delete source;

    for (const TyxVolumeView* view : {&copy, other.get()}) {
        EXPECT_EQ(view->getType(), TyxVolumeView::Data8Bit);
        EXPECT_EQ(view->getSize(), 3);
        EXPECT_EQ(view->getWidth(), 3);
        EXPECT_EQ(bytesOf(*view), (std::vector<int>{0, 100, 255}));
        EXPECT_EQ(view->getHistogram()[100], 1);
        EXPECT_EQ(view->getHistogram()[1], 0);
    }
}

// The 16-bit form is made by no factory; a subclass reaches its constructor.
class SixteenBitView : public TyxVolumeView {
public:
    SixteenBitView(const unsigned short* data, const std::int64_t* histogram, int w, int h, int d)
        : TyxVolumeView(data, histogram, w, h, d)
    {
    }
};

TEST(TyxVolumeView, SixteenBitViewsCopyTheirWideVoxels)
{
    // 300 and 65535 do not fit in a byte, so a copy that moved one byte per voxel would show up
    // here.
    const unsigned short voxels[4] = {0, 300, 65535, 7};
    std::int64_t histogram[256] = {};
    // The bin does not match the voxels above; the constructor takes the histogram as given and
    // does not count again.
    histogram[3] = 4;
    auto* source = new SixteenBitView(voxels, histogram, 2, 2, 1);
    TyxVolumeView copy(*source);
    delete source;
    EXPECT_EQ(copy.getType(), TyxVolumeView::Data16Bit);
    EXPECT_EQ(copy.getSize(), 4);
    const auto* data = static_cast<const unsigned short*>(copy.getData());
    EXPECT_EQ(std::vector<unsigned short>(data, data + 4), (std::vector<unsigned short>{0, 300, 65535, 7}));
    EXPECT_EQ(copy.getHistogram()[3], 4);
}

TEST(TyxVolumeData, ConstructionStoresSizesScaleAndVector)
{
    TyxVolumeData plain(4, 3, 2);
    EXPECT_EQ(plain.getWidth(), 4);
    EXPECT_EQ(plain.getHeight(), 3);
    EXPECT_EQ(plain.getDepth(), 2);
    EXPECT_EQ(plain.getSize(), 24);
    EXPECT_EQ(plain.getScale(), 1.0f);
    EXPECT_EQ(plain.getVector()[0], 0.0f);
    EXPECT_EQ(plain.getVector()[2], 0.0f);
    EXPECT_EQ(plain.getMinimum(), 0.0f);
    EXPECT_EQ(plain.getMaximum(), 0.0f);
    EXPECT_EQ(plain.getHistogram(), nullptr);

    // The scale is passed by pointer, and leaving it out gives 1, as the volume above shows.
    const float scale = 0.5f;
    const float vector[3] = {-1.0f, -0.5f, 2.0f};
    TyxVolumeData scaled(4, 3, 2, &scale, vector);
    EXPECT_EQ(scaled.getScale(), 0.5f);
    EXPECT_EQ(scaled.getVector()[0], -1.0f);
    EXPECT_EQ(scaled.getVector()[1], -0.5f);
    EXPECT_EQ(scaled.getVector()[2], 2.0f);
}

TEST(TyxVolumeData, SizesThatCannotBeHeldAreRefusedAsAllocationFailures)
{
    EXPECT_THROW(TyxVolumeData(-1, 2, 2), std::bad_alloc);
    EXPECT_THROW(TyxVolumeData(2, 2, -3), std::bad_alloc);
    // This edge length cubed is about 2 to the power 93, more than 64 bits hold, so a wrapped
    // product must not pass for a small size.
    const int big = std::numeric_limits<int>::max();
    EXPECT_THROW(TyxVolumeData(big, big, big), std::bad_alloc);
}

TEST(TyxVolumeData, HistogramBinsBetweenMinimumAndMaximum)
{
    // Unlike the view's histogram, this one drops values outside the range instead of clamping
    // them. 255.4 still counts in bin 255 although it exceeds the maximum, because it rounds to
    // 255.
    struct Case {
        float value;
        int bin;  // -1: counted nowhere
    };
    // With minimum 0 and maximum 255 the bin is the value rounded half up.
    const std::vector<Case> cases = {{0.0f, 0},    {255.0f, 255}, {300.0f, -1}, {-1.0f, -1},
                                     {127.5f, 128}, {0.49f, 0},   {kNaN, -1},   {255.4f, 255}};
    for (const Case& c : cases) {
        auto volume = volumeOf({c.value});
        // The minimum keeps its initial 0.
        volume->setMaximum(255.0f);
        volume->computeHistogram();
        ASSERT_EQ(volume->getBinCount(), 256);
        const std::int64_t* h = volume->getHistogram();
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(h[b], b == c.bin ? 1 : 0) << "value " << c.value << " bin " << b;
    }
}

TEST(TyxVolumeData, HistogramIsClearedBetweenRunsAndAConstantVolumeFillsBinZero)
{
    auto volume = volumeOf({3, 3, 3, 3});
    volume->setMinimum(3.0f);
    volume->setMaximum(3.0f);
    volume->computeHistogram();
    // The second run would leave 8 in bin 0 if the counts were not cleared first. Equal minimum
    // and maximum must not lead to a division by zero.
    volume->computeHistogram();
    const std::int64_t* h = volume->getHistogram();
    EXPECT_EQ(h[0], 4);
    EXPECT_EQ(std::accumulate(h, h + 256, std::int64_t(0)), 4);
}

}  // namespace
