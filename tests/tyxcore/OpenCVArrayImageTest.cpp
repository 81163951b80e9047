// Array images and matrices through TyxOpenCV: conversion table, files, smoothing, SVD, corners, edges, lines.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/OpenCVHeadless.h"
#include "support/RecordingImageWindows.h"
#include "tyxcore/opencv/TyxOpenCVInternal.h"

namespace {

// Sends small arrays with known pixels through TyxOpenCV and compares the results with values
// worked out beforehand. Pixel conversion is observed by way of Display, whose matrices
// RecordingImageWindows keeps, and by way of picture files in a scratch folder. The filters,
// corner, edge and line searches are called directly on arrays from makeImage. Input that must be
// refused is checked by its message on stderr and by a null, false or unchanged result.
std::string makeScratchFolder()
{
    const char* base = std::getenv("KRV_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/opencv-array-XXXXXX";
    // mkdtemp writes the chosen name over the six X, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    EXPECT_NE(made, nullptr);
    // The slash lets callers append a file name directly.
    return made ? std::string(made) + "/" : std::string();
}

// Takes ownership of the raw pointer that Create2D returns, so the array is freed when the test
// ends. The width comes first and becomes dimension 0.
template <typename T>
std::unique_ptr<TyxArray<T>> makeImage(unsigned width, unsigned height, StorageMethod method)
{
    return std::unique_ptr<TyxArray<T>>(TyxArray<T>::Create2D(width, height, method));
}

const StorageMethod kLayouts[] = {OneChunk, AutoStorage, PowerOfTwoChunks};

// ---- conversion table -----------------------------------------------------------

TEST(OpenCVArrayConversion, DimensionZeroIsTheWidthInEveryLayout)
{
    for (StorageMethod layout : kLayouts) {
        RecordingImageWindows windows;
        ScopedImageWindows scope(&windows, true);
        auto bytes = makeImage<unsigned char>(3, 2, layout);
        auto shorts = makeImage<short>(3, 2, layout);
        auto flags = makeImage<bool>(3, 2, layout);
        for (unsigned x = 0; x < 3; ++x)
            for (unsigned y = 0; y < 2; ++y) {
                // Each pixel gets its own value, so swapped axes show: (2, 1) holds 21, while (1,
                // 2) would be 12.
                bytes->SetValue((unsigned char)(10 * x + y), x, y);
                // x is unsigned, so the product wraps round and the cast to short brings the
                // negative value back: for (2, 1) it is 4294965295, which becomes -2001. Such
                // values also show that shorts are not squeezed into bytes.
                shorts->SetValue(short(-1000 * x - y), x, y);
                flags->SetValue((x + y) % 2 == 0, x, y);
            }
        TyxOpenCV::Display(*bytes, "b", 1);
        TyxOpenCV::Display(*shorts, "s", 1);
        TyxOpenCV::Display(*flags, "f", 1);
        // Stops the test here if a picture is missing, since the next line indexes all three.
        ASSERT_EQ(windows.shown.size(), 3u);
        const cv::Mat &b = windows.shown[0], &s = windows.shown[1], &f = windows.shown[2];
        EXPECT_EQ(b.type(), CV_8UC1);
        EXPECT_EQ(s.type(), CV_16SC1);
        EXPECT_EQ(f.type(), CV_8UC1);
        for (const cv::Mat* m : {&b, &s, &f}) {
            // Width and height differ, so a transposed matrix cannot pass.
            EXPECT_EQ(m->cols, 3) << layout;
            EXPECT_EQ(m->rows, 2) << layout;
        }
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y) {
                // OpenCV addresses a pixel by row and then column, hence y before x.
                EXPECT_EQ(b.at<unsigned char>(y, x), 10 * x + y) << layout;
                EXPECT_EQ(s.at<short>(y, x), -1000 * x - y) << layout;
                // A true flag has to appear as full white, 255, and not as 1, which would look
                // black in a window.
                EXPECT_EQ(f.at<unsigned char>(y, x), (x + y) % 2 == 0 ? 255 : 0) << layout;
            }
    }
}

TEST(OpenCVArrayConversion, ColourPixelsAreStoredBlueGreenRed)
{
    auto rgb = makeImage<TyxPoint3D<unsigned char>>(2, 1, OneChunk);
    rgb->SetValue(TyxPoint3D<unsigned char>(10, 20, 30), 0, 0);
    rgb->SetValue(TyxPoint3D<unsigned char>(200, 0, 7), 1, 0);

    RecordingImageWindows windows;
    ScopedImageWindows scope(&windows, true);
    TyxOpenCV::Display(*rgb, "c", 0);
    ASSERT_EQ(windows.shown.size(), 1u);
    EXPECT_EQ(windows.shown[0].type(), CV_8UC3);
    EXPECT_EQ(windows.shown[0].at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));

    const std::string file = makeScratchFolder() + "colour.png";
    ASSERT_TRUE(TyxOpenCV::SaveImage(*rgb, file));
    // Read back in colour through the internal reader, because LoadImageA would reduce the picture
    // to grey. PNG loses nothing, so the values can be compared exactly.
    const cv::Mat read = TyxOpenCVInternal::readImage("test", file, cv::IMREAD_COLOR);
    ASSERT_EQ(read.cols, 2);
    EXPECT_EQ(read.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    EXPECT_EQ(read.at<cv::Vec3b>(0, 1), cv::Vec3b(7, 0, 200));
}

TEST(OpenCVArrayConversion, MatricesKeepTheirRowsInDimensionZero)
{
    // Least squares of the overdetermined x = 1, y = 2, x + y = 4: (4/3, 7/3).
    auto check = [](auto tag) {
        using T = decltype(tag);
        std::unique_ptr<TyxArray<T>> a(TyxArray<T>::CreateMatrix(3, 2, OneChunk));
        std::unique_ptr<TyxArray<T>> b(TyxArray<T>::CreateMatrix(3, 1, OneChunk));
        std::unique_ptr<TyxArray<T>> x(TyxArray<T>::CreateMatrix(2, 1, OneChunk));
        const T rows[3][3] = {{1, 0, 1}, {0, 1, 2}, {1, 1, 4}};
        // The row is the first index and the column the second. The normal equations are 2x + y =
        // 5 and x + 2y = 6, which give 4/3 and 7/3.
        for (unsigned i = 0; i < 3; ++i) {
            a->SetValue(rows[i][0], i, 0);
            a->SetValue(rows[i][1], i, 1);
            b->SetValue(rows[i][2], i, 0);
        }
        TyxOpenCV::SolveSVD(*a, *b, *x);
        EXPECT_NEAR(x->GetValue(0u, 0u), 4.0 / 3.0, 1e-5);
        EXPECT_NEAR(x->GetValue(1u, 0u), 7.0 / 3.0, 1e-5);

        // One row by two columns, where the solution needs two rows by one column. The 9 stored in
        // it must survive the refused call.
        std::unique_ptr<TyxArray<T>> wrong(TyxArray<T>::CreateMatrix(1, 2, OneChunk));
        wrong->SetValue(T(9), 0, 0);
        testing::internal::CaptureStderr();
        TyxOpenCV::SolveSVD(*a, *b, *wrong);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("TyxOpenCV::SolveSVD"), std::string::npos);
        EXPECT_EQ(wrong->GetValue(0u, 0u), T(9));
    };
    check(float());
    check(double());
}

// ---- files -----------------------------------------------------------------------

TEST(OpenCVArrayFiles, LoadImageTurnsColourIntoGreyWithTheWidthInDimensionZero)
{
    // cv::Mat takes rows before columns, so this picture is 3 wide and 2 high.
    cv::Mat picture(2, 3, CV_8UC3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 * x), uchar(100 + 50 * y), uchar(30 * x + 20 * y));
    const std::string file = makeScratchFolder() + "picture.png";
    // Written with the internal function, so that the test of loading does not depend on
    // SaveImage.
    ASSERT_TRUE(TyxOpenCVInternal::writeImage("test", file, picture));

    std::unique_ptr<TyxArray<unsigned char>> grey(TyxOpenCV::LoadImageA(file));
    ASSERT_NE(grey, nullptr);
    ASSERT_EQ(grey->GetDimSize(0), 3u);
    ASSERT_EQ(grey->GetDimSize(1), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const cv::Vec3b bgr = picture.at<cv::Vec3b>(y, x);
            const double luminance = 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0];  // ITU-R BT.601
            // The pixel at x = 2, y = 1 has blue 80, green 150 and red 80: 23.92 + 88.05 + 9.12 =
            // 121.09. The tolerance of 1 leaves room for rounding.
            EXPECT_NEAR(grey->GetValue(x, y), luminance, 1.0) << x << "," << y;
        }
}

TEST(OpenCVArrayFiles, UnreadableFilesGiveNull)
{
    const std::string folder = makeScratchFolder();
    {
        std::FILE* f = std::fopen((folder + "garbage.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The name promises a PNG but the content is none, so this file can be opened and fails
        // only on decoding, unlike the missing one.
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(TyxOpenCV::LoadImageA(folder + "missing.png"), nullptr);
    EXPECT_EQ(TyxOpenCV::LoadImageA(folder + "garbage.png"), nullptr);
    auto image = makeImage<unsigned char>(2, 2, OneChunk);
    // OpenCV picks the encoder by the file name's extension, and none belongs to this one.
    EXPECT_FALSE(TyxOpenCV::SaveImage(*image, folder + "x.unknownextension"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TyxOpenCV::LoadImageA : could not read the image file"), std::string::npos) << err;
    EXPECT_NE(err.find("TyxOpenCV::SaveImage : "), std::string::npos) << err;
}

// The codec library is not one of the process's libraries until a picture is written or read; a
// fresh process shows it, since an earlier test of this program may have taken it in already.
TEST(OpenCVArrayFilesDeathTest, TheImageCodecsAreLoadedWithTheFirstPicture)
{
    const std::string folder = makeScratchFolder();
    // In this style the child runs the test program anew instead of continuing as a copy of this
    // process, which would inherit any libraries already loaded. The child also repeats the line
    // above and so works in a folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child packs all its findings into its exit code, 0 only if every one holds. It leaves by
    // _Exit, which skips the destructors of static objects and the exit handlers.
    EXPECT_EXIT(
        {
            const auto loaded = [] {
                // RTLD_NOLOAD returns a handle only if the library is already in the process, so
                // asking does not load it. A handle counts as one more use, which is why it is
                // closed again.
                void* library = dlopen(TyxOpenCVInternal::imageCodecsLibrary(), RTLD_LAZY | RTLD_NOLOAD);
                if (library)
                    dlclose(library);
                return library != nullptr;
            };
            const bool before = loaded();
            auto image = makeImage<unsigned char>(3, 2, OneChunk);
            const bool saved = TyxOpenCV::SaveImage(*image, folder + "first.png");
            const bool after = loaded();
            std::unique_ptr<TyxArray<unsigned char>> read(TyxOpenCV::LoadImageA(folder + "first.png"));
            std::_Exit(!before && saved && after && read && read->GetDimSize(0) == 3u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- smoothing ---------------------------------------------------------------------

TEST(OpenCVArraySmooth, GaussianSizesRunAlongWidthAndHeight)
{
    // An impulse spreads with OpenCV's fixed 3-tap table across and its 5-tap table down.
    auto image = makeImage<float>(9, 9, OneChunk);
    for (unsigned i = 0; i < 81; ++i)
        image->SetValue(0.0f, i);
    image->SetValue(1000.0f, 4, 4);
    TyxOpenCV::Smooth(*image, 7, 3, 5);
    // Each table sums to 1, so the impulse is spread and not amplified. The centre keeps 1000 ·
    // 0.5 · 0.375 = 187.5.
    const double across[3] = {0.25, 0.5, 0.25}, down[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) {
            // The impulse reaches columns 3 to 5 and rows 2 to 6. The tables are indexed only when
            // this holds, which keeps x - 3 within 0 to 2 and y - 2 within 0 to 4.
            const bool inside = std::abs(x - 4) <= 1 && std::abs(y - 4) <= 2;
            const double expected = inside ? 1000.0 * across[x - 3] * down[y - 2] : 0.0;
            EXPECT_NEAR(image->GetValue(x, y), expected, 1e-3) << x << "," << y;
        }
}

TEST(OpenCVArraySmooth, MethodsOfTheByteImage)
{
    struct Case {
        int method;
        unsigned char salt;
        int expected;  // at the salt pixel
    };
    // The first case comes to 138.75, which rounds to 139. The two bilateral cases differ only in
    // the size of the step, 1 against 155.
    const Case cases[] = {
        {0, 255, 139},  // 3 × 3 table: 100 + 155 · 0.5 · 0.5
        {1, 255, 100},  // the median removes it
        {2, 101, 100},  // bilateral with the colour sigma of 1: a small step is smoothed away ...
        {2, 255, 255},  // ... a large one is kept
    };
    for (const Case& c : cases) {
        auto image = makeImage<unsigned char>(16, 16, OneChunk);
        for (unsigned i = 0; i < 256; ++i)
            image->SetValue(100, i);
        image->SetValue(c.salt, 5, 9);
        TyxOpenCV::Smooth(*image, c.method, 3, 3);
        EXPECT_EQ(image->GetValue(12u, 2u), 100) << c.method;  // far from the salt nothing changes
        EXPECT_EQ(image->GetValue(5u, 9u), c.expected) << c.method << " " << int(c.salt);
    }
    auto image = makeImage<unsigned char>(4, 4, OneChunk);
    for (unsigned i = 0; i < 16; ++i)
        image->SetValue((unsigned char)i, i);
    testing::internal::CaptureStderr();
    // Method 3 is not accepted: the message must match exactly and the pixels must stay as they
    // were.
    TyxOpenCV::Smooth(*image, 3, 3, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TyxOpenCV::Smooth : Invalid parameter: method\n");
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(image->GetValue(i), i);
}

// ---- corners, edges, lines ----------------------------------------------------------

std::unique_ptr<TyxArray<float>> whiteRectangle(unsigned width, unsigned height, int x0, int x1, int y0, int y1)
{
    // Both bounds are inclusive: 10 to 29 makes 20 white columns. The coordinates are cast to int
    // so that they are compared as signed numbers with the bounds.
    auto image = makeImage<float>(width, height, OneChunk);
    for (unsigned x = 0; x < width; ++x)
        for (unsigned y = 0; y < height; ++y)
            image->SetValue(int(x) >= x0 && int(x) <= x1 && int(y) >= y0 && int(y) <= y1 ? 200.0f : 0.0f, x, y);
    return image;
}

TEST(OpenCVCorners, HarrisRespondsAtTheRectangleCorners)
{
    auto image = whiteRectangle(40, 24, 10, 29, 6, 17);
    auto response = makeImage<float>(40, 24, OneChunk);
    TyxOpenCV::CornerHarris(*image, *response, 3, 3, 0.04);
    float best = -1.0f;
    int bestX = -1, bestY = -1;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 24; ++y)
            if (response->GetValue(x, y) > best) {
                best = response->GetValue(x, y);
                bestX = x;
                bestY = y;
            }
    // Two pixels of slack allow for the 3 × 3 windows, which can move the peak a little off the
    // exact corner.
    const bool nearCorner = (std::abs(bestX - 10) <= 2 || std::abs(bestX - 29) <= 2) &&
                            (std::abs(bestY - 6) <= 2 || std::abs(bestY - 17) <= 2);
    EXPECT_TRUE(nearCorner) << bestX << "," << bestY;
    // This pixel is at least five steps from the nearest edge pixel of the rectangle, so the
    // windows see no change in brightness there.
    EXPECT_NEAR(response->GetValue(20u, 12u), 0.0f, 1e-6f);  // flat inside

    // Has the same 960 pixels with the sides swapped, so a check of the pixel count alone would
    // let it through.
    auto wrongShape = makeImage<float>(24, 40, OneChunk);
    testing::internal::CaptureStderr();
    TyxOpenCV::CornerHarris(*image, *wrongShape, 3, 3, 0.04);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("TyxOpenCV::CornerHarris"), std::string::npos);
}

TEST(OpenCVCorners, StrongCornersAreCappedAt512AndClearedWhenNoneExist)
{
    auto board = makeImage<float>(160, 160, OneChunk);
    // Squares of 4 pixels make a 40 × 40 board with 39 × 39 = 1521 inner crossings, far more than
    // the 512 that may be returned.
    for (unsigned x = 0; x < 160; ++x)
        for (unsigned y = 0; y < 160; ++y)
            board->SetValue(((x / 4) + (y / 4)) % 2 ? 255.0f : 0.0f, x, y);
    std::vector<TyxPoint2DFloat> corners;
    TyxOpenCV::StrongCorners(*board, corners, 0.01, 1.0, 3, 0, 0.04);
    EXPECT_EQ(corners.size(), 512u);

    auto rectangle = whiteRectangle(40, 24, 10, 29, 6, 17);
    // The vector still holds the 512 corners of the board, so a count of exactly 4 also shows that
    // old entries are dropped.
    TyxOpenCV::StrongCorners(*rectangle, corners, 0.1, 5.0, 3, 1, 0.04);
    ASSERT_EQ(corners.size(), 4u);
    for (const TyxPoint2DFloat& p : corners)  // (x, y) in image coordinates
        EXPECT_TRUE((std::abs(p.x - 10) <= 2 || std::abs(p.x - 29) <= 2) &&
                    (std::abs(p.y - 6) <= 2 || std::abs(p.y - 17) <= 2))
            << p.x << "," << p.y;

    auto flat = makeImage<float>(32, 32, OneChunk);
    for (unsigned i = 0; i < 32 * 32; ++i)
        flat->SetValue(7.0f, i);
    // Filled beforehand, so that an empty vector afterwards must come from the call.
    corners.assign(3, TyxPoint2DFloat(1, 1));
    TyxOpenCV::StrongCorners(*flat, corners, 0.01, 1.0, 3, 0, 0.04);
    EXPECT_TRUE(corners.empty());
}

TEST(OpenCVEdges, CannyMarksTheStepInTheImagesOwnShape)
{
    auto image = makeImage<unsigned char>(30, 20, AutoStorage);
    for (unsigned x = 0; x < 30; ++x)
        for (unsigned y = 0; y < 20; ++y)
            image->SetValue(x < 12 ? 20 : 220, x, y);
    std::unique_ptr<TyxArray<unsigned char>> edges(TyxOpenCV::Canny(*image, 50, 150, 3));
    ASSERT_NE(edges, nullptr);
    // The input uses AutoStorage, and the result must have the same dimensions in the same order:
    // 30 by 20.
    EXPECT_EQ(edges->GetDims(), image->GetDims());
    for (unsigned x = 0; x < 30; ++x) {
        // The step lies between columns 11 and 12, and the marked line may fall on either side of
        // it.
        const bool edgeColumn = x == 11 || x == 12;
        // The two outermost rows at the top and bottom are left out of this check.
        for (unsigned y = 2; y < 18; ++y) {
            if (!edgeColumn) {
                EXPECT_EQ(edges->GetValue(x, y), 0) << x << "," << y;
            }
        }
    }
    int marked = 0;
    for (unsigned y = 0; y < 20; ++y)
        marked += (edges->GetValue(11u, y) == 255) + (edges->GetValue(12u, y) == 255);
    // Counts marks in both columns together. At least 16 are required for 20 rows, which leaves
    // room for gaps at the image border.
    EXPECT_GE(marked, 16);
}

TEST(OpenCVLines, HoughLinesKeepsTheFirstLinesUpToTheMaximum)
{
    // Ten horizontal lines across a 100-pixel-wide image.
    auto image = makeImage<unsigned char>(100, 120, OneChunk);
    for (unsigned i = 0; i < 100 * 120; ++i)
        image->SetValue(0, i);
    std::vector<int> rows;
    // The rows are 5, 16, and so on up to 104, all inside the height of 120 and 11 pixels apart,
    // so that neighbouring lines stay separate.
    for (int k = 0; k < 10; ++k) {
        rows.push_back(5 + 11 * k);
        for (unsigned x = 0; x < 100; ++x)
            image->SetValue(255, x, rows.back());
    }
    // A full row gives 100 votes and passes the threshold of 95, while a vertical line would meet
    // only the ten rows and collect 10. The 17 is the slice number and the 100 the maximum number
    // of lines.
    std::unique_ptr<TyxHoughSlice> all(TyxOpenCV::HoughLines(*image, 1.0, CV_PI / 180, 95, 17, 100));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getWidth(), 100);
    EXPECT_EQ(all->getHeight(), 120);
    EXPECT_EQ(all->getSliceNumber(), 17u);
    ASSERT_EQ(all->getLines().size(), 10u);
    std::vector<int> found;
    for (const TyxHoughLine& line : all->getLines()) {
        EXPECT_NEAR(line.getTheta(), CV_PI / 2, 1e-4);
        // For a horizontal line the normal points straight down, so rho is the row number.
        found.push_back(int(std::lround(line.getRho())));
    }
    // The lines come in the search's own order, so the found rows are sorted before they are
    // compared with the ascending list.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, rows);

    std::unique_ptr<TyxHoughSlice> three(TyxOpenCV::HoughLines(*image, 1.0, CV_PI / 180, 95, 4, 3));
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->getLines().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(three->getLines()[i].getSliceNumber(), 4u);
        EXPECT_EQ(three->getLines()[i].getReserved(), 0);
        // Compared with the unsorted full result: the limit must cut the list after three lines
        // and not choose others.
        EXPECT_EQ(three->getLines()[i].getRho(), all->getLines()[i].getRho());
    }
}

TEST(OpenCVLines, ArraysThatAreNoImagesAreRefused)
{
    // Has a single dimension and therefore no width and height. Both calls must answer with null
    // and not read it as a picture.
    std::unique_ptr<TyxArray<unsigned char>> line(TyxArray<unsigned char>::Create1D(10, OneChunk));
    testing::internal::CaptureStderr();
    EXPECT_EQ(TyxOpenCV::HoughLines(*line, 1.0, 0.1, 1, 0, 3), nullptr);
    EXPECT_EQ(TyxOpenCV::Canny(*line, 1, 2, 3), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a two-dimensional image"), std::string::npos);
}

}  // namespace
