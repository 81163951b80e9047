// The pattern-centre search of TyxOpenCV: start point, walks, shift, circular roll and its "display" window.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OpenCVHeadless.h"
#include "support/RecordingImageWindows.h"

namespace {

// Test picture stored row by row. The constructor takes rows before columns, as the searched
// function does, whereas pixel access takes x before y, so the argument order flips between
// creating an image and addressing it.
struct Image {
    int rows, columns;
    std::vector<short> pixels;
    Image(int r, int c, short fill = 0) : rows(r), columns(c), pixels(size_t(r) * c, fill) {}
    short& at(int x, int y) { return pixels[size_t(y) * columns + x]; }
    // Both ends are included and the x range comes first: fill(28, 36, 32, 32, v) sets nine pixels
    // of row 32. Bounds aren't checked.
    void fill(int x0, int x1, int y0, int y1, short v)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                at(x, y) = v;
    }
};

// Collects the outputs of one search together with the text it printed, since the printed messages
// tell which way the start point was found.
struct SearchResult {
    int centerX, centerY, shiftX, shiftY;
    std::string out;
};

// The centre variables serve both ways: they carry the previous centre in and the found one out.
// The image is rolled in place, so a test that compares pixels has to copy it beforehand.
SearchResult search(Image& image, int previousX, int previousY)
{
    // The shifts begin at 99, a value none of these tests expects, so a search that forgot to set
    // them would be caught.
    SearchResult r{previousX, previousY, 99, 99, ""};
    testing::internal::CaptureStdout();
    TyxOpenCV::FindImageCenterAndShift(image.pixels.data(), image.rows, image.columns, &r.centerX, &r.centerY,
                                       &r.shiftX, &r.shiftY);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// The % operator keeps the sign of the dividend, so -6 % 512 is -6. Adding n and reducing again
// gives 506, the wrapped index a circular roll needs.
int modulo(int a, int n) { return ((a % n) + n) % n; }

TEST(OpenCVCentreSearch, WalksFindTheMiddleOfTheBrightRegion)
{
    // The disc spans columns 100..110 and rows 200..206 around its maximum at (105, 203).
    Image image(256, 256);
    image.fill(100, 110, 200, 206, 1000);
    image.at(105, 203) = 5000;
    image.at(100, 203) = 51;  // just above 1 % of the maximum: still inside
    const Image before = image;

    // The previous centre is one pixel away from the maximum in each direction, within the
    // ten-pixel limit, so the walks start at the maximum itself.
    const SearchResult r = search(image, 104, 202);
    // Each walk ends on the first pixel that is no longer bright, so the mean is taken of the two
    // positions just outside the region.
    EXPECT_EQ(r.centerX, 105);  // (111 + 99) / 2
    EXPECT_EQ(r.centerY, 203);  // (207 + 199) / 2
    EXPECT_EQ(r.shiftX, 105 - 128);
    EXPECT_EQ(r.shiftY, 203 - 128);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(image.pixels[128 * 256 + 128], 5000);
    // The roll is read backwards: output (x, y) comes from (x + shiftX, y + shiftY), wrapped
    // around. With shifts -23 and 75, output (0, 0) comes from column 233, row 75.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(image.pixels[y * 256 + x], before.pixels[modulo(y + r.shiftY, 256) * 256 + modulo(x + r.shiftX, 256)]);
}

TEST(OpenCVCentreSearch, ThresholdIsOnePercentOfTheMaximum)
{
    Image image(64, 64);
    image.fill(28, 36, 32, 32, 1000);
    image.at(36, 32) = 10;  // exactly 1 %: not above, so the walk stops before it
    image.at(32, 32) = 1000;
    const SearchResult r = search(image, 32, 32);
    // The walks stop at columns 36 and 27, and 63 / 2 is cut to 31. If exactly 1 % counted as
    // bright, the right stop would be 37 and the centre 32.
    EXPECT_EQ(r.centerX, (36 + 27) / 2);
    EXPECT_EQ(r.centerY, 32);
}

// Gives the column offset of the brighter pixel from the previous centre and whether the search
// may still start there.
struct JumpCase {
    int distance;
    bool startsFromMaximum;
};

TEST(OpenCVCentreSearch, MaximumMoreThanTenPixelsAwayIsNotTheStart)
{
    // Ten pixels is the last accepted distance and eleven the first refused one. The negative case
    // shows that the limit applies to both sides.
    for (const JumpCase& c : {JumpCase{10, true}, JumpCase{11, false}, JumpCase{-11, false}}) {
        // The beam is a 7 × 7 block at the previous centre; a brighter lone pixel lies to the right.
        Image image(64, 64);
        image.fill(29, 35, 29, 35, 1000);
        // The lone pixel raises the threshold to 100, which the block at 1000 still exceeds.
        // Starting at the pixel gives that pixel as the centre, because its neighbours are dark;
        // starting in the block gives (36 + 28) / 2 = 32.
        image.at(32 + c.distance, 32) = 10000;
        const SearchResult r = search(image, 32, 32);
        if (c.startsFromMaximum) {
            EXPECT_EQ(r.centerX, 32 + c.distance) << c.distance;
            EXPECT_EQ(r.out, "") << c.distance;
        } else {
            EXPECT_EQ(r.centerX, 32) << c.distance;
            EXPECT_EQ(r.out, "maxValPos to far(+-10pixels) from previous ...\n") << c.distance;
        }
        EXPECT_EQ(r.centerY, 32) << c.distance;
    }
}

TEST(OpenCVCentreSearch, RollMovesTheCentreToTheImageCentre)
{
    // Background below 1 % of the maximum, distinct values, some of them negative.
    Image image(512, 512);
    // The background runs from -20 to 279, below the threshold of 300 that the peak sets, so the
    // walks end right beside the peak.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            image.at(x, y) = short((y * 31 + x * 17) % 300 - 20);
    image.at(260, 250) = 30000;
    const Image before = image;

    const SearchResult r = search(image, 256, 256);
    EXPECT_EQ(r.centerX, 260);
    EXPECT_EQ(r.centerY, 250);
    EXPECT_EQ(r.shiftX, 4);
    EXPECT_EQ(r.shiftY, -6);
    EXPECT_EQ(image.at(256, 256), 30000);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const short old = before.pixels[modulo(y - 6, 512) * 512 + modulo(x + 4, 512)];
            // Negative pixels come back as 0, which shows that the rolled image has passed through
            // an unsigned type.
            ASSERT_EQ(image.at(x, y), old < 0 ? 0 : old) << x << "," << y;
        }
}

TEST(OpenCVCentreSearch, DarkStartFallsBackToTheBrightestPixelNearTheImageCentre)
{
    struct Case {
        short beam;
        bool noStart;
    };
    // The maximum of 10000 puts the threshold at 100. A beam of 500 is a usable start point,
    // whereas one of 50 is too dark and leads to the error message.
    for (const Case& c : {Case{500, false}, Case{50, true}}) {
        // The maximum lies far away and the previous centre is dark.
        Image image(128, 128);
        image.at(5, 5) = 10000;
        image.at(70, 60) = c.beam;
        image.at(69, 60) = short(c.beam - 1);  // a later equal value would not replace an earlier one
        const SearchResult r = search(image, 64, 64);
        EXPECT_EQ(r.centerY, 60) << c.beam;
        // Without a start point the brightest pixel near the image centre is returned as it is.
        // With one, the walks include its slightly darker neighbour, so the mean (71 + 68) / 2 is
        // cut to 69.
        if (c.noStart) {
            EXPECT_EQ(r.centerX, 70);
            EXPECT_EQ(r.out, "maxValPos to far(+-10pixels) from previous ...\n"
                             " ERROR: no starting point found!!!!! help ...");
        } else {
            EXPECT_EQ(r.centerX, (71 + 68) / 2);
            EXPECT_EQ(r.out, "maxValPos to far(+-10pixels) from previous ...\n");
        }
    }
}

TEST(OpenCVCentreSearch, WalksStopAtTheBorder)
{
    Image left(32, 32), right(32, 32);
    left.fill(0, 4, 10, 10, 800);     // reaches the left border
    right.fill(27, 31, 0, 31, 800);   // reaches the right, top and bottom borders
    const SearchResult l = search(left, 3, 10);
    // A walk that runs off the image ends at -1 or at the image size, and these positions enter
    // the mean like ordinary stops: here 4 / 2 = 2, and for the right-hand image 31 / 2 = 15 down
    // the rows.
    EXPECT_EQ(l.centerX, (5 + -1) / 2);
    EXPECT_EQ(l.centerY, 10);
    const SearchResult r = search(right, 28, 5);
    EXPECT_EQ(r.centerX, (32 + 26) / 2);
    EXPECT_EQ(r.centerY, (32 + -1) / 2);
}

TEST(OpenCVCentreSearch, AllZeroAndTinyImagesUseTheImageCentre)
{
    // The pairs are rows, then columns, so the previous centre is passed as second / 2, first / 2.
    // For 3 × 5 that is x 2, y 1, and the smallest images check that the search stays within their
    // bounds.
    for (const auto& size : {std::pair<int, int>{512, 512}, {8, 8}, {3, 5}, {1, 1}}) {
        Image image(size.first, size.second);
        const SearchResult r = search(image, size.second / 2, size.first / 2);
        EXPECT_EQ(r.centerX, size.second / 2);
        EXPECT_EQ(r.centerY, size.first / 2);
        EXPECT_EQ(r.shiftX, 0);
        EXPECT_EQ(r.shiftY, 0);
        // The 512 × 512 image's maximum (its first pixel) is also far from the centre.
        EXPECT_THAT(r.out, testing::EndsWith(" ERROR: no starting point found!!!!! help ..."));
        EXPECT_EQ(image.pixels, std::vector<short>(image.pixels.size(), 0));
    }
}

TEST(OpenCVCentreSearch, NoStartReturnsWithoutWindowWhenTheSwitchIsOff)
{
    RecordingImageWindows windows;
    ScopedImageWindows scope(&windows, false);
    // An entirely black image has no start point, which is the case that would open the window if
    // the switch were on.
    Image image(40, 40);
    const SearchResult r = search(image, 20, 20);
    EXPECT_EQ(r.centerX, 20);
    EXPECT_TRUE(windows.calls.empty());
}

TEST(OpenCVCentreSearch, NoStartShowsTheDrawingAndWaitsForAKeyWhenTheSwitchIsOn)
{
    RecordingImageWindows windows;
    ScopedImageWindows scope(&windows, true);
    Image image(48, 64);
    image.at(2, 2) = 1000;  // far from the centre: no start point
    search(image, 32, 24);
    // The wait of 0 means until a key is pressed, so with real windows the search would block
    // here. The recorder returns and keeps the order of the calls.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"namedWindow display 1", "showImage display", "waitKey 0",
                                                       "destroyWindow display"}));
    ASSERT_EQ(windows.shown.size(), 1u);
    // The drawing has three 8-bit channels although the searched image is 16-bit grey, so it is a
    // separate colour picture of the same size.
    EXPECT_EQ(windows.shown[0].type(), CV_8UC3);
    EXPECT_EQ(windows.shown[0].rows, 48);
    EXPECT_EQ(windows.shown[0].cols, 64);

    // A search that finds its start shows nothing.
    windows.calls.clear();
    Image beam(48, 64);
    // This block surrounds the previous centre (32, 24), so a start point exists and the search
    // has no reason to draw.
    beam.fill(30, 34, 22, 26, 900);
    search(beam, 32, 24);
    EXPECT_TRUE(windows.calls.empty());
}

}  // namespace
