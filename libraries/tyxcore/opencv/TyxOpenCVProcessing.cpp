// Processing of buffer images: rotation, pyramids, background removal, smoothing and the pattern-centre search.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "tyxcore/opencv/TyxOpenCVInternal.h"

using TyxOpenCVInternal::guardedVoid;
using TyxOpenCVInternal::validBufferImage;

namespace {

// Writes a one-channel 16-bit image back into a buffer of its size, bit for bit.
template <typename Pixel>
void writeBack(const cv::Mat& image, short* buffer)
{
    // The buffer has no row padding, so row r starts at r * cols; the 64-bit product cannot
    // overflow int.
    for (int r = 0; r < image.rows; ++r) {
        const Pixel* in = image.ptr<Pixel>(r);
        short* out = buffer + std::int64_t(r) * image.cols;
        for (int c = 0; c < image.cols; ++c)
            out[c] = static_cast<short>(in[c]);
    }
}

// One line "label min Max: max" as the background removal prints it after every step.
double printMinMax(const char* label, const cv::Mat& image)
{
    double minimum = 0.0, maximum = 0.0;
    cv::minMaxLoc(image, &minimum, &maximum);
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << label << minimum << " Max: " << maximum << '\n';
    std::cout << line.str();
    return maximum;
}

// Gives a remainder from 0 to period - 1 for a positive period. The language's % keeps the sign of
// the dividend: -7 % 100 is -7, which becomes 93.
int positiveModulo(std::int64_t value, int period)
{
    const std::int64_t m = value % period;
    return int(m < 0 ? m + period : m);
}

// What the centre search found, for the drawing it shows when it had no starting point.
struct CentreSearchTrace {
    // Starts as (0, 0), which fits the search: it begins with the value of that pixel and moves
    // only for a larger one.
    cv::Point maximum;
    cv::Point previousCentre;
    bool windowPointFound = false;
    cv::Point windowPoint;
    cv::Point topLeft, bottomRight;  // xl, yt and xr, yb of the walks
    cv::Point centre;
};

// Shows the image stretched to 8 bits with Hough circles and the points of the trace. Later shapes
// cover earlier ones, so the centre comes last.
void showCentreSearchDrawing(const cv::Mat& image16U, const CentreSearchTrace& trace)
{
    double minimum = 0.0;
    cv::minMaxLoc(image16U, &minimum);
    cv::Mat stretched, grey, drawing;
    cv::subtract(image16U, cv::Scalar(minimum), stretched);
    // Values more than about 200 above the minimum saturate: faint rings become visible.
    stretched.convertTo(stretched, CV_16U, 327.0);
    // 65535 / 255 is 257 and saturates to 255. A value 201 above the minimum, clipped to 65535 by
    // the factor 327, therefore comes out white.
    stretched.convertTo(grey, CV_8U, 1.0 / 255.0);
    cv::cvtColor(grey, drawing, cv::COLOR_GRAY2BGR);

    std::vector<cv::Vec3f> circles;
    cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, 1, 5, 200, 50, 0, 0);
    for (const cv::Vec3f& c : circles)
        cv::circle(drawing, cv::Point(cvRound(c[0]), cvRound(c[1])), cvRound(c[2]), cv::Scalar(0, 0, 255), 2,
                   cv::LINE_8);

    const cv::Scalar blue(255, 0, 0), yellow(0, 255, 255), green(0, 255, 0);
    cv::circle(drawing, trace.maximum, 2, blue, cv::FILLED);
    cv::circle(drawing, cv::Point(image16U.cols / 2, image16U.rows / 2), 2, blue, cv::FILLED);
    cv::circle(drawing, trace.previousCentre, 2, blue, cv::FILLED);
    if (trace.windowPointFound)
        cv::circle(drawing, trace.windowPoint, 2, yellow, cv::FILLED);
    cv::rectangle(drawing, trace.topLeft, trace.bottomRight, green, 1);
    cv::circle(drawing, trace.centre, 2, green, cv::FILLED);

    TyxImageWindows& windows = TyxOpenCVInternal::activeWindows();
    windows.namedWindow("display", 1);
    windows.showImage("display", drawing);
    windows.waitKey(0);
    windows.destroyWindow("display");
}

}  // namespace

// Filters along the rows and then the columns with two one-dimensional kernels, which need odd
// sizes to have a middle. The result keeps the source's depth.
void TyxOpenCVInternal::gaussianSmooth(const cv::Mat& source, cv::Mat& result, int width, int height)
{
    CV_Assert(width > 0 && width % 2 == 1 && height > 0 && height % 2 == 1);
    // Size 9 gives 0.3 * (4 - 1) + 0.8 = 1.7. Up to 7, the sigma of 0 leaves the weights to
    // getGaussianKernel.
    auto sigmaFor = [](int size) { return size > 7 ? 0.3 * ((size - 1) * 0.5 - 1) + 0.8 : 0.0; };
    const cv::Mat kernelX = cv::getGaussianKernel(width, sigmaFor(width), CV_64F);
    const cv::Mat kernelY = cv::getGaussianKernel(height, sigmaFor(height), CV_64F);
    cv::sepFilter2D(source, result, -1, kernelX, kernelY, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
}

// Rotates into a separate image and copies it over the buffer at the end, so an OpenCV exception
// before that leaves the buffer as it was. Pixels that come from outside the source become 0.
void TyxOpenCV::RotateImage(short* buffer, int rows, int columns, double angle, float centerX, float centerY)
{
    if (!validBufferImage("RotateImage", buffer, rows, columns))
        return;
    guardedVoid("RotateImage", [&] {
        const cv::Mat source = ConvertToIplImage16U(buffer, rows, columns);
        // The matrix is held in single precision, as the rotation always did.
        cv::Mat matrix;
        cv::getRotationMatrix2D(cv::Point2f(centerX, centerY), angle, 1.0).convertTo(matrix, CV_32F);
        cv::Mat result;
        cv::warpAffine(source, result, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(0));
        writeBack<std::uint16_t>(result, buffer);
    });
}

void TyxOpenCV::RotateImageAroundCenter(short* buffer, int rows, int columns, double angle)
{
    // The integer division comes before the cast: 4 and 5 columns both turn about column 2.0.
    RotateImage(buffer, rows, columns, angle, float(columns / 2), float(rows / 2));
}

// Smooths and halves the image. The explicit size rounds down, so 5 × 7 pixels become 2 × 3, and
// the output must hold (rows / 2) * (columns / 2) values.
void TyxOpenCV::DownsampleImage(const short* input, int rows, int columns, short* output)
{
    if (!validBufferImage("DownsampleImage", input, rows, columns) ||
        !validBufferImage("DownsampleImage", output, rows / 2, columns / 2))
        return;
    guardedVoid("DownsampleImage", [&] {
        cv::Mat result;
        cv::pyrDown(ConvertToIplImage16U(input, rows, columns), result, cv::Size(columns / 2, rows / 2));
        writeBack<std::uint16_t>(result, output);
    });
}

// Unlike DownsampleImage, lets pyrDown choose the size, which rounds up: 5 × 7 pixels become 3 ×
// 4. The output must have room for that; only its pointer is checked.
void TyxOpenCV::DownsampleImage2(const short* input, int rows, int columns, short* output)
{
    if (!validBufferImage("DownsampleImage2", input, rows, columns) || output == nullptr)
        return;
    guardedVoid("DownsampleImage2", [&] {
        // Bit for bit: a negative value is read as 65536 plus the value.
        cv::Mat source(rows, columns, CV_16UC1);
        for (int r = 0; r < rows; ++r) {
            const short* in = input + std::int64_t(r) * columns;
            auto* out = source.ptr<std::uint16_t>(r);
            for (int c = 0; c < columns; ++c)
                out[c] = static_cast<std::uint16_t>(in[c]);
        }
        cv::Mat result;
        cv::pyrDown(source, result);
        writeBack<std::uint16_t>(result, output);
    });
}

// Estimates the background by a morphological opening in 8 bits and subtracts it. The opening is
// brought back by the inverse steps in reverse order, so each factor must match its counterpart.
// Values from -100 to 900 give a shift of 100 and a scale of 65535 / 1000 = 65.535.
void TyxOpenCV::MorphologicOpen(short* buffer, int rows, int columns, int elementSize)
{
    if (!validBufferImage("MorphologicOpen", buffer, rows, columns))
        return;
    guardedVoid("MorphologicOpen", [&] {
        std::cout << '\n';
        cv::Mat shifted = ConvertToIplImage16S(buffer, rows, columns);
        double minimum = 0.0;
        cv::minMaxLoc(shifted, &minimum);
        printMinMax("cvimage: Min: ", shifted);

        // Lifts the minimum to 0, because the unsigned formats below would clip negative values.
        const float shift = float(-minimum);
        cv::add(shifted, cv::Scalar(shift), shifted);
        const double shiftedMax = printMinMax("cvimage shifted: Min: ", shifted);

        // A constant image has nothing to stretch: unscaled, the steps below give
        // 0 for the opening and the formula's -c for the result.
        const float scale = shiftedMax > 0.0 ? float(65535.0 / shiftedMax) : 1.0f;
        cv::Mat scaled16U;
        shifted.convertTo(scaled16U, CV_16U, scale);
        printMinMax("cvimage scaled: Min: ", scaled16U);

        cv::Mat gray8U;
        // The factor is 1 / 255, undone by the 255.0 after the opening. The top value 65535 gives
        // 257 and saturates to 255.
        scaled16U.convertTo(gray8U, CV_8U, 0.00392156862745098);
        printMinMax("gray8U: Min: ", gray8U);

        // OpenCV demands an anchor inside the element, so elementSize must be at least 16; at 31
        // the anchor is the middle.
        const cv::Point anchor(15, 15);
        const cv::Mat element =
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(elementSize, elementSize), anchor);
        cv::Mat opened8U;
        cv::morphologyEx(gray8U, opened8U, cv::MORPH_OPEN, element, anchor, 1, cv::BORDER_REPLICATE);
        printMinMax("opened8U: Min: ", opened8U);

        cv::Mat opened16U;
        opened8U.convertTo(opened16U, CV_16U, 255.0);
        printMinMax("opened16U: Min: ", opened16U);

        cv::Mat opened;
        // With the scale of 65.535, a top level of 255 became 65025 and returns as 992, so the way
        // through 8 bits costs some precision.
        opened16U.convertTo(opened, CV_16S, 1.0 / scale);
        printMinMax("opened scaledback: Min: ", opened);

        cv::add(opened, cv::Scalar(-shift), opened);
        printMinMax("opened shiftback: Min: ", opened);

        cv::Mat result;
        cv::subtract(shifted, opened, result);
        printMinMax("res: Min: ", result);
        writeBack<short>(result, buffer);
    });
}

void TyxOpenCV::Smooth(short* buffer, int rows, int columns, int method, int size)
{
    if (!validBufferImage("Smooth", buffer, rows, columns))
        return;
    if (method != 0 && method != 1) {
        std::cerr << "TyxOpenCV::Smooth : Invalid parameter: method" << std::endl;
        return;
    }
    guardedVoid("Smooth", [&] {
        const cv::Mat source = ConvertToIplImage16S(buffer, rows, columns);
        cv::Mat result;
        // The Gaussian needs an odd positive size; medianBlur takes 16-bit images with size 3 or 5
        // only.
        if (method == 0)
            TyxOpenCVInternal::gaussianSmooth(source, result, size, size);
        else
            cv::medianBlur(source, result, size);
        writeBack<short>(result, buffer);
    });
}

// Finds the centre of the bright pattern and rolls the image until it lies at (columns / 2, rows /
// 2). centerX and centerY bring the previous centre in and take the new one out, so they must be
// set before the call. From a starting point, walks along its row and column find the pattern's
// ends.
void TyxOpenCV::FindImageCenterAndShift(short* buffer, int rows, int columns, int* centerX, int* centerY,
                                        int* shiftX, int* shiftY)
{
    if (!validBufferImage("FindImageCenterAndShift", buffer, rows, columns))
        return;
    if (!centerX || !centerY || !shiftX || !shiftY) {
        std::cerr << "TyxOpenCV::FindImageCenterAndShift : missing centre or shift" << std::endl;
        return;
    }
    guardedVoid("FindImageCenterAndShift", [&] {
        // The roll at the end reads this image while it fills the buffer, so it must hold its own
        // pixels.
        const cv::Mat image = ConvertToIplImage16U(buffer, rows, columns);
        auto value = [&](int x, int y) { return image.at<std::uint16_t>(y, x); };

        CentreSearchTrace trace;
        trace.previousCentre = cv::Point(*centerX, *centerY);

        // The first maximum in row order.
        std::uint16_t maxValue = value(0, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                if (value(x, y) > maxValue) {
                    maxValue = value(x, y);
                    trace.maximum = cv::Point(x, y);
                }

        // A maximum far from the last centre is a reflection or a hot pixel, not the beam.
        const int maxJump = 10;
        cv::Point start = trace.maximum;
        // With a previous centre of 100, a maximum at 110 is accepted and one at 111 is not.
        if (std::llabs(std::int64_t(trace.maximum.x) - *centerX) > maxJump ||
            std::llabs(std::int64_t(trace.maximum.y) - *centerY) > maxJump) {
            std::cout << "maxValPos to far(+-10pixels) from previous ..." << std::endl;
            start = trace.previousCentre;
        }

        // Taken from the global maximum even if that was rejected as the start. For 20000, a pixel
        // of 201 counts and one of 200 does not.
        const double threshold = 0.01 * maxValue;
        // Outside the image nothing is above the threshold, so every walk stops at the border.
        auto above = [&](int x, int y) {
            return x >= 0 && x < columns && y >= 0 && y < rows && value(x, y) > threshold;
        };

        bool showDrawing = false;
        // The previous centre may be dark or lie outside the image; both fail this test and lead
        // to the search in the middle.
        if (!above(start.x, start.y)) {
            // The brightest pixel of the 41 × 41 window at the image centre, clipped to the image.
            const int halfWindow = 20;
            const int y0 = std::max(0, rows / 2 - halfWindow), y1 = std::min(rows - 1, rows / 2 + halfWindow);
            const int x0 = std::max(0, columns / 2 - halfWindow), x1 = std::min(columns - 1, columns / 2 + halfWindow);
            std::uint16_t best = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (value(x, y) > best) {
                        best = value(x, y);
                        trace.windowPoint = cv::Point(x, y);
                        trace.windowPointFound = true;
                    }
            start = trace.windowPointFound ? trace.windowPoint : cv::Point(columns / 2, rows / 2);
            // Without a usable start the walks are skipped: the start point itself becomes the
            // centre, and the image is still rolled.
            if (best <= threshold) {
                std::cout << " ERROR: no starting point found!!!!! help ...";
                showDrawing = true;
            }
        }

        // Each walk ends one pixel beyond the pattern: bright columns 10 to 20 give xl = 9 and xr
        // = 21, hence centre 15. At the borders xl can be -1 and xr can equal columns.
        int xr = start.x, xl = start.x, yb = start.y, yt = start.y;
        if (above(start.x, start.y)) {
            while (above(xr, start.y))
                ++xr;
            while (above(xl, start.y))
                --xl;
            while (above(start.x, yb))
                ++yb;
            while (above(start.x, yt))
                --yt;
        }
        const int xc = (xr + xl) / 2, yc = (yb + yt) / 2;
        trace.topLeft = cv::Point(xl, yt);
        trace.bottomRight = cv::Point(xr, yb);
        trace.centre = cv::Point(xc, yc);

        // With 100 columns and a centre at 57, sx is 7 and column 50 receives column 57.
        const int sx = xc - columns / 2, sy = yc - rows / 2;
        *centerX = xc;
        *centerY = yc;
        *shiftX = sx;
        *shiftY = sy;

        // Circular roll: row r, column c takes row r + sy, column c + sx (both modulo the size).
        const int firstColumn = positiveModulo(sx, columns);
        // Each row is copied in two pieces, from firstColumn to the end and then the part before
        // it. For sx = -7 and 100 columns firstColumn is 93; at 0 the second piece is empty.
        for (int r = 0; r < rows; ++r) {
            const auto* in = image.ptr<std::uint16_t>(positiveModulo(std::int64_t(r) + sy, rows));
            short* out = buffer + std::int64_t(r) * columns;
            short* wrapped = std::transform(in + firstColumn, in + columns, out,
                                            [](std::uint16_t v) { return static_cast<short>(v); });
            std::transform(in, in + firstColumn, wrapped, [](std::uint16_t v) { return static_cast<short>(v); });
        }

        if (showDrawing && WindowsEnabled())
            showCentreSearchDrawing(image, trace);
    });
}
