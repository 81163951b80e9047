// Buffer images through TyxOpenCV: conversions, windows, files, rotation, pyramids, top-hat, smoothing.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "support/OpenCVHeadless.h"
#include "support/RecordingImageWindows.h"
#include "tyxcore/opencv/TyxOpenCVInternal.h"

namespace {

// mkdtemp makes a fresh folder for each call, so tests that use the same file name don't meet. The
// returned path ends in a slash, ready for a file name to be appended. If the folder can't be
// made, the test is marked as failed and the result is empty, which leaves the caller with a bare
// file name relative to the working directory.
std::string makeBufferScratchFolder()
{
    const char* base = std::getenv("KRV_TEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/opencv-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it gets a writable copy instead of the
    // string's own constant data.
    std::vector<char> name(pattern.begin(), pattern.end());
    // The range copied from the string doesn't include its terminator, and mkdtemp reads a C
    // string.
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    EXPECT_NE(made, nullptr);
    return made ? std::string(made) + "/" : std::string();
}

// Stands in for a window system that fails while showing an image. The other window calls keep the
// recording behaviour of the base class, so the exception comes from showImage alone.
class ThrowingImageWindows : public RecordingImageWindows {
public:
    void showImage(const std::string&, const cv::Mat&) override
    {
        // CV_Error throws a cv::Exception that carries this text, which the error test later looks
        // for on stderr.
        CV_Error(cv::Error::StsBadArg, "no such window");
    }
};

// ---- conversions -------------------------------------------------------------

TEST(OpenCVConversion, SignedBufferKeepsValuesRowsAndColumns)
{
    RecordingImageWindows windows;
    ScopedImageWindows scope(&windows, true);
    // Both ends of the short range are included, and the row and column counts differ, so a
    // narrowed value or swapped dimensions would show up in the checks below.
    const std::vector<short> buffer = {-5, 0, 32767, 1, 2, -32768};  // 2 rows × 3 columns
    TyxOpenCV::Display(buffer.data(), 2, 3, "w", 7);

    // An assertion is used here because the next line takes a reference to element 0, which must
    // exist.
    ASSERT_EQ(windows.shown.size(), 1u);
    const cv::Mat& image = windows.shown[0];
    EXPECT_EQ(image.type(), CV_16SC1);
    EXPECT_EQ(image.cols, 3);
    EXPECT_EQ(image.rows, 2);
    // The buffer is row by row: position 4 is row 4 / 3 = 1, column 4 % 3 = 1, and holds 2.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.at<short>(i / 3, i % 3), buffer[i]) << "position " << i;
    EXPECT_EQ(image.at<short>(1, 0), 1);  // row 1, column 0 is buffer position 3
    // The order matters as well as the arguments: HighGUI draws during waitKey, so the image has
    // to be handed over before the wait. The 7 is the delay given to Display.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"showImage w", "waitKey 7"}));
}

TEST(OpenCVConversion, WindowFunctionsDoNothingWithTheSwitchOff)
{
    RecordingImageWindows windows;
    // The recorder is installed although the switch is off, so a call that slipped past the switch
    // would be recorded and fail the test.
    ScopedImageWindows scope(&windows, false);
    const std::vector<short> buffer(4, 1);
    TyxOpenCV::CreateNamedWindow("w");
    TyxOpenCV::Display(buffer.data(), 2, 2, "w", 0);
    TyxOpenCV::DestroyNamedWindow("w");
    EXPECT_TRUE(windows.calls.empty());
}

TEST(OpenCVConversion, NamedWindowsTakeTheSizeOfTheirImage)
{
    RecordingImageWindows windows;
    ScopedImageWindows scope(&windows, true);
    TyxOpenCV::CreateNamedWindow("a");
    TyxOpenCV::DestroyNamedWindow("a");
    // The 1 is the window flag passed on to OpenCV, where cv::WINDOW_AUTOSIZE has that value and
    // ties the window size to the image.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"namedWindow a 1", "destroyWindow a"}));
}

TEST(OpenCVConversion, UnsignedConversionTurnsNegativeValuesToZero)
{
    // A rotation by 0 degrees is the 16-bit unsigned conversion and its write-back.
    std::vector<short> buffer = {-5, 0, 32767, 12, -1, 300};
    TyxOpenCV::RotateImageAroundCenter(buffer.data(), 2, 3, 0.0);
    // -5 and -1 are clamped to 0 instead of wrapping to 65531 and 65535, while 32767 fits in both
    // types and survives the way there and back.
    EXPECT_EQ(buffer, (std::vector<short>{0, 0, 32767, 12, 0, 300}));
}

// Pairs an int pixel with the byte that must be found in the saved picture.
struct EightBitCase {
    int value;
    int expected;
};

// The two ends of the range behave differently: above 255 the value is clamped, below 0 only the
// low eight bits remain. Thus 300 gives 255, but -300 gives -300 + 512 = 212, and -256 gives 0.
TEST(OpenCVConversion, EightBitConversionSaturatesAboveAndWrapsBelow)
{
    const std::vector<EightBitCase> cases = {
        {300, 255}, {255, 255}, {17, 17}, {0, 0}, {-1, 255}, {-256, 0}, {-300, 212}, {256, 255}};
    // One row per case, the value between two neighbours that must stay as they are.
    const int rows = int(cases.size());
    std::vector<int> buffer;
    // Case r occupies buffer positions 3r to 3r + 2, so with eight cases the picture has 24 pixels
    // and the row number is also the index into the case list.
    for (const EightBitCase& c : cases)
        buffer.insert(buffer.end(), {7, c.value, 9});
    // PNG is lossless, so the bytes read back are the converted ones. A lossy format would blur
    // the difference between neighbouring expected values.
    const std::string file = makeBufferScratchFolder() + "eight.png";
    ASSERT_TRUE(TyxOpenCV::SaveImage(buffer.data(), rows, 3, file));

    // IMREAD_UNCHANGED keeps the stored depth and channel count. The default flag would expand the
    // picture to three colour channels, and the type check below would fail.
    const cv::Mat read = TyxOpenCVInternal::readImage("test", file, cv::IMREAD_UNCHANGED);
    // Type and size are asserted before any pixel is read, because at<unsigned char> takes the
    // element type on trust and would misread another layout.
    ASSERT_EQ(read.type(), CV_8UC1);
    ASSERT_EQ(read.rows, rows);
    ASSERT_EQ(read.cols, 3);
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(read.at<unsigned char>(r, 0), 7);
        EXPECT_EQ(read.at<unsigned char>(r, 1), cases[r].expected) << "value " << cases[r].value;
        EXPECT_EQ(read.at<unsigned char>(r, 2), 9);
    }
}

// An OpenCV failure has to end as a false result or a message on stderr. An exception that escaped
// from one of these calls would fail the test by itself.
TEST(OpenCVConversion, OpenCVErrorsStopAtTheAdapter)
{
    const std::vector<int> buffer(6, 1);
    // GoogleTest allows one stderr capture at a time, so this one gathers the messages of both
    // save calls and is closed before the next begins.
    testing::internal::CaptureStderr();
    // OpenCV picks the encoder by file extension. An unknown extension here and a missing one in
    // the next call both leave it without an encoder.
    EXPECT_FALSE(TyxOpenCV::SaveImage(buffer.data(), 2, 3, makeBufferScratchFolder() + "picture.unknownextension"));
    EXPECT_FALSE(TyxOpenCV::SaveImageWithEqualizeHist(buffer.data(), 2, 3, "no-extension"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TyxOpenCV::SaveImage : "), std::string::npos) << err;
    EXPECT_NE(err.find("TyxOpenCV::SaveImageWithEqualizeHist : "), std::string::npos) << err;

    ThrowingImageWindows throwing;
    // The window object is declared before the scope that receives its address, so it is destroyed
    // after the scope has ended.
    ScopedImageWindows scope(&throwing, true);
    const std::vector<short> image(6, 1);
    testing::internal::CaptureStderr();
    TyxOpenCV::Display(image.data(), 2, 3, "none", 0);
    // Display returns nothing, so the exception's text on stderr is the evidence that the error
    // was caught and reported.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such window"), std::string::npos);
}

// The three calls cover different ways to be invalid: no rows, a null buffer and a negative column
// count. Each goes to a different operation, so the check is shown to hold for more than one entry
// point.
TEST(OpenCVConversion, InvalidBufferImagesAreRefused)
{
    std::vector<short> buffer(4, 3);
    testing::internal::CaptureStderr();
    TyxOpenCV::RotateImageAroundCenter(buffer.data(), 0, 4, 10.0);
    TyxOpenCV::MorphologicOpen(nullptr, 2, 2, 30);
    TyxOpenCV::Smooth(buffer.data(), 2, -2, 0, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    // All four pixels must still be 3, which shows that the refused calls returned before writing.
    EXPECT_EQ(buffer, std::vector<short>(4, 3));
    // The message names RotateImage although the call was to RotateImageAroundCenter, so a search
    // for the message has to use the shorter name.
    EXPECT_NE(err.find("TyxOpenCV::RotateImage : invalid image"), std::string::npos) << err;
    EXPECT_NE(err.find("TyxOpenCV::MorphologicOpen : invalid image"), std::string::npos) << err;
    EXPECT_NE(err.find("TyxOpenCV::Smooth : invalid image"), std::string::npos) << err;
}

// ---- histogram equalisation ----------------------------------------------------

TEST(OpenCVEqualizeHist, EqualValuesStayEqual)
{
    // Just one grey level is present. The test doesn't fix which value comes out, only that the
    // twelve pixels still agree with each other afterwards.
    std::vector<int> buffer(12, 40);
    TyxOpenCV::EqualizeHist(buffer.data(), 3, 4);
    for (int v : buffer)
        EXPECT_EQ(v, buffer[0]);
}

// Equalisation derives its mapping from the histogram, so moving pixels around must not change
// what a given value becomes. The same 64 values are equalised in two orders and two shapes, 8 × 8
// and 4 × 16, and compared through the permutation.
TEST(OpenCVEqualizeHist, MapsValuesNotPositions)
{
    std::vector<int> values(64);
    // The values lie between 0 and 96 and some repeat, for example positions 40 and 57 both hold
    // 48, so the histogram has levels of different heights.
    for (int i = 0; i < 64; ++i)
        values[i] = (i * i) % 97;
    std::vector<int> permuted(64);
    for (int i = 0; i < 64; ++i)
        permuted[i] = values[(i * 5 + 3) % 64];  // 5 is prime to 64: a permutation

    // Both buffers are equalised in place. The permuted copy has to be taken before this call, or
    // it would be equalised twice.
    TyxOpenCV::EqualizeHist(values.data(), 8, 8);
    TyxOpenCV::EqualizeHist(permuted.data(), 4, 16);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(permuted[i], values[(i * 5 + 3) % 64]);
        EXPECT_GE(values[i], 0);
        EXPECT_LE(values[i], 255);
    }
    // The lowest level present is mapped to 0 and the highest to 255, so the result must reach
    // both ends and not merely stay within them.
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 255);
}

TEST(OpenCVEqualizeHist, SavedPictureIsTheEqualisedImage)
{
    std::vector<int> buffer(8 * 8, 10);
    // Rows 0 to 3 keep 10 and rows 4 to 7 become 20. With 32 pixels on each level, equalisation
    // sends the lower level to 0 and the upper one to (64 - 32) / (64 - 32) × 255 = 255.
    std::fill(buffer.begin() + 32, buffer.end(), 20);
    const std::string file = makeBufferScratchFolder() + "eq.png";
    ASSERT_TRUE(TyxOpenCV::SaveImageWithEqualizeHist(buffer.data(), 8, 8, file));
    const cv::Mat read = TyxOpenCVInternal::readImage("test", file, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.rows, 8);
    EXPECT_EQ(read.at<unsigned char>(0, 0), 0);      // the lower half of the values
    EXPECT_EQ(read.at<unsigned char>(7, 7), 255);    // the upper half
}

// ---- rotation ------------------------------------------------------------------

TEST(OpenCVRotate, QuarterTurnOfASinglePixelIsCounterClockwise)
{
    std::vector<short> buffer(25, 0);
    buffer[2 * 5 + 4] = 1000;  // row 2, column 4: two to the right of the centre (2, 2)
    // A positive angle turns counter-clockwise as seen with row 0 at the top, the convention of
    // OpenCV's rotation matrix.
    TyxOpenCV::RotateImageAroundCenter(buffer.data(), 5, 5, 90.0);
    std::vector<short> expected(25, 0);
    expected[0 * 5 + 2] = 1000;  // two above the centre in the displayed image
    // The whole buffer is compared, so a pixel smeared over its neighbours by interpolation fails
    // as surely as one in the wrong place.
    EXPECT_EQ(buffer, expected);
}

TEST(OpenCVRotate, CentreIsHalfTheColumnsAcrossAndHalfTheRowsDown)
{
    // 4 rows × 6 columns: centre (x, y) = (3, 2); a half turn maps (x, y) to (6 - x, 4 - y).
    std::vector<short> buffer(24, 0);
    buffer[1 * 6 + 4] = 500;  // x 4, y 1
    // The unequal sides tell x from y. With a swapped centre (2, 3), the pixel at (4, 1) would go
    // to (0, 5), which lies below the last of the four rows, and the result would be empty.
    TyxOpenCV::RotateImageAroundCenter(buffer.data(), 4, 6, 180.0);
    std::vector<short> expected(24, 0);
    expected[3 * 6 + 2] = 500;  // x 2, y 3
    EXPECT_EQ(buffer, expected);
}

TEST(OpenCVRotate, SourcesOutsideTheImageBecomeZero)
{
    std::vector<short> buffer(16, 100);
    // With angle 0 the output samples each pixel from itself, so this is the baseline: the
    // constant image has to pass through without a darkened border.
    TyxOpenCV::RotateImage(buffer.data(), 4, 4, 0.0, 2.0f, 2.0f);
    EXPECT_EQ(buffer, std::vector<short>(16, 100));
    // The rotation is now about the top-left corner. For row 3, column 0 the source column is (0 -
    // 3) × 0.707, about -2.1, hence outside the image. Pixel 0 is the centre itself and keeps its
    // value.
    TyxOpenCV::RotateImage(buffer.data(), 4, 4, 45.0, 0.0f, 0.0f);
    EXPECT_EQ(buffer[3 * 4 + 0], 0);  // row 3, column 0 comes from left of the image
    EXPECT_EQ(buffer[0], 100);
}

// ---- pyramids ------------------------------------------------------------------

TEST(OpenCVDownsample, OutputSizesOfTheTwoPyramidSteps)
{
    const std::vector<short> input(5 * 7, 1000);
    // The buffers are longer than either output and filled with -1, so the number of overwritten
    // entries reveals the output size.
    std::vector<short> out1(20, -1), out2(20, -1);
    TyxOpenCV::DownsampleImage(input.data(), 5, 7, out1.data());
    TyxOpenCV::DownsampleImage2(input.data(), 5, 7, out2.data());
    for (int i = 0; i < 20; ++i) {
        // The first step rounds down: 5 × 7 becomes 2 × 3, or 6 pixels. The second rounds up to 3
        // × 4, or 12. A caller must size the output buffer for the step it uses.
        EXPECT_EQ(out1[i], i < 2 * 3 ? 1000 : -1) << i;
        EXPECT_EQ(out2[i], i < 3 * 4 ? 1000 : -1) << i;
    }
}

TEST(OpenCVDownsample, NegativeValuesDifferBetweenTheTwoSteps)
{
    const std::vector<short> input(4 * 4, -5);
    // The start value 1 differs from both expected results, so an output that was never written
    // can't pass.
    std::vector<short> out1(4, 1), out2(4, 1);
    TyxOpenCV::DownsampleImage(input.data(), 4, 4, out1.data());
    TyxOpenCV::DownsampleImage2(input.data(), 4, 4, out2.data());
    EXPECT_EQ(out1, std::vector<short>(4, 0));   // counted as 0
    EXPECT_EQ(out2, std::vector<short>(4, -5));  // 65531 through and back, bit for bit
}

TEST(OpenCVDownsample, KeepsRowsAndColumnsApart)
{
    // A ramp along the columns; the Gaussian keeps a linear ramp away from the border.
    const int n = 16;
    std::vector<short> ramp(n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            ramp[r * n + c] = short(100 * c + 1);
    // Both steps share one signature and, for even sides, one output size, so the same expectation
    // is run for each of them.
    for (auto step : {&TyxOpenCV::DownsampleImage, &TyxOpenCV::DownsampleImage2}) {
        std::vector<short> out(n / 2 * n / 2, 0);
        step(ramp.data(), n, n, out.data());
        // The outermost output pixels are left out because the five-tap filter reaches two source
        // pixels each way: output column 7 is centred on source column 14 and would need column
        // 16, which doesn't exist. Inside, output column c sits on source column 2c, hence 200c +
        // 1.
        for (int r = 1; r < n / 2 - 1; ++r)
            for (int c = 1; c < n / 2 - 1; ++c)
                EXPECT_EQ(out[r * (n / 2) + c], 200 * c + 1) << r << "," << c;
    }
}

TEST(OpenCVDownsample, SingleRowHasNothingToHalve)
{
    const std::vector<short> input(7, 100);
    std::vector<short> out(4, -1);
    testing::internal::CaptureStderr();
    // One row halves to 1 / 2 = 0 rows, so there is no output and the -1 entries must remain. The
    // captured stderr text is dropped, which leaves the wording of a message open.
    TyxOpenCV::DownsampleImage(input.data(), 1, 7, out.data());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::vector<short>(4, -1));
}

// ---- background removal ----------------------------------------------------------

std::vector<short> rampWithPeak(int n, int offset)
{
    // The sides must be at least 34 pixels for the peak to fit. With n = 64 and offset 0 the ramp
    // ends at 945 and the peak reaches 330 + 165 + 3000 = 3495, well within a short.
    std::vector<short> image(n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            image[r * n + c] = short(10 * c + 5 * r + offset);
    // The 3 × 3 peak is added on top of the ramp, so once the background is removed 3000 should
    // remain whatever the ramp's height there.
    for (int r = 31; r <= 33; ++r)
        for (int c = 31; c <= 33; ++c)
            image[r * n + c] = short(image[r * n + c] + 3000);
    return image;
}

TEST(OpenCVMorphologicOpen, TopHatKeepsThePeakAndRemovesTheBackground)
{
    const int n = 64;
    std::vector<short> image = rampWithPeak(n, 0);
    const double maximum = 10 * 63 + 5 * 63;
    // The background passes through an 8-bit image, so it is known only to one step of its range.
    // The bound used here is 2 × 3945 / 255, about 31 grey values.
    const double tolerance = 2.0 * (maximum + 3000) / 255.0;  // two 8-bit levels of the background
    testing::internal::CaptureStdout();
    // A top-hat subtracts the opening from the image. The peak is narrower than the element, so
    // the opening erases it and the subtraction leaves it standing, while the broad ramp survives
    // the opening and cancels out.
    TyxOpenCV::MorphologicOpen(image.data(), n, n, 30);
    testing::internal::GetCapturedStdout();
    // Where the element fits into the image; at the border the replicated ramp is not flat.
    for (int r = 16; r < n - 16; ++r)
        for (int c = 16; c < n - 16; ++c) {
            const bool peak = r >= 31 && r <= 33 && c >= 31 && c <= 33;
            EXPECT_NEAR(image[r * n + c], peak ? 3000 : 0, tolerance) << r << "," << c;
        }
}

TEST(OpenCVMorphologicOpen, ResultIsLoweredByTheMinimum)
{
    const int n = 64;
    // The offset moves minimum and maximum together, so after the shift by the minimum both images
    // are identical in the intermediate steps. That is why the comparison below can be exact
    // instead of within a tolerance.
    std::vector<short> base = rampWithPeak(n, 0), raised = rampWithPeak(n, 100);
    testing::internal::CaptureStdout();
    TyxOpenCV::MorphologicOpen(base.data(), n, n, 30);
    TyxOpenCV::MorphologicOpen(raised.data(), n, n, 30);
    testing::internal::GetCapturedStdout();
    // The minima are 0 and 100. Each is subtracted once more from its result than a plain top-hat
    // would need, so the raised image ends up 100 lower. The assertion stops at the first mismatch
    // instead of reporting up to 4096.
    for (int i = 0; i < n * n; ++i)
        ASSERT_EQ(raised[i], base[i] - 100) << i;
}

TEST(OpenCVMorphologicOpen, ConstantImageGivesMinusTheConstant)
{
    for (int c : {0, 500, -300, 32767, -32768}) {
        std::vector<short> image(40 * 40, short(c));
        testing::internal::CaptureStdout();
        TyxOpenCV::MorphologicOpen(image.data(), 40, 40, 30);
        testing::internal::GetCapturedStdout();
        // The negation is done in int because 32768 doesn't fit in a short: the constant -32768
        // must end at 32767, while 32767 gives -32767 without clamping.
        const int expected = std::max(-32768, std::min(32767, -c));
        EXPECT_EQ(image, std::vector<short>(40 * 40, short(expected))) << "constant " << c;
    }
}

TEST(OpenCVMorphologicOpen, PrintsTheRangeAfterEveryStep)
{
    std::vector<short> image(40 * 40, 0);
    // These two pixels fix the printed ranges: -10 to 1000, then 0 to 1010 after the shift by the
    // minimum, then the full 16-bit and 8-bit ranges.
    image[20 * 40 + 20] = 1000;
    image[0] = -10;
    testing::internal::CaptureStdout();
    TyxOpenCV::MorphologicOpen(image.data(), 40, 40, 30);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expectedStart = "\ncvimage: Min: -10 Max: 1000\ncvimage shifted: Min: 0 Max: 1010\n"
                                      "cvimage scaled: Min: 0 Max: 65535\ngray8U: Min: 0 Max: 255\n";
    // The first four steps are compared to the character. For the later ones just the labels and
    // their order are checked, so their numbers may vary with rounding in the 8-bit stage.
    EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart);
    size_t at = 0;
    for (const char* label : {"opened8U: Min: ", "opened16U: Min: ", "opened scaledback: Min: ",
                              "opened shiftback: Min: ", "res: Min: "}) {
        // Each search starts at the previous hit, which enforces the order of the labels. Once a
        // label is missing, the position is npos and the following searches fail too.
        at = out.find(std::string("\n") + label, at);
        EXPECT_NE(at, std::string::npos) << label;
    }
    // One newline opens the output and nine lines follow, four from the exact part and five with
    // the later labels.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
}

TEST(OpenCVMorphologicOpen, ElementSmallerThanItsAnchorIsReportedNotThrown)
{
    std::vector<short> image(40 * 40, 7);
    // A single bright pixel makes the image uneven, so a partly finished operation would leave a
    // visible trace in the comparison with the copy.
    image[5] = 900;
    const std::vector<short> before = image;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // OpenCV rejects a structuring element whose anchor lies outside it, and size 10 triggers
    // that. The buffer must stay as it was, so the result may be written back only after the
    // opening has succeeded.
    TyxOpenCV::MorphologicOpen(image.data(), 40, 40, 10);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(image, before);
    EXPECT_NE(err.find("TyxOpenCV::MorphologicOpen : OpenCV error"), std::string::npos) << err;
}

// ---- smoothing -------------------------------------------------------------------

TEST(OpenCVSmooth, UnknownMethodLeavesTheBufferAndSaysSo)
{
    std::vector<short> image = {1, 2, 3, 4, 5, 6};
    testing::internal::CaptureStderr();
    TyxOpenCV::Smooth(image.data(), 2, 3, 5, 3);
    // The complete stderr text is compared, so an additional message from the same call would fail
    // the test as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TyxOpenCV::Smooth : Invalid parameter: method\n");
    EXPECT_EQ(image, (std::vector<short>{1, 2, 3, 4, 5, 6}));
}

TEST(OpenCVSmooth, GaussianReplicatesTheBorder)
{
    // Plain reference: separable 9-tap Gaussian, sigma 0.3·((9-1)/2 - 1) + 0.8, border replicated.
    const int rows = 12, columns = 12, size = 9;
    std::vector<short> image(rows * columns);
    // The rows follow a parabola and the columns a line, so swapped axes would be noticed. The
    // largest value is 11000 + 40 × 121 = 15840, which a short can hold.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            image[r * columns + c] = short(1000 * c + 40 * r * r);
    // For size 9 this is 0.3 × 3 + 0.8 = 1.7, the sigma OpenCV derives from the kernel size when
    // none is given.
    const double sigma = 0.3 * ((size - 1) * 0.5 - 1) + 0.8;
    std::vector<double> w(size);
    for (int i = 0; i < size; ++i)
        w[i] = std::exp(-(i - 4) * (i - 4) / (2 * sigma * sigma));
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    // Clamping the coordinates is the border replication: row -4 reads row 0, and column 15 reads
    // column 11.
    auto at = [&](int r, int c) {
        r = std::clamp(r, 0, rows - 1);
        c = std::clamp(c, 0, columns - 1);
        return double(image[r * columns + c]);
    };
    // The reference has to be complete before Smooth runs, because the lambda reads the image by
    // reference and Smooth overwrites it. Dividing by sum² normalises the horizontal and the
    // vertical weights together.
    std::vector<double> expected(rows * columns, 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int i = 0; i < size; ++i)
                for (int j = 0; j < size; ++j)
                    expected[r * columns + c] += w[i] * w[j] * at(r + i - 4, c + j - 4) / (sum * sum);

    TyxOpenCV::Smooth(image.data(), rows, columns, 0, size);
    // A difference of one grey value is allowed for rounding to whole numbers in the filtered
    // image.
    for (int i = 0; i < rows * columns; ++i)
        EXPECT_NEAR(image[i], expected[i], 1.0) << i;
}

}  // namespace
