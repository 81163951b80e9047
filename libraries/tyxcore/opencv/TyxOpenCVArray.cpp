// Array images and matrices through TyxOpenCV: conversions, display, files, smoothing, SVD, corners, edges, lines.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tyxcore/opencv/TyxOpenCVInternal.h"

using TyxOpenCVInternal::guarded;
using TyxOpenCVInternal::guardedVoid;
using TyxOpenCVInternal::validArray;
using TyxOpenCVInternal::writeImage;

namespace {

// Pixel (row y, column x) of the image is element (x, y) of the array.
template <typename Pixel, typename T, typename ToPixel>
cv::Mat arrayToImage(const TyxArray<T>& array, int type, ToPixel toPixel)
{
    // The casts to int rely on validArray, which refuses sizes above 0x7fffffff. cv::Mat takes
    // rows first, so height precedes width: a 640 × 480 array becomes 480 rows of 640 pixels.
    const int width = int(array.GetDimSize(0)), height = int(array.GetDimSize(1));
    cv::Mat image(height, width, type);
    for (int y = 0; y < height; ++y) {
        // ptr does not convert anything, so Pixel must be the element type that the type argument
        // describes, such as float with CV_32FC1.
        Pixel* row = image.ptr<Pixel>(y);
        for (int x = 0; x < width; ++x)
            row[x] = toPixel(array.GetValue(x, y));
    }
    return image;
}

// The way back from arrayToImage, with the same (x, y) order. No sizes are compared here: the
// array must already measure at least image.cols × image.rows, which callers ensure by creating it
// to fit or by checking its shape. Pixel must match the matrix's element type.
template <typename Pixel, typename T>
void imageToArray(const cv::Mat& image, TyxArray<T>& array)
{
    for (int y = 0; y < image.rows; ++y) {
        const Pixel* row = image.ptr<Pixel>(y);
        for (int x = 0; x < image.cols; ++x)
            array.SetValue(static_cast<T>(row[x]), x, y);
    }
}

// Matrix element (i, j) is array element (i, j): dimension 0 counts the rows.
template <typename T>
cv::Mat arrayToMatrix(const TyxArray<T>& array, int type)
{
    const int rows = int(array.GetDimSize(0)), columns = int(array.GetDimSize(1));
    cv::Mat matrix(rows, columns, type);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            matrix.at<T>(i, j) = array.GetValue(i, j);
    return matrix;
}

template <typename T>
void solveSVD(const cv::Mat& a, const cv::Mat& b, TyxArray<T>& x)
{
    // X is never resized, so a wrong shape is refused before solving. With A of 5 × 3 and B of 5 ×
    // 2, X must be 3 × 2.
    if (x.GetDimSize(0) != unsigned(a.cols) || x.GetDimSize(1) != unsigned(b.cols)) {
        std::cerr << "TyxOpenCV::SolveSVD : X must have " << a.cols << " rows and " << b.cols << " columns"
                  << std::endl;
        return;
    }
    cv::Mat solution;
    // Unlike the default LU method, SVD also accepts a non-square or singular A. If A and B differ
    // in their number of rows, OpenCV raises an error, which the guard in solveSVDGuarded reports.
    cv::solve(a, b, solution, cv::DECOMP_SVD);
    for (int i = 0; i < solution.rows; ++i)
        for (int j = 0; j < solution.cols; ++j)
            x.SetValue(solution.at<T>(i, j), i, j);
}

// The type argument must be the OpenCV type of T (CV_32FC1 for float, CV_64FC1 for double), since
// at<T> reads the memory without converting. A and B are copied into matrices before X is written,
// so neither is changed unless it is also passed as X.
template <typename T>
void solveSVDGuarded(TyxArray<T>& a, TyxArray<T>& b, TyxArray<T>& x, int type)
{
    if (!validArray("SolveSVD", a) || !validArray("SolveSVD", b) || !validArray("SolveSVD", x))
        return;
    guardedVoid("SolveSVD", [&] { solveSVD(arrayToMatrix(a, type), arrayToMatrix(b, type), x); });
}

}  // namespace

// --- conversions -------------------------------------------------------------------

cv::Mat TyxOpenCV::ConvertToIplImage(const TyxArray<unsigned char>& image)
{
    return arrayToImage<std::uint8_t>(image, CV_8UC1, [](unsigned char v) { return v; });
}

cv::Mat TyxOpenCV::ConvertToIplImage(const TyxArray<short>& image)
{
    return arrayToImage<short>(image, CV_16SC1, [](short v) { return v; });
}

cv::Mat TyxOpenCV::ConvertToIplImage(const TyxArray<bool>& image)
{
    // True becomes 255 rather than 1, so that set elements show as white in an 8-bit image instead
    // of almost black.
    return arrayToImage<std::uint8_t>(image, CV_8UC1, [](bool v) { return std::uint8_t(v ? 255 : 0); });
}

cv::Mat TyxOpenCV::ConvertToIplImage(const TyxArray<float>& image)
{
    return arrayToImage<float>(image, CV_32FC1, [](float v) { return v; });
}

cv::Mat TyxOpenCV::ConvertToIplImage(const TyxArray<TyxPoint3D<unsigned char>>& image)
{
    // The point holds red, green, blue; OpenCV stores blue, green, red.
    return arrayToImage<cv::Vec3b>(image, CV_8UC3,
                                   [](const TyxPoint3D<unsigned char>& p) { return cv::Vec3b(p.z, p.y, p.x); });
}

cv::Mat TyxOpenCV::ConvertToCvMat(const TyxArray<float>& matrix) { return arrayToMatrix(matrix, CV_32FC1); }

cv::Mat TyxOpenCV::ConvertToCvMat(const TyxArray<double>& matrix) { return arrayToMatrix(matrix, CV_64FC1); }

// --- display and files ----------------------------------------------------------------

namespace {
// Shared body of the array Display overloads. ShowAndWait and the ConvertToIplImage overloads are
// private to TyxOpenCV, so this free function cannot name them; the members pass them in as a
// function pointer and a lambda. Conversion happens only when windows are on and the array is
// valid, and inside the guard.
template <typename Array, typename Convert>
void displayArray(const Array& image, const std::string& window, int delay, Convert convert,
                  void (*showAndWait)(const cv::Mat&, const std::string&, int))
{
    if (!TyxOpenCV::WindowsEnabled() || !validArray("Display", image))
        return;
    guardedVoid("Display", [&] { showAndWait(convert(image), window, delay); });
}
}  // namespace

void TyxOpenCV::Display(const TyxArray<unsigned char>& image, std::string window, int delay)
{
    displayArray(image, window, delay, [](const auto& a) { return ConvertToIplImage(a); }, &ShowAndWait);
}

void TyxOpenCV::Display(const TyxArray<short>& image, std::string window, int delay)
{
    displayArray(image, window, delay, [](const auto& a) { return ConvertToIplImage(a); }, &ShowAndWait);
}

void TyxOpenCV::Display(const TyxArray<bool>& image, std::string window, int delay)
{
    displayArray(image, window, delay, [](const auto& a) { return ConvertToIplImage(a); }, &ShowAndWait);
}

void TyxOpenCV::Display(const TyxArray<TyxPoint3D<unsigned char>>& image, std::string window, int delay)
{
    displayArray(image, window, delay, [](const auto& a) { return ConvertToIplImage(a); }, &ShowAndWait);
}

bool TyxOpenCV::SaveImage(const TyxArray<unsigned char>& image, std::string fileName)
{
    if (!validArray("SaveImage", image))
        return false;
    return guarded("SaveImage", false, [&] { return writeImage("SaveImage", fileName, ConvertToIplImage(image)); });
}

bool TyxOpenCV::SaveImage(const TyxArray<TyxPoint3D<unsigned char>>& image, std::string fileName)
{
    if (!validArray("SaveImage", image))
        return false;
    return guarded("SaveImage", false, [&] { return writeImage("SaveImage", fileName, ConvertToIplImage(image)); });
}

TyxArray<unsigned char>* TyxOpenCV::LoadImageA(std::string fileName)
{
    return guarded("LoadImageA", static_cast<TyxArray<unsigned char>*>(nullptr), [&]() -> TyxArray<unsigned char>* {
        // Flag 0: OpenCV turns a colour picture into one grey channel.
        const cv::Mat picture = TyxOpenCVInternal::readImage("LoadImageA", fileName, cv::IMREAD_GRAYSCALE);
        // An empty matrix stands for both an unreadable file and codecs that could not be loaded;
        // in the second case readImage has already written its own line.
        if (picture.empty()) {
            std::cerr << "TyxOpenCV::LoadImageA : could not read the image file " << fileName << std::endl;
            return nullptr;
        }
        // Width goes first, as dimension 0. The unique_ptr frees the array if copying the pixels
        // throws; release hands it to the caller only once it is filled.
        std::unique_ptr<TyxArray<unsigned char>> array(
            TyxArray<unsigned char>::Create2D(unsigned(picture.cols), unsigned(picture.rows), OneChunk));
        if (!array)
            return nullptr;
        imageToArray<std::uint8_t>(picture, *array);
        return array.release();
    });
}

// --- processing -------------------------------------------------------------------------

void TyxOpenCV::Smooth(TyxArray<unsigned char>& image, int method, int p1, int p2)
{
    if (!validArray("Smooth", image))
        return;
    if (method < 0 || method > 2) {
        std::cerr << "TyxOpenCV::Smooth : Invalid parameter: method" << std::endl;
        return;
    }
    // As OpenCV's C smoothing did: a second size of 0 or less repeats the first.
    if (p2 <= 0)
        p2 = p1;
    // The filters work on matrices copied from the array, and the array is written only at the
    // end, so an OpenCV error, such as one for an unsuitable kernel size, leaves it unchanged.
    guardedVoid("Smooth", [&] {
        cv::Mat source = ConvertToIplImage(image), result;
        if (method == 0) {
            TyxOpenCVInternal::gaussianSmooth(source, result, p1, p2);
        } else if (method == 1) {
            // The median window is square, so p2 plays no part. OpenCV demands an odd aperture
            // greater than 1.
            cv::medianBlur(source, result, p1);
        } else {
            // Five bilateral passes (diameter 49, both sigmas left to OpenCV), ending in result.
            auto bilateral = [](const cv::Mat& from, cv::Mat& to) {
                cv::bilateralFilter(from, to, 49, 0.0, 0.0, cv::BORDER_REPLICATE);
            };
            bilateral(source, result);
            // Each round runs two passes, there and back between the two matrices, so with the one
            // above this makes 1 + 2 · 2 = 5. Using source as scratch space is harmless, as it is
            // a copy of the array.
            for (int pass = 0; pass < 2; ++pass) {
                bilateral(result, source);
                bilateral(source, result);
            }
        }
        imageToArray<std::uint8_t>(result, image);
    });
}

void TyxOpenCV::Smooth(TyxArray<float>& image, int /*method*/, int p1, int p2)
{
    if (!validArray("Smooth", image))
        return;
    if (p2 <= 0)
        p2 = p1;
    guardedVoid("Smooth", [&] {
        cv::Mat picture = ConvertToIplImage(image);
        TyxOpenCVInternal::gaussianSmooth(picture, picture, p1, p2);
        imageToArray<float>(picture, image);
    });
}

void TyxOpenCV::SolveSVD(TyxArray<float>& A, TyxArray<float>& B, TyxArray<float>& X)
{
    solveSVDGuarded(A, B, X, CV_32FC1);
}

void TyxOpenCV::SolveSVD(TyxArray<double>& A, TyxArray<double>& B, TyxArray<double>& X)
{
    solveSVDGuarded(A, B, X, CV_64FC1);
}

void TyxOpenCV::CornerHarris(const TyxArray<float>& image, TyxArray<float>& response, int blockSize,
                             int apertureSize, double k)
{
    if (!validArray("CornerHarris", image) || !validArray("CornerHarris", response))
        return;
    // imageToArray writes one value for each image pixel without checking bounds itself, so a
    // response of another shape has to be refused here.
    if (response.GetDims() != image.GetDims()) {
        std::cerr << "TyxOpenCV::CornerHarris : the response must have the image's shape" << std::endl;
        return;
    }
    guardedVoid("CornerHarris", [&] {
        cv::Mat result;
        cv::cornerHarris(ConvertToIplImage(image), result, blockSize, apertureSize, k, cv::BORDER_REPLICATE);
        imageToArray<float>(result, response);
    });
}

// Returns at most 512 corners, strongest first, in pixel coordinates with x along the width. The
// parameter k matters only when useHarris is non-zero; otherwise OpenCV ranks corners by the
// smaller eigenvalue.
void TyxOpenCV::StrongCorners(const TyxArray<float>& image, std::vector<TyxPoint2DFloat>& corners,
                              double qualityLevel, double minDistance, int blockSize, int useHarris, double k)
{
    if (!validArray("StrongCorners", image))
        return;
    guardedVoid("StrongCorners", [&] {
        const int maxCorners = 512;
        std::vector<cv::Point2f> found;
        cv::goodFeaturesToTrack(ConvertToIplImage(image), found, maxCorners, qualityLevel, minDistance,
                                cv::noArray(), blockSize, useHarris != 0, k);
        // The vector is replaced only after the search has succeeded: earlier contents survive an
        // OpenCV error, while a search that finds nothing empties it.
        corners.assign(found.size(), TyxPoint2DFloat());
        for (size_t i = 0; i < found.size(); ++i)
            corners[i] = TyxPoint2DFloat(found[i].x, found[i].y);
    });
}

TyxArray<unsigned char>* TyxOpenCV::Canny(const TyxArray<unsigned char>& image, double threshold1,
                                          double threshold2, int apertureSize)
{
    if (!validArray("Canny", image))
        return nullptr;
    return guarded("Canny", static_cast<TyxArray<unsigned char>*>(nullptr), [&]() -> TyxArray<unsigned char>* {
        cv::Mat edges;
        cv::Canny(ConvertToIplImage(image), edges, threshold1, threshold2, apertureSize);
        // Created with the image's own dimensions, so the edge matrix, which has the size of the
        // picture, fits exactly.
        std::unique_ptr<TyxArray<unsigned char>> result(TyxArray<unsigned char>::Create(image.GetDims(), AutoStorage));
        if (!result)
            return nullptr;
        imageToArray<std::uint8_t>(edges, *result);
        return result.release();
    });
}

TyxHoughSlice* TyxOpenCV::HoughLines(const TyxArray<unsigned char>& image, double rhoResolution,
                                     double thetaResolution, int threshold, unsigned int sliceNumber,
                                     int maxLineCount)
{
    if (!validArray("HoughLines", image))
        return nullptr;
    return guarded("HoughLines", static_cast<TyxHoughSlice*>(nullptr), [&]() -> TyxHoughSlice* {
        const cv::Mat picture = ConvertToIplImage(image);
        std::vector<cv::Vec2f> lines;
        cv::HoughLines(picture, lines, rhoResolution, thetaResolution, threshold, 0, 0);
        auto slice = std::make_unique<TyxHoughSlice>(picture.cols, picture.rows, sliceNumber);
        // OpenCV sorts the lines by votes, highest first, so cutting the list keeps the strongest.
        // A negative maxLineCount counts as 0: with 30 lines found, 10 keeps ten and -1 keeps
        // none. Even then the caller gets a slice with no lines, not null.
        const size_t count = std::min(lines.size(), size_t(std::max(0, maxLineCount)));
        for (size_t i = 0; i < count; ++i)
            slice->getLines().emplace_back(lines[i][0], lines[i][1], sliceNumber);
        return slice.release();
    });
}
