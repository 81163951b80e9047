// Inside TyxOpenCV: where OpenCV's exceptions end (every public function runs its body through guarded())
// and the window system in use.
#pragma once

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

class TyxImageWindows;

namespace TyxOpenCVInternal {

// The window system installed with TyxOpenCV::SetImageWindows, or OpenCV's highgui.
TyxImageWindows& activeWindows();

inline void reportOpenCVError(const char* function, const cv::Exception& e)
{
    std::cerr << "TyxOpenCV::" << function << " : OpenCV error: " << e.what() << std::endl;
}

// Runs body; an OpenCV error is reported on standard error and turns into onError.
template <typename R, typename F>
R guarded(const char* function, R onError, F&& body)
{
    try {
        return std::forward<F>(body)();
    } catch (const cv::Exception& e) {
        reportOpenCVError(function, e);
        return onError;
    }
}

template <typename F>
void guardedVoid(const char* function, F&& body)
{
    try {
        std::forward<F>(body)();
    } catch (const cv::Exception& e) {
        reportOpenCVError(function, e);
    }
}

// Gaussian smoothing of width × height with the sigma derived from each size and
// replicated borders. Sizes up to 7 take OpenCV's fixed tables; larger sizes take
// sigma = 0.3·((size − 1)/2 − 1) + 0.8, which OpenCV 4 would otherwise replace by a
// fixed 9-tap table of its own.
void gaussianSmooth(const cv::Mat& source, cv::Mat& result, int width, int height);

// OpenCV's image codecs, taken in when a picture is first read or written instead of at load time: the
// codec library brings about 120 further libraries (GDAL, DICOM, HEIF and their own), whose loading
// cost every process that links the core about a third of a second of processor time at start, the
// program and each of the many short test programs alike, although most never touch an image file.
// Both functions report on standard error, as their callers do, why the codecs could not be taken in.
// The file name of the codec library, as the dynamic loader knows it.
const char* imageCodecsLibrary();
// cv::imencode: the extension (".png") chooses the format; false when the codecs are missing or
// cannot encode the image.
bool encodeImage(const char* function, const std::string& extension, const cv::Mat& image,
                 std::vector<unsigned char>& bytes);
// cv::imread with its flags (cv::IMREAD_GRAYSCALE and the others); an empty matrix when the codecs are
// missing or cannot read the file.
cv::Mat readImage(const char* function, const std::string& fileName, int flags);

// Writes an image file; false (and a line on standard error) when OpenCV could not encode the image or
// the file could not be written whole, which leaves a previous file of that name as it was.
bool writeImage(const char* function, const std::string& fileName, const cv::Mat& image);

// A buffer image needs a buffer and a positive size; anything else is refused here,
// before OpenCV or the buffer is touched.
inline bool validBufferImage(const char* function, const void* buffer, int rows, int columns)
{
    if (buffer != nullptr && rows > 0 && columns > 0)
        return true;
    std::cerr << "TyxOpenCV::" << function << " : invalid image: " << (buffer ? "" : "no buffer, ") << rows
              << " rows, " << columns << " columns" << std::endl;
    return false;
}

// Array images and matrices are two-dimensional, with sizes an OpenCV image can hold.
template <typename Array>
bool validArray(const char* function, const Array& array)
{
    if (array.GetDimCount() == 2 && array.GetDimSize(0) > 0 && array.GetDimSize(1) > 0 &&
        array.GetDimSize(0) <= 0x7fffffffu && array.GetDimSize(1) <= 0x7fffffffu)
        return true;
    std::cerr << "TyxOpenCV::" << function << " : the array is not a two-dimensional image of at least one element"
              << std::endl;
    return false;
}

}  // namespace TyxOpenCVInternal
